// A save killed at any moment leaves the old or the new complete parameter file.
//
// A child process saves two complete sets of settings in turn; it is killed with
// SIGKILL at random moments, and after each kill the file must load as one of
// the two sets exactly.

#include "params/parameter_file.h"
#include "params/stored_values.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "support/shared_values_guard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace {

using testing_params::currentValues;
using testing_params::sampleSettings;
using testing_params::setCurrentValues;

// At most 300 kills within 40 seconds; the test then requires at least 100 of them.
constexpr int kTrials = 300;
constexpr qint64 kTimeBudgetMs = 40000;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SaveCrash, AKilledSaveLeavesTheOldOrTheNewCompleteFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto folderSeam = platform::programFolderForTest(folder.path());
    QStringList messages;
    const auto recorder =
        platform::messageBoxRecorderForTest([&](const QString& text) { messages << text; });
    SharedValuesGuard sharedValues;
    // Taken after folderSeam is in place, so the path lies inside the temporary folder.
    const QString path = M_参数保存::parameterFilePath();

    setCurrentValues(sampleSettings(0));
    // A complete first save, so that every kill happens over a file that loads.
    ASSERT_TRUE(M_参数保存::Fun_参数保存());

    // A fresh random seed in each run, printed below so that a failing run can be repeated.
    const std::random_device::result_type seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killDelayUs(0, 20000);

    int trials = 0, losses = 0, newer = 0, killedMidWrite = 0;
    QByteArray previous = fileBytes(path);
    QElapsedTimer budget;
    budget.start();
    while (trials < kTrials && budget.elapsed() < kTimeBudgetMs) {
        QProcess child;
        // The macro SAVE_LOOP_CHILD holds the path of the child program. waitForReadyRead returns
        // once the child's "saving" line arrives.
        child.start(QStringLiteral(SAVE_LOOP_CHILD), {folder.path()});
        ASSERT_TRUE(child.waitForReadyRead(10000)) << "the child did not start";
        QThread::usleep(static_cast<unsigned long>(killDelayUs(random)));
        // On Unix QProcess::kill sends SIGKILL, so the child cannot finish a write it has started.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        ++trials;

        // A left-over temporary file is only counted and never fails the test; what matters is the
        // file under the real name.
        if (QFile::exists(path + QStringLiteral(".tmp")))
            ++killedMidWrite;
        const QByteArray now = fileBytes(path);
        newer += now != previous;
        previous = now;

        // The values are cleared before loading, so any section left unread shows up as a mismatch
        // with both sample sets.
        setCurrentValues({});
        M_参数保存::Fun_参数读取();
        const auto loaded = currentValues();
        // A loss is any message shown or a load that matches neither set. Messages are cleared so
        // that one loss is not counted again in later trials.
        if (!messages.isEmpty() || (loaded != sampleSettings(0) && loaded != sampleSettings(1))) {
            ++losses;
            messages.clear();
        }
    }
    std::printf("crash test (seed %u): %d trials, %d losses; the file changed in %d, "
                "%d kills left a temporary file behind\n",
                seed, trials, losses, newer, killedMidWrite);
    EXPECT_EQ(losses, 0);
    EXPECT_GE(trials, 100);
    EXPECT_GT(newer, 0) << "no kill came after a completed save";
}

} // namespace
