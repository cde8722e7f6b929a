#pragma once
// The scheduler loop driven by a clock the test sets, with a temporary program
// folder, for tests of what the slots do.

#include "core/main_loop.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

#include <QTemporaryDir>
#include <cstdint>

class LoopOnTestClock {
  public:
    explicit LoopOnTestClock(std::uint32_t startMs)
        : start(startMs), now(startMs),
          clockSeam(platform::clockSourceForTest([this] { return advancesOnRead ? now++ : now; })),
          folderSeam(platform::programFolderForTest(folder.path())) {
        M_00_main::resetLoopForTest();
    }
    ~LoopOnTestClock() { M_00_main::resetLoopForTest(); }
    LoopOnTestClock(const LoopOnTestClock&) = delete;
    LoopOnTestClock& operator=(const LoopOnTestClock&) = delete;

    // One pass of the loop, `ms` after the start.
    void passAt(std::uint32_t ms) {
        now = start + ms;
        M_00_main::Fun_主循环(program);
    }

    // What the passes work on; a test puts in the parts it looks at.
    M_00_main::Program program;
    QTemporaryDir folder;
    const std::uint32_t start;
    std::uint32_t now;
    // The stopping passes wait 1 ms each, which needs a clock that moves by itself.
    bool advancesOnRead = false;

  private:
    const platform::TestSeam clockSeam;
    const platform::TestSeam folderSeam;
};
