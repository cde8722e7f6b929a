// The event log: the rotated file stays within its limits, a file that cannot be
// written turns itself off, the journal is recognised by $JOURNAL_STREAM, and the
// handler writes stamped lines of the levels the categories let through; a stalled
// standard error never holds up the code that logs.

#include "platform/event_log.h"
#include "platform/log_categories.h"
#include "platform/rotating_log_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(RotatingLogFile, KeepsItsFilesWithinTheLimitAndTheNewestLinesInOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roombridge.log"));
    {
        platform::RotatingLogFile file(path, {.fileBytes = 200, .keptFiles = 3});
        for (int i = 0; i < 100; ++i)
            file.write("line " + std::to_string(1000 + i) + " of the log\n"); // 22 bytes
        EXPECT_FALSE(file.off());
    }
    const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names,
              QStringList({QStringLiteral("roombridge.log"), QStringLiteral("roombridge.log.1"),
                           QStringLiteral("roombridge.log.2")}));
    for (const QString& name : names)
        EXPECT_LE(QFileInfo(dir.filePath(name)).size(), 200) << name.toStdString();
    const QString newest =
        readAll(path + QStringLiteral(".2")) + readAll(path + QStringLiteral(".1")) + readAll(path);
    EXPECT_TRUE(newest.endsWith(QStringLiteral("line 1099 of the log\n")));
    const QStringList lines = newest.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].mid(5, 4).toInt(), lines[i - 1].mid(5, 4).toInt() + 1);
}

// The log names rooms and, at debug level, the cashier's token: for the owner alone,
// also a file an earlier version made readable by others.
TEST(RotatingLogFile, IsForTheOwnerAlone) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("roombridge.log"));
    const QString earlier = dir.filePath(QStringLiteral("earlier.log"));
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0644), 0);
    const mode_t umaskBefore = ::umask(0);
    for (const QString& path : {fresh, earlier}) {
        platform::RotatingLogFile file(path, {});
        file.write("a line\n");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path.toStdString();
    }
    ::umask(umaskBefore);
}

TEST(RotatingLogFile, AFullDiskOrAMissingFolderTurnsTheFileOff) {
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full.log"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    for (const QString& path : {full, dir.filePath(QStringLiteral("gone/roombridge.log"))}) {
        platform::RotatingLogFile file(path, {});
        file.write("a line\n");
        EXPECT_TRUE(file.off()) << path.toStdString();
        file.write("another line\n"); // not tried again at once, nothing thrown
    }
    struct stat device {};
    ASSERT_EQ(::stat("/dev/full", &device), 0);
    EXPECT_EQ(device.st_mode & 0777, 0666u); // the device behind the link is left alone
}

// The file cannot be opened while a folder stands at its path, and can once the
// folder is gone. It is tried again on the first line at least three seconds after
// the last try, not before; a try that fails is not said again; when the file is
// back, it says so, with the number of lines it missed, in the file and on
// standard error.
TEST(RotatingLogFile, IsTriedAgainEveryFewSecondsAndSaysOnceWhenItIsBack) {
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roombridge.log"));
    const QString errorPath = dir.filePath(QStringLiteral("stderr.txt"));
    const int errorFile = ::open(QFile::encodeName(errorPath).constData(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errorFile, 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(errorFile, STDERR_FILENO);
    const auto t0 = platform::RotatingLogFile::Clock::time_point() + 1h;
    const auto blocked = [&](bool yes) { return yes ? QDir().mkdir(path) : QDir().rmdir(path); };

    struct Step {
        std::chrono::seconds at;
        bool pathBlocked;
        bool offAfter;
    };
    const Step steps[] = {
        {0s, true, true},   // cannot be written: off
        {2s, false, true},  // could be written, but too soon to try
        {3s, true, true},   // tried, fails again
        {5s, false, true},  // too soon after that try
        {6s, false, false}, // back
        {7s, false, false},
    };
    std::vector<bool> offAfter;
    platform::RotatingLogFile file(path, {});
    for (const Step& step : steps) {
        if (step.pathBlocked != QFileInfo(path).isDir()) {
            ASSERT_TRUE(blocked(step.pathBlocked));
        }
        file.write("line at " + std::to_string(step.at.count()) + " s\n", t0 + step.at);
        offAfter.push_back(file.off());
    }
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(errorFile);

    std::vector<bool> expected;
    for (const Step& step : steps)
        expected.push_back(step.offAfter);
    EXPECT_EQ(offAfter, expected);
    const QString back = QStringLiteral("roombridge: the log file is written again after 6.0 s; "
                                        "4 log lines are missing here (they went to standard "
                                        "error)");
    EXPECT_EQ(readAll(path).toStdString(),
              (back + QStringLiteral("\nline at 6 s\nline at 7 s\n")).toStdString());
    EXPECT_EQ(readAll(errorPath).toStdString(),
              QStringLiteral("roombridge: the log file %1 cannot be written (Is a directory); log "
                             "lines go to standard error only until it can be written again\n%2\n")
                  .arg(path, back)
                  .toStdString());
}

// A file size limit lets a write stop part way through a line, as a disk that
// fills up does: what was written of the line is taken back.
TEST(RotatingLogFile, ALineThatOnlyPartlyFitIsTakenBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roombridge.log"));
    const std::string line(60, 'x');
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::RotatingLogFile file(path, {});
    file.write(line + '\n');
    file.write(line + '\n'); // 39 bytes fit, then the limit
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(file.off());
    EXPECT_EQ(readAll(path).toStdString(), line + '\n');
}

TEST(EventLog, StandardErrorIsTheJournalOnlyWhenJournalStreamNamesIt) {
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    const QByteArray mine =
        QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    const QByteArray other = QByteArray::number(qulonglong(st.st_dev)) + ':' +
                             QByteArray::number(qulonglong(st.st_ino) + 1);
    const std::pair<QByteArray, bool> cases[] = {
        {mine, true}, {other, false}, {"", false}, {"journal", false}, {":", false}};
    for (const auto& [value, journal] : cases) {
        qputenv("JOURNAL_STREAM", value);
        EXPECT_EQ(platform::standardErrorIsJournal(), journal) << value.toStdString();
    }
    qunsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(platform::standardErrorIsJournal());
}

TEST(EventLog, WritesStampedLinesAtTheDefaultLevelsAndDebugOnlyWhenAskedFor) {
    QTemporaryDir dir;
    platform::installEventLog(dir.path());
    qCInfo(logRooms) << "room changed";
    qCDebug(logSerial) << "frame out: AA55";
    qCWarning(logCashier) << "cashier silent";
    QLoggingCategory::setFilterRules(QStringLiteral("roombridge.serial.debug=true"));
    qCDebug(logSerial) << "frame in: AA55";
    QLoggingCategory::setFilterRules(QString());
    platform::flushEventLog();
    qInstallMessageHandler(nullptr);

    const QStringList lines =
        readAll(platform::eventLogPath(dir.path())).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" info roombridge.rooms: room changed")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" warning roombridge.cashier: cashier silent")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" debug roombridge.serial: frame in: AA55")));
    EXPECT_EQ(lines[0].indexOf(u' ', 11), 23); // "yyyy-MM-dd HH:mm:ss.zzz "
}

// Under a service manager standard error is the journal: it stamps each line and
// reads its priority from a prefix, and no file of our own is written.
TEST(EventLog, LinesToTheJournalCarryItsPriorityAndNoStampOfOurs) {
    QTemporaryDir dir;
    const QString journalFile = dir.filePath(QStringLiteral("journal"));
    const int journal =
        ::open(QFile::encodeName(journalFile).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(journal, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(journal, &st), 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(journal, STDERR_FILENO);
    qputenv("JOURNAL_STREAM", QByteArray::number(qulonglong(st.st_dev)) + ':' +
                                  QByteArray::number(qulonglong(st.st_ino)));
    platform::installEventLog(dir.path());
    qCInfo(logRooms) << "room changed";
    qCWarning(logSerial) << "serial port COM1 missing";
    platform::flushEventLog();
    qInstallMessageHandler(nullptr);
    qunsetenv("JOURNAL_STREAM");
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(journal);

    EXPECT_EQ(
        readAll(journalFile).split(u'\n', Qt::SkipEmptyParts),
        QStringList({QStringLiteral("<6>info roombridge.rooms: room changed"),
                     QStringLiteral("<4>warning roombridge.serial: serial port COM1 missing")}));
    EXPECT_FALSE(QFile::exists(platform::eventLogPath(dir.path())));
}

// Standard error is a pipe nobody reads until all lines are logged: the writer
// thread stalls on it, the queue fills, and logging goes on without waiting, the
// lines past the queue dropped and counted in one line.
TEST(EventLog, AStalledStandardErrorNeverHoldsUpLoggingAndDroppedLinesAreCounted) {
    QTemporaryDir dir;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    platform::installEventLog(dir.path());
    constexpr int kLines = 10000;
    for (int i = 0; i < kLines; ++i)
        qCInfo(logRooms).noquote() << "line" << i;

    std::thread drain([end = pipeEnds[0]] {
        char buffer[4096];
        while (::read(end, buffer, sizeof buffer) > 0) {
        }
    });
    for (int wait = 0; wait < 10; ++wait) // a second each, on a busy machine
        platform::flushEventLog();
    qInstallMessageHandler(nullptr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(pipeEnds[1]);
    drain.join();
    ::close(pipeEnds[0]);

    int written = 0;
    int dropped = 0;
    for (const QString& line : readAll(platform::eventLogPath(dir.path())).split(u'\n')) {
        if (line.contains(QStringLiteral(" roombridge.rooms: line ")))
            ++written;
        const qsizetype at = line.indexOf(QStringLiteral(" log lines were dropped"));
        if (at >= 0)
            dropped += line.left(at).section(u' ', -1).toInt();
    }
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(written + dropped, kLines);
}

// Standard error's reader went away: the lines it refuses are counted, the log file
// says so once when it starts and once when standard error takes lines again.
TEST(EventLog, AStandardErrorWithoutReaderLosesItsLinesCountedAndTheFileGetsThemAll) {
    QTemporaryDir dir;
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    platform::installEventLog(dir.path());
    for (int i = 0; i < 3; ++i)
        qCInfo(logRooms).noquote() << "line" << i;
    platform::flushEventLog();
    ::dup2(savedError, STDERR_FILENO);
    qCInfo(logRooms).noquote() << "line 3";
    platform::flushEventLog();
    qInstallMessageHandler(nullptr);
    ::close(savedError);
    ::close(pipeEnds[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);

    const QStringList lines =
        readAll(platform::eventLogPath(dir.path())).split(u'\n', Qt::SkipEmptyParts);
    const auto said = [&](const QString& text) { return lines.filter(text).size(); };
    EXPECT_EQ(said(QStringLiteral(" roombridge.rooms: line ")), 4);
    EXPECT_EQ(said(QStringLiteral(" warning roombridge.log: standard error cannot be written "
                                  "(Broken pipe)")),
              1);
    EXPECT_EQ(said(QStringLiteral("standard error written again; 3 log lines did not reach it")), 1)
        << lines.join(u'\n').toStdString();
}

} // namespace
