#pragma once
// Files of the settings folder read for what they are: a path may name a folder,
// a FIFO or a device as well as a file (by mistake, or through a symbolic link).
// Only a regular file is opened, without ever blocking, and only its start is read.

#include <QByteArray>
#include <QString>

namespace platform {

// What a path is, any symbolic links followed. A dangling link is missing.
enum class FileKind { missing, regular, folder, fifo, device, socket, other };

FileKind fileKindOf(const QString& path);

// "a folder", "a FIFO (named pipe)", "a device", ...: for log lines that say what
// was found instead of a file.
QString fileKindName(FileKind kind);

struct FileHead {
    FileKind kind = FileKind::missing;
    QByteArray bytes; // the first bytes of a regular file
    qint64 size = 0;  // the whole size of a regular file
    QString problem;  // why nothing was read; empty when read or missing
};

// At most `maxBytes` from the start of the file at `path`. Anything but a
// regular file is not opened at all (opening a FIFO or a terminal can block or
// change the device); `problem` then says what it is.
FileHead readFileHead(const QString& path, qint64 maxBytes);

} // namespace platform
