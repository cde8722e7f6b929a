// roombridge: follows the room states of the cashier server with scene commands
// to the room controllers on the serial line.

#include "command_line.h"
#include "core/main_loop.h"
#include "platform/event_pump.h"
#include "platform/process_start.h"
#include "platform/program_folder.h"
#include "platform/window_system.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Before anything opens a file: standard streams, broken pipes, stop signals.
    if (!platform::prepareProcess())
        return 1;
    // Questions and a missing display are answered before the toolkit starts: it
    // aborts when it finds no display.
    if (const auto status = answerCommandLine(argc, argv))
        return *status;
    if (const QString advice = platform::missingDisplayAdvice(); !advice.isEmpty()) {
        std::fprintf(stderr, "roombridge: %s\n", qPrintable(advice));
        return 1;
    }
    if (const QString problem = platform::prepareProgramFolder(); !problem.isEmpty()) {
        std::fprintf(stderr, "roombridge: %s\n", qPrintable(problem));
        return 1;
    }
    platform::chooseLeanEventDispatcher();
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ROOMBRIDGE_VERSION));
    return M_00_main::Main();
}
