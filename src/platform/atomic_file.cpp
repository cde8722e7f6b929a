#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The new file takes the permissions of the one it replaces, so that an
// installer's choice survives a save; a first file is readable by everyone.
mode_t permissionsFor(const QByteArray& path) {
    struct stat existing {};
    if (::stat(path.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    return 0644;
}

bool syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeAndSync(const QByteArray& tempPath, const QByteArray& bytes, mode_t mode) {
    // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
    const int fd =
        ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, bytes.constData(), bytes.size());
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray tempPath = target + ".tmp";
    if (!writeAndSync(tempPath, bytes, permissionsFor(target)) ||
        ::rename(tempPath.constData(), target.constData()) != 0) {
        ::unlink(tempPath.constData());
        return false;
    }
    return syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
}

std::optional<QString> keepFileAside(const QString& path, const QString& asideName) {
    const QByteArray source = QFile::encodeName(path);
    for (int number = 1;; ++number) {
        const QString aside =
            number == 1 ? asideName : asideName + QLatin1Char('.') + QString::number(number);
        // A second name for the same file: no bytes are copied, and link() never
        // replaces a file that is already there.
        if (::link(source.constData(), QFile::encodeName(aside).constData()) == 0) {
            if (!syncFolder(QFile::encodeName(QFileInfo(aside).absolutePath())))
                return std::nullopt;
            return aside;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
}

} // namespace platform
