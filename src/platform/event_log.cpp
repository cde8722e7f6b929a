#include "platform/event_log.h"

#include "platform/rotating_log_file.h"

#include <QDateTime>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kQueuedLinesMax = 4096;

// A line the log writes about itself, stamped like every other line.
std::string ownLine(QtMsgType type, const QString& text);
constexpr auto kFlushWait = std::chrono::seconds(1);

// Whether standard error is the journal: its lines then carry the journal's
// priority prefix instead of our time stamp (the journal stamps each line itself).
std::atomic<bool> toJournal = false;

class Writer {
  public:
    Writer() {
        std::thread([this] { run(); }).detach();
    }

    // Lines from now on go to this file as well (none when `path` is empty).
    void useFile(const QString& path, EventLogLimits limits) {
        std::lock_guard lock(fileMutex_);
        file_ = path.isEmpty() ? nullptr : std::make_unique<RotatingLogFile>(path, limits, ownLine);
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
        const bool shown = writeAll(
            STDERR_FILENO, toJournal ? journalPriority(entry.type) + entry.line : entry.line);
        const int error = errno;
        std::lock_guard lock(fileMutex_);
        noteStandardError(shown, error);
        if (file_)
            file_->write(entry.line);
    }

    // A standard error that cannot be written (its reader went away) loses lines
    // there; they are counted, and the log file says when that starts and ends.
    void noteStandardError(bool shown, int error) {
        if (!shown) {
            ++lostOnStandardError_;
            if (lostOnStandardError_ == 1 && file_)
                file_->write(ownLine(QtWarningMsg,
                                     QStringLiteral("standard error cannot be written (%1); log "
                                                    "lines go to the log file only")
                                         .arg(QString::fromLocal8Bit(std::strerror(error)))));
            return;
        }
        if (lostOnStandardError_ == 0)
            return;
        const std::string back =
            ownLine(QtInfoMsg, QStringLiteral("standard error written again; %1 log lines did "
                                              "not reach it")
                                   .arg(lostOnStandardError_));
        lostOnStandardError_ = 0;
        writeAll(STDERR_FILENO, back);
        if (file_)
            file_->write(back);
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

    std::unique_ptr<RotatingLogFile> file_;
    std::mutex fileMutex_; // the file, between the writer and useFile
    std::mutex mutex_;     // the queue
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> queue_;
    std::uint64_t dropped_ = 0;
    bool writing_ = false;
    std::uint64_t lostOnStandardError_ = 0; // lines standard error refused since it last took one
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

// A line is cut here, so that one huge answer logged at debug level cannot take a
// whole log file.
constexpr qsizetype kLongestText = 64 * 1024;

std::string formatLine(QtMsgType type, const QMessageLogContext& context, QString text) {
    if (text.size() > kLongestText)
        text = text.left(kLongestText) +
               QStringLiteral(" ... (%1 characters more)").arg(text.size() - kLongestText);
    const std::string stamp = toJournal ? std::string()
                                        : QDateTime::currentDateTime()
                                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "))
                                              .toStdString();
    const char* category = context.category ? context.category : "default";
    return stamp + levelName(type) + ' ' + category + ": " + text.toStdString() + '\n';
}

std::string ownLine(QtMsgType type, const QString& text) {
    return formatLine(type, QMessageLogContext(nullptr, 0, nullptr, "roombridge.log"), text);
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
    toJournal = journal;
    if (!writer) {
        writer = new Writer();
        std::atexit(flushEventLog);
    }
    writer->useFile(filePath, limits);
    qInstallMessageHandler(handleMessage);
}

void flushEventLog() {
    if (writer)
        writer->flush();
}

} // namespace platform
