#pragma once
// The program's millisecond clock: a 32-bit count that wraps after about 49.7 days.
// Elapsed times are always unsigned 32-bit differences, so they stay right across
// the 2^31 and 2^32 crossings.

#include "platform/test_seam.h"
#include <cstdint>

#include <functional>

namespace platform {

// Milliseconds of the monotonic clock, truncated to 32 bits, plus the test offset.
std::uint32_t timeGetTime();

// Elapsed milliseconds from `since` to `now`, correct across the wrap.
inline std::uint32_t elapsedMs(std::uint32_t now, std::uint32_t since) {
    return now - since;
}

// Kept so that callers can ask for 1 ms resolution as they would elsewhere;
// Linux timers are already fine-grained, so there is nothing to do.
inline void timeBeginPeriod(unsigned /*ms*/) {}

// Test seams. An offset moves the real clock (e.g. to just before 2^32);
// a source replaces it entirely. Both last as long as the returned seam.
TestSeam clockOffsetForTest(std::uint32_t offset);
TestSeam clockSourceForTest(std::function<std::uint32_t()> source);

} // namespace platform
