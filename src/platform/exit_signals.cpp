#include "platform/exit_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
int signalPipe[2] = {-1, -1};
// Set once the event loop watches the pipe. Before that a stop request ends the
// process at once: nothing has started yet that an orderly stop would finish, and
// a start-up that waits on something must not keep the program from stopping.
volatile std::sig_atomic_t loopWatches = 0;

void onSignal(int) {
    // Only async-signal-safe work here.
    if (!loopWatches) {
        static constexpr char line[] = "roombridge: stopped during start-up\n";
        [[maybe_unused]] const auto said = ::write(STDERR_FILENO, line, sizeof line - 1);
        ::_exit(0);
    }
    // Wake the event loop through the pipe.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void handleStopSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// A modal message box (the file error at start) would hold the program until
// someone presses OK, so a stop request closes it as that OK would.
void closeModalBox() {
    // Programs without windows (the simulators) have no modal box to close.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}
} // namespace

void endAtOnceOnStopSignals() {
    handleStopSignals();
}

void installExitSignalHandlers(std::function<void()> onExitRequest) {
    if (signalPipe[0] >= 0)
        return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Owned by the application object, so that it ends with it.
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [callback = std::move(onExitRequest)] {
                         char drain[16];
                         while (::read(signalPipe[0], drain, sizeof drain) > 0) {
                         }
                         callback();
                         closeModalBox();
                     });
    // The pipe must be complete before the handler may write to it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    loopWatches = 1;
    handleStopSignals();
}

} // namespace platform
