#include "support/test_child.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Without close_range: every descriptor up to a bound far above what a test opens.
constexpr int kDescriptorsChecked = 4096;

// Descriptors from 3 on close when the child's program starts.
void closeBeyondStandardStreamsAtStart() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int fd = 3; fd < kDescriptorsChecked; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

void startsAsTestChild(QProcess& process, std::function<void()> inChild) {
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, inChild = std::move(inChild)] {
        if (inChild)
            inChild();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended before the line above took effect.
        if (::getppid() != test)
            ::_exit(127);
        closeBeyondStandardStreamsAtStart();
    });
}

void stopTestChild(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
