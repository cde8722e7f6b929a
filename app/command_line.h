#pragma once
// The few questions the executable answers on its command line, before any window
// system is touched.

#include <optional>

// Answers --help and --version, and refuses anything else with one line and status
// 2. Gives the exit status when the command line was answered; nothing when there
// was no argument and the program is to start.
std::optional<int> answerCommandLine(int argc, char** argv);
