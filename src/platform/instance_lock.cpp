#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

bool acquireInstanceLock(const QString& folder) {
    const QByteArray path = (folder + QStringLiteral("/roombridge.lock")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true; // a folder we cannot write to must not keep the program from running
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldByOther = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldByOther;
    }
    // The descriptor stays open on purpose: the lock lasts as long as the process.
    return true;
}

} // namespace platform
