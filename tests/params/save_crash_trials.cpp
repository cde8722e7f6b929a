/*
 * Runs the same kill trials as the crash test but returns counts in a SaveCrashFigures instead of
 * asserting, with the seed chosen by the caller so a run can be repeated. Each trial starts the
 * child, waits for its first output, kills it 0 to 20 ms later, and then counts a left-over
 * temporary file, a changed file, and a loss when the reload shows a message or matches neither
 * sample set. The folder seam, the message recorder and the shared values guard are set up before
 * the first save and last until the function returns.
 */
#include "params/save_crash_trials.h"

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
#include <random>

namespace testing_params {
namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SaveCrashFigures runSaveCrashTrials(const QString& saveLoopChild, int trials, qint64 budgetMs,
                                    unsigned seed) {
    SaveCrashFigures figures;
    figures.seed = seed;
    QTemporaryDir folder;
    const auto folderSeam = platform::programFolderForTest(folder.path());
    QStringList messages;
    const auto recorder =
        platform::messageBoxRecorderForTest([&](const QString& text) { messages << text; });
    SharedValuesGuard sharedValues;
    const QString path = M_参数保存::parameterFilePath();

    setCurrentValues(sampleSettings(0));
    M_参数保存::Fun_参数保存();

    std::mt19937 random(seed);
    // A save of the largest file takes a few milliseconds; kills up to 20 ms after
    // the child said it saves land at every point of the first few saves.
    std::uniform_int_distribution<int> killDelayUs(0, 20000);
    QByteArray previous = fileBytes(path);
    QElapsedTimer budget;
    budget.start();
    // Stops at whichever comes first, the trial count or the time budget, so a result with fewer
    // trials than asked means the budget ran out.
    while (figures.trials < trials && budget.elapsed() < budgetMs) {
        QProcess child;
        child.start(saveLoopChild, {folder.path()});
        // A child that sends no output within 10 s ends the run, with childStarted false and only
        // the trials counted so far.
        if (!child.waitForReadyRead(10000)) {
            figures.childStarted = false;
            break;
        }
        QThread::usleep(static_cast<unsigned long>(killDelayUs(random)));
        child.kill();
        child.waitForFinished(10000);
        // The trial is counted whatever waitForFinished returned.
        ++figures.trials;

        if (QFile::exists(path + QStringLiteral(".tmp")))
            ++figures.leftTemporary;
        const QByteArray now = fileBytes(path);
        figures.changed += now != previous;
        previous = now;

        // The values are emptied before the load, so a section the reader skipped would not match
        // either sample set.
        setCurrentValues({});
        M_参数保存::Fun_参数读取();
        const auto loaded = currentValues();
        if (!messages.isEmpty() || (loaded != sampleSettings(0) && loaded != sampleSettings(1))) {
            ++figures.losses;
            messages.clear();
        }
    }
    return figures;
}

} // namespace testing_params
