#pragma once
// Process-wide application values that every window reads or writes.

#include <QString>

namespace M_00_main {

struct AppValues {
    // Exit request: set by the unload handlers of the program's windows (and by
    // SIGTERM/SIGINT); nothing sets it back while the program runs.
    bool ExitFlag = false;
    // Full path of the key=value settings file "system.ini" in the program folder.
    QString IniPath;
};

AppValues& appValues();
// Puts the exit request and the path back as at start.
void resetAppValues();

} // namespace M_00_main
