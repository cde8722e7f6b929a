/*
 * Keeps one application table, built on first use; reset reassigns defaults.
 */
#include "platform/app_state.h"

namespace M_00_main {

AppValues& appValues() {
    static AppValues values;
    return values;
}

void resetAppValues() {
    appValues() = {};
}

} // namespace M_00_main
