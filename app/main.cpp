// roombridge: follows the room states of the cashier server with scene commands
// to the room controllers on the serial line.

#include "core/main_loop.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return M_00_main::Main();
}
