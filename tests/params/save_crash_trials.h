#pragma once
// Trials of a save killed at a random moment: a child process saves two complete
// sets of settings in turn; it is killed with SIGKILL at random moments, and after
// each kill the parameter file must load as one of the two sets exactly. Used by
// the crash test and by the crash-save benchmark.

#include <QString>
#include <cstdint>

namespace testing_params {

struct SaveCrashFigures {
    unsigned seed = 0;
    int trials = 0;
    int losses = 0;        // kills after which the file did not load as either set
    int changed = 0;       // kills that came after a completed save
    int leftTemporary = 0; // kills that left the temporary file of a save behind
    bool childStarted = true;
};

// Runs up to `trials` trials (fewer when `budgetMs` runs out) of `saveLoopChild`
// in a temporary program folder. The program folder, the message box recorder
// and the shared values are the run's own while it lasts.
SaveCrashFigures runSaveCrashTrials(const QString& saveLoopChild, int trials, qint64 budgetMs,
                                    unsigned seed);

} // namespace testing_params
