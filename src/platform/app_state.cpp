#include "platform/app_state.h"

namespace M_00_main {
bool ExitFlag = false;
QString IniPath;
} // namespace M_00_main
