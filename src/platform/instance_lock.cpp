#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// The lock file, for writing; when it exists but cannot be written (a folder
// or file made read-only by an installer), for reading, which locks as well.
int openLockFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        return fd;
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

// Running without the lock is allowed (a folder that cannot be written must not
// keep the program from running), but it is said once, as a second program
// started in the same folder would then not be refused.
void sayLockNotTaken(const QByteArray& path) {
    std::fprintf(stderr,
                 "roombridge: the single-instance lock %s cannot be taken (%s); "
                 "a second program in this folder would not be refused\n",
                 path.constData(), std::strerror(errno));
}

} // namespace

bool acquireInstanceLock(const QString& folder) {
    const QByteArray path = (folder + QStringLiteral("/roombridge.lock")).toLocal8Bit();
    const int fd = openLockFile(path);
    if (fd < 0) {
        sayLockNotTaken(path);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldByOther = errno == EWOULDBLOCK;
        if (!heldByOther)
            sayLockNotTaken(path);
        ::close(fd);
        return !heldByOther;
    }
    // The descriptor stays open on purpose: the lock lasts as long as the process.
    return true;
}

} // namespace platform
