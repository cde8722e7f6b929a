/*
 * Builds a two-digit key, so state 3 gives 房态03, and reads it from the settings file.
 */
#include "rooms/state_names.h"

#include "platform/app_state.h"
#include "rooms/settings_file.h"

namespace M_房间 {

QString stateName(int state) {
    const QString key = QStringLiteral("房态%1").arg(state, 2, 10, QLatin1Char('0'));
    return MZ_alluse::Fun_读配置(M_00_main::appValues().IniPath, key);
}

} // namespace M_房间
