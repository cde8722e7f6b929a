#include "platform/atomic_file.h"

#include "platform/file_head.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

// The settings file holds the settings password in clear, so it and its copies are
// for the owner alone (0600), whatever the folder lets others see. A stricter
// mode that an installer gave the file it replaces (0400) survives a save.
constexpr mode_t kOwnerOnly = 0600;

mode_t permissionsFor(const QByteArray& path) {
    struct stat existing {};
    if (::stat(path.constData(), &existing) == 0)
        return existing.st_mode & kOwnerOnly;
    return kOwnerOnly;
}

bool syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Flushes a file just written to disk and closes it; false when the writing before,
// the flush or the close failed.
bool syncAndClose(int fd, bool written) {
    written = written && ::fsync(fd) == 0;
    return (::close(fd) == 0) && written;
}

bool writeAndSync(const QByteArray& tempPath, const QByteArray& bytes, mode_t mode) {
    // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
    const int fd =
        ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    return syncAndClose(fd,
                        ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.constData(), bytes.size()));
}

enum class NewFile { written, nameTaken, failed };

// Copies in pieces, so a damaged file of any size costs no more memory than one piece.
bool copyAll(QFile& source, int fd) {
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(piece.data(), piece.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        if (!writeAll(fd, piece.constData(), read))
            return false;
    }
}

// A copy rather than a second name (hard link): the folder may be on a file
// system without links, such as a USB stick's. O_EXCL never replaces a file that
// is already there; a copy cut short by a crash leaves the original untouched.
NewFile copyToNewFile(QFile& source, const QByteArray& path, mode_t mode) {
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno == EEXIST ? NewFile::nameTaken : NewFile::failed;
    const bool ok = syncAndClose(fd, copyAll(source, fd));
    if (!ok)
        ::unlink(path.constData());
    return ok ? NewFile::written : NewFile::failed;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a path stands for: symbolic links followed to their end (a target that
// does not exist yet included), so that a link an installer made stays a link and
// the file it points at is the one replaced. Nothing for a loop of links.
std::optional<QString> finalTarget(const QString& path) {
    constexpr int kMostLinks = 40; // as many as the system follows itself
    QString current = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return std::nullopt;
}

} // namespace

FileWrite writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const std::optional<QString> target = finalTarget(path);
    if (!target)
        return {QStringLiteral("its symbolic links lead nowhere (%1)").arg(errorText(ELOOP))};
    if (const FileKind kind = fileKindOf(*target);
        kind != FileKind::missing && kind != FileKind::regular)
        return {
            QStringLiteral("it is %1, not a file, and is not replaced").arg(fileKindName(kind))};
    const QByteArray targetName = QFile::encodeName(*target);
    const QByteArray tempPath = targetName + ".tmp";
    if (!writeAndSync(tempPath, bytes, permissionsFor(targetName)) ||
        ::rename(tempPath.constData(), targetName.constData()) != 0) {
        const int error = errno;
        ::unlink(tempPath.constData());
        return {errorText(error)};
    }
    if (!syncFolder(QFile::encodeName(QFileInfo(*target).absolutePath())))
        return {errorText(errno)};
    return {};
}

std::optional<QString> keepFileAside(const QString& path, const QString& asideName) {
    // Reading a FIFO or a device could block or never end; only a file is copied.
    if (fileKindOf(path) != FileKind::regular)
        return std::nullopt;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const mode_t mode = permissionsFor(QFile::encodeName(path));
    for (int number = 1;; ++number) {
        const QString aside =
            number == 1 ? asideName : asideName + QLatin1Char('.') + QString::number(number);
        switch (copyToNewFile(source, QFile::encodeName(aside), mode)) {
        case NewFile::written:
            if (!syncFolder(QFile::encodeName(QFileInfo(aside).absolutePath())))
                return std::nullopt;
            return aside;
        case NewFile::nameTaken:
            continue;
        case NewFile::failed:
            return std::nullopt;
        }
    }
}

} // namespace platform
