// Runs the real executable in a temporary program folder.

#include "support/program_folder_fixture.h"

#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(Lifecycle, SecondStartInTheSameFolderEndsAtOnceAndTheFirstKeepsRunning) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    auto first = folder.start();
    ASSERT_TRUE(folder.waitForInstanceLock(20000));

    auto second = folder.start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    EXPECT_FALSE(first->waitForFinished(1000));
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(5000);
}

TEST(Lifecycle, TerminationSignalsEndTheProgramCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        ProgramFolder folder;
        ASSERT_TRUE(folder.ready());
        auto program = folder.start();
        ASSERT_TRUE(folder.waitForInstanceLock(20000));
        QElapsedTimer timer;
        timer.start();
        ::kill(static_cast<pid_t>(program->processId()), signal);
        ASSERT_TRUE(program->waitForFinished(10000));
        std::printf("signal %d: program ended %lld ms after it\n", signal,
                    static_cast<long long>(timer.elapsed()));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }
}

} // namespace
