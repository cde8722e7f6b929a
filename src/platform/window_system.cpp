#include "platform/window_system.h"

#include <QtGlobal>

namespace platform {

QString missingDisplayAdvice() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are not set); to run without a "
                          "screen, start it with QT_QPA_PLATFORM=offscreen");
}

} // namespace platform
