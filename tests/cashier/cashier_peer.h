#pragma once
// The cashier server side of the exchange tests: a listener on port 9081 of a
// loopback address of the test's own, reading whole requests and sending
// answers the way a cashier server does. Every wait lets events run, so the
// HTTP window under test keeps working meanwhile.

#include "support/loopback_peer.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace cashier_test {

// 127.0.7.n: the cashier tests keep to this range of loopback addresses.
std::uint32_t loopbackAddress(std::uint8_t n);
QString addressText(std::uint32_t address);

// An HTTP answer with a status line, two header lines and `body`.
QByteArray httpAnswer(const QByteArray& body);

class CashierPeer : public loopback::PeerServer {
  public:
    explicit CashierPeer(std::uint32_t address);

    // Waits for one whole request (headers and the body its length names);
    // empty when none came in time.
    QByteArray receiveRequest(int timeoutMs = 5000);
    bool answer(const QByteArray& body) { return send(httpAnswer(body)); }
    // Waits until the program has closed the connection.
    bool waitForClose(int timeoutMs = 5000);
};

} // namespace cashier_test
