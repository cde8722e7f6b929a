#include "platform/event_log.h"

#include <QDateTime>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kQueuedLinesMax = 4096;
constexpr auto kFlushWait = std::chrono::seconds(1);

// Writes all of `text` to `fd`; false on an error other than an interruption.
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

// The rotated file; used by the writer thread only.
class LogFile {
  public:
    LogFile(const QString& path, EventLogLimits limits)
        : path_(path.toStdString()), limits_(limits) {}
    ~LogFile() { closeFile(); }

    void write(const std::string& line) {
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

  private:
    std::string numbered(int n) const { return n == 0 ? path_ : path_ + '.' + std::to_string(n); }

    bool openFile() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            turnOff();
            return false;
        }
        size_ = st.st_size;
        return true;
    }

    bool rotate() {
        closeFile();
        for (int n = limits_.keptFiles - 1; n >= 1; --n)
            ::rename(numbered(n - 1).c_str(), numbered(n).c_str());
        if (limits_.keptFiles <= 1)
            ::unlink(path_.c_str());
        return openFile();
    }

    void closeFile() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // One line on standard error, and the file is left alone from now on.
    void turnOff() {
        const std::string reason = std::strerror(errno);
        closeFile();
        off_ = true;
        writeAll(STDERR_FILENO, "roombridge: the log file " + path_ + " is off: " + reason + "\n");
    }

    std::string path_;
    EventLogLimits limits_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    bool off_ = false;
};

class Writer {
  public:
    Writer(const QString& filePath, EventLogLimits limits, bool journal) : journal_(journal) {
        if (!filePath.isEmpty())
            file_ = std::make_unique<LogFile>(filePath, limits);
        std::thread([this] { run(); }).detach();
    }

    void add(QtMsgType type, std::string line) {
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() >= kQueuedLinesMax) {
                ++dropped_;
                return;
            }
            queue_.push_back({type, std::move(line)});
        }
        wake_.notify_one();
    }

    void flush() {
        std::unique_lock lock(mutex_);
        idle_.wait_for(lock, kFlushWait, [this] { return queue_.empty() && !writing_; });
    }

  private:
    struct Entry {
        QtMsgType type;
        std::string line;
    };

    void run() {
        for (;;) {
            std::deque<Entry> batch;
            std::uint64_t dropped = 0;
            {
                std::unique_lock lock(mutex_);
                writing_ = false;
                idle_.notify_all();
                wake_.wait(lock, [this] { return !queue_.empty(); });
                batch.swap(queue_);
                std::swap(dropped, dropped_);
                writing_ = true;
            }
            if (dropped > 0)
                batch.push_front({QtWarningMsg, std::to_string(dropped) +
                                                    " log lines were dropped: too many at once\n"});
            for (const Entry& entry : batch)
                write(entry);
        }
    }

    void write(const Entry& entry) {
        // The journal reads a "<n>" prefix as the line's priority.
        writeAll(STDERR_FILENO, journal_ ? journalPriority(entry.type) + entry.line : entry.line);
        if (file_)
            file_->write(entry.line);
    }

    static std::string journalPriority(QtMsgType type) {
        switch (type) {
        case QtDebugMsg:
            return "<7>";
        case QtInfoMsg:
            return "<6>";
        case QtWarningMsg:
            return "<4>";
        case QtCriticalMsg:
            return "<3>";
        case QtFatalMsg:
            return "<2>";
        }
        return {};
    }

    bool journal_;
    std::unique_ptr<LogFile> file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> queue_;
    std::uint64_t dropped_ = 0;
    bool writing_ = false;
};

// Lives until the process ends: the writer thread may still be writing when the
// program's own objects are destroyed.
Writer* writer = nullptr;

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "";
}

std::string formatLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const char* category = context.category ? context.category : "default";
    return stamp.toStdString() + ' ' + levelName(type) + ' ' + category + ": " +
           text.toStdString() + '\n';
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::string line = formatLine(type, context, text);
    if (type == QtFatalMsg) {
        // The process aborts right after this: write now, past the queue.
        flushEventLog();
        writeAll(STDERR_FILENO, line);
        return;
    }
    writer->add(type, std::move(line));
}

} // namespace

QString eventLogPath(const QString& folder) {
    return folder + QStringLiteral("/roombridge.log");
}

bool standardErrorIsJournal() {
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    struct stat st {};
    if (colon <= 0 || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == st.st_dev && inode == st.st_ino;
}

void installEventLog(const QString& folder, EventLogLimits limits) {
    const bool journal = standardErrorIsJournal();
    const QString filePath = journal || folder.isEmpty() ? QString() : eventLogPath(folder);
    if (!writer) {
        writer = new Writer(filePath, limits, journal);
        std::atexit(flushEventLog);
    }
    qInstallMessageHandler(handleMessage);
}

void flushEventLog() {
    if (writer)
        writer->flush();
}

} // namespace platform
