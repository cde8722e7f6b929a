// Crash-save benchmark: a child process saves two complete sets of settings in
// turn and is killed with SIGKILL at random moments; after each kill the
// parameter file must load as one of the two sets. Prints trials and losses.
//   bench_save_crash [trials] [seed]      (default 1000 trials, a random seed)

#include "params/save_crash_trials.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                   : std::random_device{}();
    QElapsedTimer timer;
    timer.start();
    const auto figures = testing_params::runSaveCrashTrials(QStringLiteral(SAVE_LOOP_CHILD), trials,
                                                            24LL * 3600 * 1000, seed);
    if (!figures.childStarted) {
        std::fprintf(stderr, "the saving child did not start\n");
        return 1;
    }
    std::printf("crash-save (seed %u): %d trials, %d losses in %.0f s; the file changed in %d, "
                "%d kills left a temporary file behind\n",
                figures.seed, figures.trials, figures.losses, timer.elapsed() / 1000.0,
                figures.changed, figures.leftTemporary);
    return figures.losses == 0 ? 0 : 1;
}
