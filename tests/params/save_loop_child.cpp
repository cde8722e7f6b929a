// Saves two complete sets of settings in turn, for ever, into the parameter file
// of the folder given as the only argument. The crash test kills it at random
// moments. Says "saving" on its output once the loop begins.

#include "params/parameter_file.h"
#include "params/stored_values.h"
#include "platform/program_folder.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const auto folderSeam = platform::programFolderForTest(QString::fromLocal8Bit(argv[1]));
    const testing_params::StoredValues settings[2] = {testing_params::sampleSettings(0),
                                                      testing_params::sampleSettings(1)};
    std::puts("saving");
    std::fflush(stdout);
    for (int next = 1;; next = 1 - next) {
        testing_params::setCurrentValues(settings[next]);
        if (!M_参数保存::Fun_参数保存())
            return 1;
    }
}
