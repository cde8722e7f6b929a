#include "platform/exit_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here: wake the event loop through the pipe.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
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
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace platform
