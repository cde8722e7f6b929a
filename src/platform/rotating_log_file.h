#pragma once
// A log file that never grows past its limit: before a line would take it past
// `EventLogLimits::fileBytes`, roombridge.log becomes roombridge.log.1, .1
// becomes .2, and so on up to `keptFiles` files; the oldest goes. A write that
// fails (full disk, read-only folder) turns the file off, with one line on
// standard error, and takes back what it wrote of the line, so that the file
// holds whole lines only. The first line `kRetryAfter` after that tries the file
// again; when it can be written, it is on again, with one line saying so in the
// file and on standard error. A disk that stays full costs one try every few
// seconds, only when there is something to log, and no line more.

#include "platform/event_log.h"

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <string>

namespace platform {

// Writes all of `text` to `fd`; false on an error other than an interruption.
bool writeAll(int fd, const std::string& text);

class RotatingLogFile {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kRetryAfter = std::chrono::seconds(3);
    // Turns a line the file writes about itself into a log line with its line end.
    using LineMaker = std::function<std::string(QtMsgType, const QString&)>;

    RotatingLogFile(const QString& path, EventLogLimits limits, LineMaker ownLine = plainLine);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Appends `line` (with its line end), rotating first when it would not fit.
    // `now` decides whether a file that is off is tried again.
    void write(const std::string& line, Clock::time_point now = Clock::now());
    bool off() const { return off_; }

  private:
    static std::string plainLine(QtMsgType, const QString& text);
    std::string numbered(int n) const;
    bool append(const std::string& text);
    bool openFile();
    bool rotate();
    void closeFile();
    void turnOff(int error, Clock::time_point now);
    bool turnOn(Clock::time_point now);

    std::string path_;
    EventLogLimits limits_;
    LineMaker ownLine_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    bool off_ = false;
    Clock::time_point offSince_{};
    Clock::time_point triedAt_{};
    std::uint64_t missedLines_ = 0; // lines the file did not get while it was off
};

} // namespace platform
