#pragma once
// Process-wide application values that every window reads or writes.

#include <QString>

namespace M_00_main {

// Exit request: set by the unload handlers of the program's windows (and by
// SIGTERM/SIGINT); nothing sets it back.
extern bool ExitFlag;

// Full path of the key=value settings file "system.ini" in the program folder.
extern QString IniPath;

} // namespace M_00_main
