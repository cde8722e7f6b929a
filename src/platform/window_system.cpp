#include "platform/window_system.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace platform {
namespace {
bool seenByAnyone = true;
}

QString missingDisplayAdvice() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are not set); to run without a "
                          "screen, start it with QT_QPA_PLATFORM=offscreen");
}

bool windowsCanBeSeenOn(const QString& platformName) {
    if (qEnvironmentVariable("ROOMBRIDGE_WINDOWS_SEEN") == QLatin1String("1"))
        return true;
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

bool windowsCanBeSeen() {
    return windowsCanBeSeenOn(QGuiApplication::platformName());
}

bool windowsSeen() {
    return seenByAnyone;
}

void setWindowsSeen(bool seen) {
    seenByAnyone = seen;
}

TestSeam windowsSeenForTest(bool seen) {
    return replaceForTest(seenByAnyone, seen);
}

} // namespace platform
