#include "platform/rotating_log_file.h"

#include <QString>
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

RotatingLogFile::RotatingLogFile(const QString& path, EventLogLimits limits, LineMaker ownLine)
    : path_(path.toStdString()), limits_(limits), ownLine_(std::move(ownLine)) {}

RotatingLogFile::~RotatingLogFile() {
    closeFile();
}

std::string RotatingLogFile::plainLine(QtMsgType, const QString& text) {
    return "roombridge: " + text.toStdString() + '\n';
}

void RotatingLogFile::write(const std::string& line, Clock::time_point now) {
    if (off_ && !turnOn(now)) {
        ++missedLines_;
        return;
    }
    if (!append(line)) {
        turnOff(errno, now);
        ++missedLines_;
    }
}

// Writes `text` whole or not at all: what a failed write left of it is cut off
// again. False, with errno set, when it could not be written.
bool RotatingLogFile::append(const std::string& text) {
    if (fd_ < 0 && !openFile())
        return false;
    if (size_ > 0 && size_ + static_cast<std::int64_t>(text.size()) > limits_.fileBytes &&
        !rotate())
        return false;
    if (!writeAll(fd_, text)) {
        const int error = errno;
        if (::ftruncate(fd_, size_) != 0) {
            // Nothing more to do: the file keeps a broken line.
        }
        errno = error;
        return false;
    }
    size_ += static_cast<std::int64_t>(text.size());
    return true;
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
        const int error = errno;
        closeFile();
        errno = error;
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

void RotatingLogFile::turnOff(int error, Clock::time_point now) {
    closeFile();
    off_ = true;
    offSince_ = now;
    triedAt_ = now;
    writeAll(STDERR_FILENO,
             ownLine_(QtWarningMsg,
                      QStringLiteral("the log file %1 cannot be written (%2); log lines go to "
                                     "standard error only until it can be written again")
                          .arg(QString::fromStdString(path_),
                               QString::fromLocal8Bit(std::strerror(error)))));
}

// A file that is off is tried again at most once in `kRetryAfter`; a try that
// fails again is not said again.
bool RotatingLogFile::turnOn(Clock::time_point now) {
    if (now - triedAt_ < kRetryAfter)
        return false;
    triedAt_ = now;
    const auto offSeconds = std::chrono::duration<double>(now - offSince_).count();
    const std::string back =
        ownLine_(QtInfoMsg, QStringLiteral("the log file is written again after %1 s; %2 log "
                                           "lines are missing here (they went to standard error)")
                                .arg(offSeconds, 0, 'f', 1)
                                .arg(missedLines_));
    if (!append(back)) {
        closeFile();
        return false;
    }
    off_ = false;
    missedLines_ = 0;
    writeAll(STDERR_FILENO, back);
    return true;
}

} // namespace platform
