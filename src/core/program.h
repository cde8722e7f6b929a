#pragma once
// What the start routine builds for the run and hands to the scheduler loop: the
// serial link's exchange object, the cashier exchange, the "TCP/IP" window that
// shows it and the main window.
// Each slot works on the part it needs; a part left out (null) is skipped, which
// lets a test run the loop with only the parts it looks at.

class SerialExchange;
class CashierExchange;
class Form_TCPIP;
class Form主窗体;

namespace M_00_main {

struct Program {
    SerialExchange* serial = nullptr;
    CashierExchange* cashier = nullptr;
    Form_TCPIP* http = nullptr;
    Form主窗体* main = nullptr;
};

} // namespace M_00_main
