#pragma once
// The start routine and the scheduler loop.

#include "core/program.h"
#include "platform/test_seam.h"

#include <array>
#include <cstdint>
#include <functional>

namespace M_00_main {

// Starts the program and runs the scheduler loop for ever, sleeping in the event
// loop between passes while nothing is due. Returns only when an
// earlier instance runs in the same program folder (status 0).
int Main();

// Creates what the run works on, to live for the whole run: the serial link's
// exchange object, the cashier exchange and its hidden "TCP/IP" window, and the
// main window, which loads now.
// The main window is shown only when someone sees it (platform::windowsSeen): a
// window never shown is never painted, and painting was most of an idle
// service's work.
Program createProgram();

// One pass of the scheduler loop over `program`.
void Fun_主循环(const Program& program);

struct LoopState {
    bool LoopStopped = false;
    std::int32_t ExitPasses = 0;
    std::uint32_t NowMs = 0;
    std::array<std::uint32_t, 7> LastRunMs{};
};

LoopState& loopState();

// Milliseconds until the next slot that wants the loop awake is due (0 when one is
// due now); an idle loop waits this long for events between passes.
std::uint32_t msUntilNextWake(std::uint32_t now, const Program& program);

// Test seams: the loop reports each slot it runs (0 to 6) and the one call that
// closes the HTTP connection (-1).
inline constexpr int kCloseConnectionEvent = -1;
platform::TestSeam loopObserverForTest(std::function<void(int)> observer);
void resetLoopForTest();

} // namespace M_00_main
