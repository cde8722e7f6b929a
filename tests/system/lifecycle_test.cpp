// Runs the real executable in a temporary program folder.

#include "support/program_folder_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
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

// Whether the process catches SIGTERM (its own handler, not the default action).
bool catchesStopSignal(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

// A stop request is honoured at every moment of start-up from the moment the
// program catches the signal (before that the system's default ends it): the
// program ends with status 0 whenever the signal comes, while the toolkit starts,
// while the windows are made, during the wait before the loop.
TEST(Lifecycle, AStopSignalAtAnyMomentOfStartUpEndsTheProgramCleanly) {
    for (int delayMs : {0, 20, 50, 100, 200, 400}) {
        ProgramFolder folder;
        ASSERT_TRUE(folder.ready());
        auto program = folder.start();
        const qint64 pid = program->processId();
        QElapsedTimer timer;
        timer.start();
        while (!catchesStopSignal(pid) && timer.elapsed() < 10000)
            QThread::usleep(200);
        QThread::msleep(static_cast<unsigned long>(delayMs));
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(10000)) << "signal " << delayMs << " ms in";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << delayMs << " ms in";
        EXPECT_EQ(program->exitCode(), 0) << delayMs << " ms in";
    }
}

} // namespace
