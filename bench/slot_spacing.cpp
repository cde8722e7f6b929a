// Prints the measured spacing of the 1000 ms slot of the real scheduler loop
// (median and worst), run in this process offscreen.
//   bench_slot_spacing [runs]     (default 30 runs)

#include "core/main_loop.h"
#include "platform/clock.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;

    std::vector<std::uint32_t> starts;
    M_00_main::setLoopObserverForTest([&](int slot) {
        if (slot == 6)
            starts.push_back(platform::timeGetTime());
    });
    M_00_main::runLoopUntil([&] { return starts.size() > static_cast<std::size_t>(runs); });

    std::vector<std::uint32_t> spacing;
    for (std::size_t i = 1; i < starts.size(); ++i)
        spacing.push_back(platform::elapsedMs(starts[i], starts[i - 1]));
    std::sort(spacing.begin(), spacing.end());
    std::printf("1000 ms slot over %zu runs: median %u ms, best %u ms, worst %u ms\n",
                spacing.size(), spacing[spacing.size() / 2], spacing.front(), spacing.back());
    return 0;
}
