#include "core/main_loop.h"

#include "platform/app_state.h"
#include "platform/clock.h"
#include "platform/process_end.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using M_00_main::Fun_主循环;
constexpr int kClose = M_00_main::kCloseConnectionEvent;

// Drives the loop with a clock the test sets; records what each pass ran.
class SchedulerLoop : public ::testing::Test {
  protected:
    std::uint32_t fakeNow = 5'000'000;
    bool clockAdvancesOnRead = false;
    std::vector<int> events;
    int endCalls = 0;

    const platform::TestSeam clockSeam =
        platform::clockSourceForTest([this] { return clockAdvancesOnRead ? fakeNow++ : fakeNow; });
    const platform::TestSeam observerSeam =
        M_00_main::loopObserverForTest([this](int e) { events.push_back(e); });
    const platform::TestSeam endSeam = platform::endProcessHookForTest([this](int) { ++endCalls; });

    void SetUp() override { M_00_main::resetLoopForTest(); }
    void TearDown() override { M_00_main::resetLoopForTest(); }
    std::vector<int> pass() {
        events.clear();
        Fun_主循环({});
        return events;
    }
    static std::vector<int> slots(std::initializer_list<int> s) { return s; }
};

TEST_F(SchedulerLoop, FirstPassRunsAllSlotsInTableOrder) {
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pass(), slots({}));
}

TEST_F(SchedulerLoop, SlotsRunWhenTheirPeriodHasPassed) {
    pass();
    fakeNow += 1;
    EXPECT_EQ(pass(), slots({}));
    fakeNow += 1;
    EXPECT_EQ(pass(), slots({0}));
    fakeNow += 8; // 10 ms after the first pass
    EXPECT_EQ(pass(), slots({0, 1}));
    fakeNow += 989; // 999 ms after the first pass
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5}));
    fakeNow += 1;
    EXPECT_EQ(pass(), slots({6}));
}

TEST_F(SchedulerLoop, EachSlotRunsExactlyWhenItsPeriodHasPassed) {
    const std::pair<int, std::uint32_t> periods[] = {{0, 2},   {1, 10},  {2, 50},  {3, 100},
                                                     {4, 250}, {5, 500}, {6, 1000}};
    for (const auto& [slot, period] : periods) {
        M_00_main::resetLoopForTest();
        const std::uint32_t first = fakeNow;
        pass();
        fakeNow = first + period - 1;
        const auto early = pass();
        EXPECT_EQ(std::count(early.begin(), early.end(), slot), 0) << "slot " << slot;
        fakeNow = first + period;
        const auto due = pass();
        EXPECT_EQ(std::count(due.begin(), due.end(), slot), 1) << "slot " << slot;
    }
}

TEST_F(SchedulerLoop, SlotsAreTimedFromTheClockReadAtTheStartOfThePass) {
    // The clock moves on with every read, so a slot timed from a later read would
    // not be due again exactly one period after the pass began.
    clockAdvancesOnRead = true;
    const std::uint32_t first = fakeNow;
    pass();
    fakeNow = first + 1000;
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(SchedulerLoop, LateSlotsAreNotCaughtUpAndTheScheduleDrifts) {
    pass();
    fakeNow += 3500;
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5, 6}));
    fakeNow += 999;
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5}));
    fakeNow += 1;
    EXPECT_EQ(pass(), slots({6}));
}

TEST_F(SchedulerLoop, ElapsedTimesStayRightAcrossTwoToThe31And32) {
    for (std::uint32_t start : {0x80000000u - 400u, 0xFFFFFFFFu - 400u}) {
        M_00_main::resetLoopForTest();
        fakeNow = start;
        pass();
        fakeNow = start + 999; // past the crossing, one short of the period
        EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5})) << std::hex << start;
        fakeNow = start + 1000;
        EXPECT_EQ(pass(), slots({6})) << std::hex << start;
    }
}

TEST_F(SchedulerLoop, NextWakeFollowsTheSlotsThatWantIt) {
    pass();
    // No window and no save pending: only the 1000 ms slot wakes the loop.
    EXPECT_EQ(M_00_main::msUntilNextWake(fakeNow, {}), 1000u);
    EXPECT_EQ(M_00_main::msUntilNextWake(fakeNow + 999, {}), 1u);
    EXPECT_EQ(M_00_main::msUntilNextWake(fakeNow + 1000, {}), 0u);
    EXPECT_EQ(M_00_main::msUntilNextWake(fakeNow + 5000, {}), 0u);
}

TEST_F(SchedulerLoop, ExitRequestClosesOnceStopsSlotsAndEndsInThe50thStoppingPass) {
    pass();
    clockAdvancesOnRead = true; // the 1 ms wait of each stopping pass needs a moving clock
    M_00_main::appValues().ExitFlag = true;
    fakeNow += 1000;
    // The pass that first sees the request still runs its due slots, then closes.
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5, 6, kClose}));
    EXPECT_EQ(M_00_main::loopState().ExitPasses, 2);
    for (int stoppingPass = 2; stoppingPass <= 49; ++stoppingPass) {
        fakeNow += 1000;
        const std::uint32_t passStart = fakeNow;
        if (stoppingPass == 10)
            M_00_main::appValues().ExitFlag = true; // a second request changes nothing
        EXPECT_EQ(pass(), slots({})) << stoppingPass;
        // With the clock 1 ms further at each read: the pass's start, then a wait
        // of more than 1 ms (its own start and two more reads).
        EXPECT_EQ(fakeNow - passStart, 4u) << stoppingPass;
        EXPECT_EQ(M_00_main::loopState().ExitPasses, stoppingPass + 1);
        EXPECT_EQ(endCalls, 0);
    }
    EXPECT_EQ(pass(), slots({}));
    EXPECT_EQ(endCalls, 1);
}

TEST_F(SchedulerLoop, ExitRaisedInsideASlotLetsTheRestOfThePassRun) {
    pass();
    const auto exitInSlot3 = M_00_main::loopObserverForTest([this](int e) {
        events.push_back(e);
        if (e == 3)
            M_00_main::appValues().ExitFlag = true;
    });
    clockAdvancesOnRead = true;
    fakeNow += 1000;
    EXPECT_EQ(pass(), slots({0, 1, 2, 3, 4, 5, 6, kClose}));
    EXPECT_EQ(pass(), slots({}));
}

} // namespace
