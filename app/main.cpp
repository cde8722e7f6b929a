// roombridge: follows the room states of the cashier server with scene commands
// to the room controllers on the serial line.

#include "core/main_loop.h"
#include "platform/event_pump.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::chooseLeanEventDispatcher();
    QApplication app(argc, argv);
    return M_00_main::Main();
}
