// A save killed at any moment leaves the old or the new complete parameter file
// (the trials: save_crash_trials.h; bench/save_crash.cpp runs more of them).

#include "params/save_crash_trials.h"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(SaveCrash, AKilledSaveLeavesTheOldOrTheNewCompleteFile) {
    const auto figures = testing_params::runSaveCrashTrials(QStringLiteral(SAVE_LOOP_CHILD), 300,
                                                            40000, std::random_device{}());
    std::printf("crash test (seed %u): %d trials, %d losses; the file changed in %d, "
                "%d kills left a temporary file behind\n",
                figures.seed, figures.trials, figures.losses, figures.changed,
                figures.leftTemporary);
    ASSERT_TRUE(figures.childStarted) << "the child did not start";
    EXPECT_EQ(figures.losses, 0);
    EXPECT_GE(figures.trials, 100);
    EXPECT_GT(figures.changed, 0) << "no kill came after a completed save";
}

} // namespace
