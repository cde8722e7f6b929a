#include "platform/rotating_log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

RotatingLogFile::RotatingLogFile(const QString& path, EventLogLimits limits)
    : path_(path.toStdString()), limits_(limits) {}

RotatingLogFile::~RotatingLogFile() {
    closeFile();
}

void RotatingLogFile::write(const std::string& line) {
    if (off_)
        return;
    if (fd_ < 0 && !openFile())
        return;
    if (size_ > 0 && size_ + static_cast<std::int64_t>(line.size()) > limits_.fileBytes &&
        !rotate())
        return;
    if (!writeAll(fd_, line))
        turnOff();
    else
        size_ += static_cast<std::int64_t>(line.size());
}

std::string RotatingLogFile::numbered(int n) const {
    return n == 0 ? path_ : path_ + '.' + std::to_string(n);
}

// The log names rooms, addresses and, at debug level, the cashier's token: it is
// for the owner alone. A file an earlier version left readable by others is
// narrowed when it is opened again (a regular file only: a link to a device is
// left as it is).
bool RotatingLogFile::openFile() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        turnOff();
        return false;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd_, st.st_mode & 0700);
    size_ = st.st_size;
    return true;
}

bool RotatingLogFile::rotate() {
    closeFile();
    for (int n = limits_.keptFiles - 1; n >= 1; --n)
        std::rename(numbered(n - 1).c_str(), numbered(n).c_str());
    if (limits_.keptFiles <= 1)
        ::unlink(path_.c_str());
    return openFile();
}

void RotatingLogFile::closeFile() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RotatingLogFile::turnOff() {
    const std::string reason = std::strerror(errno);
    closeFile();
    off_ = true;
    writeAll(STDERR_FILENO, "roombridge: the log file " + path_ + " is off: " + reason + "\n");
}

} // namespace platform
