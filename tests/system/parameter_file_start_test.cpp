// The real program reads its parameter file at start and leaves it as it is; a
// damaged file's box waits for the operator only where someone can see it.

#include "event_log_support.h"
#include "support/notify_socket.h"
#include "support/program_folder_fixture.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts the program, stops it the orderly way and tells how it ended.
std::string runOnce(const ProgramFolder& folder) {
    auto program = folder.start();
    if (!folder.waitForInstanceLock(20000))
        return "never took its lock";
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    if (!program->waitForFinished(10000)) {
        program->kill();
        program->waitForFinished(5000);
        return "did not end within 10 s of SIGTERM";
    }
    if (program->exitStatus() != QProcess::NormalExit)
        return "ended by signal " + std::to_string(program->exitCode());
    return "ended with status " + std::to_string(program->exitCode());
}

constexpr const char* kClean = "ended with status 0";

TEST(ParameterFileAtStart, AFirstStartCreatesNoFileAndShowsNothing) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    EXPECT_EQ(runOnce(folder), kClean);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Save.KP42"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Save.KP42.tmp"))));
}

TEST(ParameterFileAtStart, AnExistingFileIsReadAndLeftUnchanged) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    // 12 rooms, COM3, every text empty.
    QByteArray bytes(702, '\0');
    bytes.replace(0, 12, QByteArray("\x19\x12\x04\x00\x00\x00\x00\x64\x00\x00\x02\x81", 12));
    bytes.replace(100, 4, QByteArray("\xA0\x00\x0C\x03", 4));
    bytes[641] = '\xA0';
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    EXPECT_EQ(runOnce(folder), kClean);
    EXPECT_EQ(contentOf(path), bytes);
}

// A file whose signature is wrong.
const QByteArray kDamaged("\x18\x12\x04\x00", 4);

TEST(ParameterFileAtStart, AStopRequestClosesTheFileErrorBox) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    replaceFile(path, kDamaged);

    // Offscreen, but with the box waiting for a click as on a screen.
    qputenv("ROOMBRIDGE_WINDOWS_SEEN", "1");
    const std::string ended = runOnce(folder);
    qunsetenv("ROOMBRIDGE_WINDOWS_SEEN");
    EXPECT_EQ(ended, kClean) << "a stop request must close the message box";
    EXPECT_EQ(contentOf(path), kDamaged);
}

// As a service runs it, nobody can see the box: it waits for no click, its words
// go to the log and the scheduler loop starts (the service manager hears that it
// is ready).
TEST(ParameterFileAtStart, NobodyLooksTheFileErrorBoxIsLoggedAndTheLoopStarts) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    replaceFile(path, kDamaged);
    NotifySocket manager(folder.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(manager.ready());

    qputenv("NOTIFY_SOCKET", QFile::encodeName(folder.filePath(QStringLiteral("notify"))));
    auto program = folder.start();
    qunsetenv("NOTIFY_SOCKET");
    const auto ready = manager.waitFor("READY=1", 15000);
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    program->waitForFinished(10000);

    EXPECT_TRUE(ready) << manager.dump();
    const EventLogReader log(folder.path());
    const QStringList box = log.linesWith(QStringLiteral("文件错误！"));
    ASSERT_EQ(box.size(), 1) << log.dump();
    EXPECT_TRUE(box[0].contains(QStringLiteral(" warning roombridge.windows: "))) << log.dump();
    EXPECT_TRUE(box[0].contains(QStringLiteral("R-7300 澄川收银对接A14"))) << log.dump();
    EXPECT_EQ(contentOf(path), kDamaged);
}

} // namespace
