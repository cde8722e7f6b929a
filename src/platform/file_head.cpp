/*
 * Classifies a path with stat, following symbolic links, and reads the start of a regular file
 * without blocking. readFileHead checks the kind by path first and refuses anything but a regular
 * file before opening it. It then checks again with fstat on the opened descriptor, because the
 * path may have changed in between, and reads up to maxBytes in a loop. FileHead carries the kind,
 * the bytes read, the whole size and a problem text, which fileKindName helps to word.
 */
#include "platform/file_head.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::regular;
    if (S_ISDIR(mode))
        return FileKind::folder;
    if (S_ISFIFO(mode))
        return FileKind::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::device;
    if (S_ISSOCK(mode))
        return FileKind::socket;
    return FileKind::other;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notAFile(FileKind kind) {
    return QStringLiteral("it is %1, not a file").arg(fileKindName(kind));
}

} // namespace

FileKind fileKindOf(const QString& path) {
    struct stat info {};
    // Any stat failure counts as missing, not only a path that does not exist, so no problem text
    // is set for it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileKind::missing;
    return kindOfMode(info.st_mode);
}

QString fileKindName(FileKind kind) {
    switch (kind) {
    case FileKind::missing:
        return QStringLiteral("missing");
    case FileKind::regular:
        return QStringLiteral("a file");
    case FileKind::folder:
        return QStringLiteral("a folder");
    case FileKind::fifo:
        return QStringLiteral("a FIFO (named pipe)");
    case FileKind::device:
        return QStringLiteral("a device");
    case FileKind::socket:
        return QStringLiteral("a socket");
    case FileKind::other:
        break;
    }
    return QStringLiteral("something other than a file");
}

FileHead readFileHead(const QString& path, qint64 maxBytes) {
    FileHead head;
    head.kind = fileKindOf(path);
    if (head.kind == FileKind::missing)
        return head;
    if (head.kind != FileKind::regular) {
        head.problem = notAFile(head.kind);
        return head;
    }
    // O_NONBLOCK: should the path have become a FIFO since it was looked at, the
    // open does not wait for a writer; the check below then refuses it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        head.problem = errorText(errno);
        if (fd >= 0)
            ::close(fd);
        return head;
    }
    // The kind is taken again from the opened descriptor, so a path replaced after the first look
    // is judged by what was actually opened.
    head.kind = kindOfMode(info.st_mode);
    if (head.kind != FileKind::regular) {
        head.problem = notAFile(head.kind);
        ::close(fd);
        return head;
    }
    head.size = info.st_size;
    // The buffer is sized to the smaller of the limit and the file size, e.g. a 10-byte file with
    // maxBytes 4096 gets 10 bytes.
    head.bytes.resize(static_cast<qsizetype>(std::min<qint64>(maxBytes, info.st_size)));
    qsizetype done = 0;
    // Reads may return fewer bytes than asked, so the loop keeps going until the buffer is full,
    // the file ends or a read fails.
    while (done < head.bytes.size()) {
        const ssize_t n =
            ::read(fd, head.bytes.data() + done, static_cast<size_t>(head.bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            head.problem = errorText(errno);
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    // When the file shrank or a read failed, the bytes keep only what was read, e.g. 6 of 10.
    head.bytes.truncate(done);
    ::close(fd);
    return head;
}

} // namespace platform
