#include "rooms/link_lamp.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdint>

bool LinkLampSteps::step(int& countdown, std::uint32_t nowMs) {
    // A count other than the one the last step left was set since (a reply or an
    // answer was seen): its steps are counted from now.
    if (countdown != countLeft) {
        countStartMs = nowMs;
        stepsTaken = 0;
    }
    const std::uint32_t stepsOwed = platform::elapsedMs(nowMs, countStartMs) / kStepMs + 1;
    const std::uint32_t steps =
        std::max<std::uint32_t>(1, stepsOwed - std::min(stepsOwed, stepsTaken));
    for (std::uint32_t n = 0; n < steps; ++n) {
        ++stepsTaken;
        lit = countdown > 0;
        // Steps past the one that finds the count at 0 would change nothing.
        if (!lit)
            break;
        --countdown;
    }
    countLeft = countdown;
    lastStepMs = nowMs;
    return lit;
}

std::uint32_t LinkLampSteps::periodsUntilChange(int countdown) const {
    if (countdown != countLeft || (countdown > 0 && !lit))
        return 1;
    if (!lit)
        return 0;
    // The step that finds the count at 0 darkens the lamp. Every pass of the slot
    // takes at least one step, so it comes at the latest countdown + 1 periods from
    // the last step, sooner when the clock has run ahead of the steps taken.
    const auto stepsLeft = static_cast<std::uint32_t>(countdown) + 1;
    const std::int64_t darkStepDueMs =
        static_cast<std::int64_t>(stepsTaken + stepsLeft - 1) * kStepMs -
        platform::elapsedMs(lastStepMs, countStartMs);
    if (darkStepDueMs <= 0)
        return 1;
    const auto periods = static_cast<std::uint32_t>((darkStepDueMs + kStepMs - 1) / kStepMs);
    return std::min(periods, stepsLeft);
}
