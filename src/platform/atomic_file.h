#pragma once
// Replacing a file so that a crash or a power loss at any moment leaves either
// the old complete file or the new complete one, never a partial or empty file.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// What a write did: why it failed, or nothing when it was written.
struct FileWrite {
    QString problem;
    explicit operator bool() const { return problem.isEmpty(); }
};

// Writes the bytes to "<path>.tmp" in the same folder, flushes them to disk,
// renames the temporary file over `path` and flushes the folder, so that the
// rename itself is on disk. The new file is readable and writable by its owner
// alone (0600), or keeps a stricter mode of the file it replaces. When `path` is a symbolic link,
// the file it leads to is written that way in its own folder and the link stays. A `path` that
// leads to a folder, a FIFO or a device is not replaced. On failure `path` still holds what it held
// before. Only one writer per path at a time (the program's single-instance lock sees to that).
FileWrite writeFileAtomically(const QString& path, const QByteArray& bytes);

// Copies the file at `path` to `asideName`, or when that is taken to
// "<asideName>.2", ".3" and so on: a file already there is never replaced. The
// file itself stays where it is, so replacing `path` afterwards leaves the old
// bytes in the copy, which is for the owner alone as above. Returns the copy's name, or nothing
// when no copy could be made (the file is missing, unreadable or not a regular file, or the folder
// cannot be written).
std::optional<QString> keepFileAside(const QString& path, const QString& asideName);

} // namespace platform
