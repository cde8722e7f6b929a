#pragma once
// A log file that never grows past its limit: before a line would take it past
// `EventLogLimits::fileBytes`, roombridge.log becomes roombridge.log.1, .1
// becomes .2, and so on up to `keptFiles` files; the oldest goes. A write that
// fails (full disk, read-only folder) turns the file off for good, with one line
// on standard error.

#include "platform/event_log.h"

#include <string>

namespace platform {

// Writes all of `text` to `fd`; false on an error other than an interruption.
bool writeAll(int fd, const std::string& text);

class RotatingLogFile {
  public:
    RotatingLogFile(const QString& path, EventLogLimits limits);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Appends `line` (with its line end), rotating first when it would not fit.
    void write(const std::string& line);
    bool off() const { return off_; }

  private:
    std::string numbered(int n) const;
    bool openFile();
    bool rotate();
    void closeFile();
    void turnOff();

    std::string path_;
    EventLogLimits limits_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    bool off_ = false;
};

} // namespace platform
