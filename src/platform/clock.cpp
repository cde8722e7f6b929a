/*
 * Serves the program's millisecond clock from CLOCK_MONOTONIC, unless a test source replaces it or
 * a test offset shifts it.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {
namespace {
std::uint32_t clockOffset = 0;
std::function<std::uint32_t()> clockSource;

std::uint32_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps only the low 32 bits, so the count wraps after 2^32 ms.
    return static_cast<std::uint32_t>(ms);
}
} // namespace

std::uint32_t timeGetTime() {
    if (clockSource)
        return clockSource();
    // Unsigned addition wraps, so an offset moves the clock near its wrap.
    return monotonicMs() + clockOffset;
}

TestSeam clockOffsetForTest(std::uint32_t offset) {
    return replaceForTest(clockOffset, offset);
}

TestSeam clockSourceForTest(std::function<std::uint32_t()> source) {
    return replaceForTest(clockSource, std::move(source));
}

} // namespace platform
