/*
 * Answers the command line before the window system starts. With no argument it returns nothing,
 * so the program goes on to start. With exactly one `--help`, `-h` or `--version` it prints its
 * answer and returns 0. Any other command line gets one error line on stderr and status 2.
 */
#include "command_line.h"

#include "platform/program_folder.h"

#include <cstdio>
#include <cstring>

namespace {

// Exit status for every refused command line, kept apart from the 1 that `main` returns for
// start-up failures.
constexpr int kUsageError = 2;

const char* const kHelp =
    "usage: roombridge [--help | --version]\n"
    "\n"
    "Bridge between the venue's cashier server and the room controllers: asks the\n"
    "cashier server for the room states and sends each state's scene command on the\n"
    "serial line, once a second. Without options it starts with its main window.\n"
    "\n"
    "  -h, --help     show this text and end\n"
    "  --version      show the version and end\n"
    "\n"
    "Settings (Save.KP42, system.ini, the COM<n> links, the lock file) live in:\n"
    "  $ROOMBRIDGE_HOME when it is set (the service sets /var/lib/roombridge);\n"
    "  else, for an installed program (<prefix>/bin beside <prefix>/share/roombridge),\n"
    "  $XDG_DATA_HOME/roombridge, by default ~/.local/share/roombridge;\n"
    "  else the folder of the executable.\n"
    "\n"
    "Without a display, start it with QT_QPA_PLATFORM=offscreen.\n"
    "SIGTERM or SIGINT stops it the orderly way, like closing the main window.\n";

bool isHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersion(const char* argument) {
    return std::strcmp(argument, "--version") == 0;
}

} // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    const char* const first = argv[1];
    // Picks which argument the error line names. `--help extra` names `extra`, and `--foo` names
    // `--foo`. When the first argument is known, reaching the error means `argc` is at least 3, so
    // `argv[2]` exists.
    const bool firstKnown = isHelp(first) || isVersion(first);
    if (argc == 2 && isHelp(first)) {
        std::fputs(kHelp, stdout);
        // Shows the folder this start actually resolves, so the reader sees which of the listed
        // choices applies.
        std::printf("\nSettings folder of this start: %s\n", qPrintable(platform::programFolder()));
        return 0;
    }
    if (argc == 2 && isVersion(first)) {
        std::printf("roombridge %s\n", ROOMBRIDGE_VERSION);
        return 0;
    }
    // One question at a time: a second argument is as unexpected as an unknown one.
    std::fprintf(stderr, "roombridge: unexpected argument '%s' (see roombridge --help)\n",
                 firstKnown ? argv[2] : first);
    return kUsageError;
}
