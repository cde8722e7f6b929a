/*
 * Prepares the process before anything else runs: it opens /dev/null on closed standard
 * descriptors, ignores SIGPIPE, then sets stop signals to end the program at once.
 */
#include "platform/process_start.h"

#include "platform/exit_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

bool isOpen(int fd) {
    // fcntl fails with EBADF only for a closed descriptor; any other failure counts as open, so
    // nothing is opened over it.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

bool openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd))
            continue;
        // The lowest free number is taken, and every lower one is open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0)
            return false;
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return true;
}

void ignoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

bool prepareProcess() {
    if (!openClosedStandardDescriptors())
        return false;
    ignoreBrokenPipes();
    endAtOnceOnStopSignals();
    return true;
}

} // namespace platform
