// The process and its files in states an installer or a launcher leaves behind,
// with the real executable in a temporary program folder, the cashier simulator on
// a loopback address of the test's own and the controller simulator behind COM4:
// standard streams closed or gone, settings files that are not regular files, a
// change made just before a stop. Each test is a ctest entry of its own in the
// fault family (see CMakeLists.txt). In each, the frames go on at one a second and
// the program stops the orderly way (status 0) when asked.

#include "event_log_support.h"
#include "platform/file_head.h"
#include "support/cashier_sim_process.h"
#include "support/line_and_process_figures.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One frame a second while the controller answers.
constexpr int kAnsweredGapMs = 1350;
constexpr int kStartMs = 20000;

class ProcessFault : public ::testing::Test {
  protected:
    // Room 101 in state 2 (scene 4), room 102 in `room102State`; the cashier on
    // `cashierAddress`, the controller simulator behind COM4.
    void prepare(const QString& cashierAddress, int room102State = 2) {
        setup = std::make_unique<TwoRoomFolder>(
            cashierAddress, QStringLiteral("101 2\n102 %1\n").arg(room102State).toUtf8());
        ASSERT_TRUE(setup->folder.ready());
        log = std::make_unique<EventLogReader>(setup->folder.path());
        cashier = std::make_unique<CashierSim>(setup->cashierArguments);
        ASSERT_TRUE(cashier->ready());
        line = std::make_unique<ControllerSim>(QStringList{
            QStringLiteral("--link"), filePath(QStringLiteral("COM%1").arg(kLogTestComPort))});
        ASSERT_TRUE(line->ready());
    }

    QString filePath(const QString& name) const { return setup->folder.filePath(name); }

    void start(std::function<void()> inChild = {}) {
        program = setup->folder.start({}, std::move(inChild));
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

    std::unique_ptr<TwoRoomFolder> setup;
    std::unique_ptr<EventLogReader> log;
    std::unique_ptr<CashierSim> cashier;
    std::unique_ptr<ControllerSim> line;
    std::unique_ptr<QProcess> program;
};

// A terminal closed under the program, or `roombridge 2>&1 | head`: the reader
// of standard error goes away while room changes are still to be logged.
TEST_F(ProcessFault, StandardErrorReaderGone) {
    prepare(QStringLiteral("127.0.17.1"));
    int errorPipe[2];
    ASSERT_EQ(::pipe2(errorPipe, O_CLOEXEC), 0);
    const int writeEnd = errorPipe[1];
    start([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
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
    prepare(QStringLiteral("127.0.17.2"));
    start([] {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    });
    ASSERT_TRUE(waitForCommandTo(102)) << log->dump();
    watchFrames(3000);
    EXPECT_TRUE(log->linesWith(QStringLiteral("stopping")).isEmpty()) << log->dump();
    expectFramesOnTimeAndACleanStop();
}

// system.ini is a FIFO that nobody writes: it is not opened, the start goes on
// without state names, and says so once.
TEST_F(ProcessFault, StateNamesFileIsAFifo) {
    prepare(QStringLiteral("127.0.17.3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(filePath(QStringLiteral("system.ini"))).constData(), 0644),
              0);
    start();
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
    prepare(QStringLiteral("127.0.17.4"));
    replaceFile(filePath(QStringLiteral("system.ini")),
                "房态01=空闲\r\n房态03=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\n");
    QElapsedTimer sinceStart;
    sinceStart.start();
    start();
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
    prepare(QStringLiteral("127.0.17.5"));
    const QString settings = filePath(QStringLiteral("Save.KP42"));
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a folder", [&] { return QDir().mkdir(settings); }},
        {"a FIFO (named pipe)",
         [&] { return ::mkfifo(QFile::encodeName(settings).constData(), 0644) == 0; }},
    };
    for (const auto& [kind, make] : cases) {
        QDir(settings).removeRecursively();
        QFile::remove(settings);
        QFile::remove(filePath(QStringLiteral("roombridge.log")));
        ASSERT_TRUE(make()) << kind;
        start();
        ASSERT_TRUE(log->waitForLine(QStringLiteral("settings file %1 cannot be read (it is %2, "
                                                    "not a file); defaults used, and it is not "
                                                    "replaced")
                                         .arg(settings, QLatin1String(kind)),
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
        EXPECT_EQ(platform::fileKindOf(settings), expected) << kind;
    }
}

} // namespace
