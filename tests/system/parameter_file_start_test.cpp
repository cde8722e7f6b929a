// The real program reads its parameter file at start and leaves it as it is.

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

TEST(ParameterFileAtStart, AStopRequestClosesTheFileErrorBox) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x18\x12\x04\x00", 4);
    file.close();

    EXPECT_EQ(runOnce(folder), kClean) << "a stop request must close the message box";
    EXPECT_EQ(contentOf(path), QByteArray("\x18\x12\x04\x00", 4));
}

} // namespace
