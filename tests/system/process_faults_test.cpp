// The process and its files in states an installer or a launcher leaves behind,
// with the real executable in a temporary program folder, the cashier simulator on
// a loopback address of the test's own and the controller simulator behind COM4:
// standard streams closed or gone, settings files that are not regular files, a
// change made just before a stop. Each test is a ctest entry of its own in the
// fault family (see CMakeLists.txt). In each, the frames go on at one a second and
// the program stops the orderly way (status 0) when asked.

#include "event_log_support.h"
#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "params/stored_values.h"
#include "platform/file_head.h"
#include "support/cashier_sim_process.h"
#include "support/line_and_process_figures.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"
#include "x_session.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One frame a second while the controller answers.
constexpr int kAnsweredGapMs = 1350;
constexpr int kStartMs = 20000;

// The time stamp of a log line, in milliseconds since the epoch.
qint64 stampOf(const QString& line) {
    return QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toMSecsSinceEpoch();
}

class ProcessFault : public ::testing::Test {
  protected:
    // Room 101 in state 2 (scene 4), room 102 in `room102State`; the cashier on
    // `cashierAddress`, the controller simulator behind COM4. The settings live in
    // the program folder, or in `settingsFolder` when one is named (the program is
    // then started with ROOMBRIDGE_HOME naming it).
    void prepare(const QString& cashierAddress, int room102State = 2,
                 const QString& settingsFolder = {}) {
        setup = std::make_unique<TwoRoomFolder>(
            cashierAddress, QStringLiteral("101 2\n102 %1\n").arg(room102State).toUtf8());
        ASSERT_TRUE(setup->folder.ready());
        settings = settingsFolder.isEmpty() ? setup->folder.path() : settingsFolder;
        if (!settingsFolder.isEmpty())
            writeTwoRoomSettings(settings, cashierAddress);
        log = std::make_unique<EventLogReader>(settings);
        cashier = std::make_unique<CashierSim>(setup->cashierArguments);
        ASSERT_TRUE(cashier->ready());
        line = std::make_unique<ControllerSim>(QStringList{
            QStringLiteral("--link"), filePath(QStringLiteral("COM%1").arg(kLogTestComPort))});
        ASSERT_TRUE(line->ready());
    }

    // A file of the settings folder.
    QString filePath(const QString& name) const { return settings + u'/' + name; }

    void start(ProgramFolder::Start how = {}) {
        if (settings != setup->folder.path())
            how.environment << QStringLiteral("ROOMBRIDGE_HOME=") + settings;
        program = setup->folder.start(how);
        ASSERT_EQ(program->state(), QProcess::Running);
    }

    // Waits until a scene command for `controller` is on the line.
    bool waitForCommandTo(int controller, int timeoutMs = kStartMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const auto frames = framesIn(line->lines());
            if (std::any_of(frames.begin(), frames.end(), [&](const LineFrame& frame) {
                    return commandsController(frame, controller);
                }))
                return true;
            if (timer.elapsed() > timeoutMs)
                return false;
            line->waitForFrames(line->receivedFrames().size() + 1, 200);
        }
    }

    // Lets `ms` of frames come.
    void watchFrames(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            line->waitForFrames(line->receivedFrames().size() + 1, 200);
    }

    // The frames came a second apart; the program is still running and stops the
    // orderly way when asked.
    void expectFramesOnTimeAndACleanStop() {
        const auto frames = framesIn(line->lines());
        EXPECT_GE(frames.size(), 3u);
        EXPECT_LE(worstGap(frames), kAnsweredGapMs) << line->lines().join(u'\n').toStdString();
        EXPECT_EQ(program->state(), QProcess::Running) << log->dump();
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(15000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << log->dump();
        EXPECT_EQ(program->exitCode(), 0);
    }

    // A test that stopped early (a failed assertion) leaves the program running:
    // it ends with the test, not after it.
    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    std::unique_ptr<TwoRoomFolder> setup;
    QString settings;
    std::unique_ptr<EventLogReader> log;
    std::unique_ptr<CashierSim> cashier;
    std::unique_ptr<ControllerSim> line;
    std::unique_ptr<QProcess> program;
};

// A terminal closed under the program, or `roombridge 2>&1 | head`: the reader
// of standard error goes away while room changes are still to be logged.
TEST_F(ProcessFault, StandardErrorReaderGone) {
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.1")));
    int errorPipe[2];
    ASSERT_EQ(::pipe2(errorPipe, O_CLOEXEC), 0);
    const int writeEnd = errorPipe[1];
    ProgramFolder::Start how;
    how.inChild = [writeEnd] { ::dup2(writeEnd, STDERR_FILENO); };
    ASSERT_NO_FATAL_FAILURE(start(how));
    ::close(errorPipe[1]);
    // The few lines of a start fit in the pipe unread.
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();
    // The reader goes: the program's next line to standard error finds no one.
    ::close(errorPipe[0]);

    replaceFile(setup->roomsFile, "101 5\n102 5\n");
    ASSERT_TRUE(log->waitForLine(QStringLiteral("room 2 \"102\": state 2 -> 5"), 10000))
        << log->dump();
    watchFrames(3000);
    EXPECT_EQ(log->linesWith(QStringLiteral("standard error cannot be written")).size(), 1)
        << log->dump();
    expectFramesOnTimeAndACleanStop();
}

// A launcher that starts the program with standard input, output and error
// closed: the program runs as with them open.
TEST_F(ProcessFault, StandardStreamsClosed) {
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.2")));
    ProgramFolder::Start how;
    how.inChild = [] {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    };
    ASSERT_NO_FATAL_FAILURE(start(how));
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();
    watchFrames(3000);
    EXPECT_TRUE(log->linesWith(QStringLiteral("stopping")).isEmpty()) << log->dump();
    expectFramesOnTimeAndACleanStop();
}

// system.ini is a FIFO that nobody writes: it is not opened, the start goes on
// without state names, and says so once.
TEST_F(ProcessFault, StateNamesFileIsAFifo) {
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.3")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(filePath(QStringLiteral("system.ini"))).constData(), 0644),
              0);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();
    watchFrames(3000);
    EXPECT_EQ(log->linesWith(QStringLiteral("system.ini cannot be read (it is a FIFO (named pipe), "
                                            "not a file)"))
                  .size(),
              1)
        << log->dump();
    expectFramesOnTimeAndACleanStop();
}

// system.ini with one line of 10 MB among the names: the names are read, the line
// is skipped (said once), and neither memory nor the first frame suffers.
TEST_F(ProcessFault, StateNamesFileWithA10MbLine) {
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.4")));
    replaceFile(filePath(QStringLiteral("system.ini")),
                "房态01=空闲\r\n房态03=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\n");
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();
    const qint64 firstCommandMs = sinceStart.elapsed();
    const long peakKiB = peakMemoryKiB(program->processId());
    std::printf("first command %lld ms after start; peak memory %ld KiB\n",
                static_cast<long long>(firstCommandMs), peakKiB);
    EXPECT_GT(peakKiB, 0);
    EXPECT_LT(peakKiB, 100 * 1024);
    watchFrames(2000);
    EXPECT_EQ(log->linesWith(QStringLiteral("system.ini is 10485788 bytes long; only its first "
                                            "65536 are read"))
                  .size(),
              1)
        << log->dump();
    expectFramesOnTimeAndACleanStop();
}

// Save.KP42 is a folder or a FIFO: the start neither blocks nor takes it for a
// first start; it says what it found, shows "文件错误！" as for an unreadable
// file, and leaves it as it is.
TEST_F(ProcessFault, SettingsFileIsAFolderOrAFifo) {
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.5")));
    const QString settingsFile = filePath(QStringLiteral("Save.KP42"));
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a folder", [&] { return QDir().mkdir(settingsFile); }},
        {"a FIFO (named pipe)",
         [&] { return ::mkfifo(QFile::encodeName(settingsFile).constData(), 0644) == 0; }},
    };
    for (const auto& [kind, make] : cases) {
        QDir(settingsFile).removeRecursively();
        QFile::remove(settingsFile);
        QFile::remove(filePath(QStringLiteral("roombridge.log")));
        ASSERT_TRUE(make()) << kind;
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(log->waitForLine(QStringLiteral("settings file %1 cannot be read (it is %2, "
                                                    "not a file); defaults used, and it is not "
                                                    "replaced")
                                         .arg(settingsFile, QLatin1String(kind)),
                                     kStartMs))
            << log->dump();
        EXPECT_TRUE(log->linesWith(QStringLiteral("first start")).isEmpty()) << log->dump();
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(15000)) << kind;
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << kind;
        EXPECT_EQ(program->exitCode(), 0) << kind;
        const platform::FileKind expected = QLatin1String(kind) == QLatin1String("a folder")
                                                ? platform::FileKind::folder
                                                : platform::FileKind::fifo;
        EXPECT_EQ(platform::fileKindOf(settingsFile), expected) << kind;
    }
}

#define SKIP_WITHOUT_X(session)                                                                    \
    if (!(session).unavailable().isEmpty())                                                        \
    GTEST_SKIP() << "no X server test: " << (session).unavailable().toStdString()

// An installer keeps the settings on another disk, Save.KP42 a symbolic link to
// them: a change reaches the file the link leads to, and the link stays.
TEST_F(ProcessFault, SettingsFileIsASymbolicLink) {
    const XSession x;
    SKIP_WITHOUT_X(x);
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.6")));
    ASSERT_TRUE(QDir(settings).mkdir(QStringLiteral("other disk")));
    const QString target = filePath(QStringLiteral("other disk/Save.KP42"));
    const QString link = filePath(QStringLiteral("Save.KP42"));
    ASSERT_TRUE(QFile::rename(link, target));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_NO_FATAL_FAILURE(start({x.display(), {}, {}}));
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();

    ASSERT_TRUE(appendToFirstRoomName(x, QStringLiteral("x")));
    ASSERT_TRUE(log->waitForLine(QStringLiteral("settings saved to"), 5000)) << log->dump();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testing_params::roomNameIn(target, 1), QStringLiteral("101x"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
    expectFramesOnTimeAndACleanStop();
}

// A change followed at once by a stop request (a shutdown a moment after an
// edit): the change is in the file when the program has ended.
TEST_F(ProcessFault, ChangeFollowedAtOnceByAStop) {
    const XSession x;
    SKIP_WITHOUT_X(x);
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.7")));
    ASSERT_NO_FATAL_FAILURE(start({x.display(), {}, {}}));
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();

    ASSERT_TRUE(appendToFirstRoomName(x, QStringLiteral("x")));
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    ASSERT_TRUE(program->waitForFinished(15000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(testing_params::roomNameIn(filePath(QStringLiteral("Save.KP42")), 1),
              QStringLiteral("101x"))
        << log->dump();
    EXPECT_EQ(log->linesWith(QStringLiteral("settings saved to")).size(), 1) << log->dump();
    EXPECT_LE(worstGap(framesIn(line->lines())), kAnsweredGapMs);
}

// A small file system of its own (a tmpfs, mounted by root; skipped otherwise).
class SmallFileSystem {
  public:
    SmallFileSystem() {
        if (::geteuid() != 0) {
            why = QStringLiteral("mounting a small file system needs root");
            return;
        }
        const QByteArray path = QFile::encodeName(dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=512k,mode=0755") != 0) {
            why = QStringLiteral("tmpfs cannot be mounted: ") +
                  QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted = true;
    }
    ~SmallFileSystem() {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }

    QString unavailable() const { return why; }
    QString path() const { return dir.path(); }

    // Takes every free byte with one file.
    bool fill() {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, '\0');
        while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    bool makeRoom() { return QFile::remove(fillerPath()); }
    // Fills the last page of the file at `path` too (with line ends, so that its
    // lines stay whole): its next write then needs a page that is not there.
    static bool fillLastPageOf(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return false;
        while (::write(fd, "\n", 1) == 1) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

  private:
    QString fillerPath() const { return dir.filePath(QStringLiteral("filler")); }

    QTemporaryDir dir;
    QString why;
    bool mounted = false;
};

// The settings folder fills up while a change waits to be saved, then has room
// again: the save fails, logged once, and is written within two seconds of the
// room coming back, which is logged once. The log file in that folder goes off with
// one line on standard error, and is on again, with one line, on the first line
// logged at least three seconds after its last try; it holds whole lines only.
TEST_F(ProcessFault, FullFolderThenSpaceBack) {
    const XSession x;
    SKIP_WITHOUT_X(x);
    SmallFileSystem disk;
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    ASSERT_NO_FATAL_FAILURE(prepare(QStringLiteral("127.0.17.8"), 2, disk.path()));
    // Standard error keeps every line while the log file cannot be written.
    const QString errorPath = setup->folder.filePath(QStringLiteral("stderr.txt"));
    const int errorFile = ::open(QFile::encodeName(errorPath).constData(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(errorFile, 0);
    ASSERT_NO_FATAL_FAILURE(
        start({x.display(), {}, [errorFile] { ::dup2(errorFile, STDERR_FILENO); }}));
    ::close(errorFile);
    const auto standardError = [&](const QString& text) {
        QFile file(errorPath);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n').filter(text)
                   : QStringList();
    };
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();

    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(SmallFileSystem::fillLastPageOf(filePath(QStringLiteral("roombridge.log"))));
    ASSERT_TRUE(appendToFirstRoomName(x, QStringLiteral("x")));
    ASSERT_TRUE(XSession::waitFor(
        [&] { return !standardError(QStringLiteral("settings cannot be saved")).isEmpty(); },
        5000));
    watchFrames(2000); // retries meanwhile
    const qint64 roomBackAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(disk.makeRoom());
    ASSERT_TRUE(XSession::waitFor(
        [&] { return !standardError(QStringLiteral("settings saved to")).isEmpty(); }, 5000));
    const QString saved = standardError(QStringLiteral("settings saved to")).first();
    std::printf("saved %lld ms after the room came back\n",
                static_cast<long long>(stampOf(saved) - roomBackAt));
    EXPECT_LE(stampOf(saved) - roomBackAt, 2000);
    EXPECT_EQ(testing_params::roomNameIn(filePath(QStringLiteral("Save.KP42")), 1),
              QStringLiteral("101x"));
    // One line when the trouble starts, one when it is over.
    const QStringList trouble = standardError(QStringLiteral("settings cannot be saved"));
    ASSERT_EQ(trouble.size(), 2) << standardError(QString()).join(u'\n').toStdString();
    EXPECT_TRUE(trouble[0].contains(QStringLiteral("warning roombridge.settings: settings cannot "
                                                   "be saved to")));
    EXPECT_TRUE(trouble[0].contains(QStringLiteral("(No space left on device)")));
    EXPECT_TRUE(trouble[1].contains(QStringLiteral("info roombridge.settings: over after")));

    QThread::msleep(4000); // past the log file's next try, whatever was logged last
    replaceFile(setup->roomsFile, "101 5\n102 5\n");
    ASSERT_TRUE(log->waitForLine(QStringLiteral("room 2 \"102\": state 2 -> 5"), 10000))
        << standardError(QString()).join(u'\n').toStdString();
    const QStringList logFile = standardError(QStringLiteral("roombridge.log: the log file"));
    ASSERT_EQ(logFile.size(), 2) << standardError(QString()).join(u'\n').toStdString();
    EXPECT_TRUE(logFile[0].contains(QStringLiteral("cannot be written (No space left on device)")));
    EXPECT_TRUE(logFile[1].contains(QStringLiteral("the log file is written again after")));
    const QStringList written = log->lines();
    EXPECT_EQ(written.filter(logFile[1]).size(), 1) << log->dump();
    for (const QString& line : written) {
        if (line.isEmpty()) // the test's own filling
            continue;
        const QDateTime stamp =
            QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        EXPECT_TRUE(stamp.isValid()) << line.toStdString();
    }
    expectFramesOnTimeAndACleanStop();
}

} // namespace
