#pragma once

#include <QString>
#include <chrono>

namespace platform {

// What decides which display the toolkit opens: QT_QPA_PLATFORM, DISPLAY,
// WAYLAND_DISPLAY, XDG_RUNTIME_DIR and XDG_SESSION_TYPE.
struct DisplayEnvironment {
    QString platform{};
    QString display{};
    QString waylandDisplay{};
    QString runtimeFolder{};
    QString sessionType{};

    static DisplayEnvironment ofThisProcess();
};

// One line telling what to do when no window system can be reached: neither a
// display (DISPLAY, WAYLAND_DISPLAY) nor a platform chosen in QT_QPA_PLATFORM, or
// displays named that do not answer (no X server behind DISPLAY, no compositor
// behind WAYLAND_DISPLAY). Empty when the program can create its windows, or when
// it cannot tell (a platform of the toolkit that is not probed here): the toolkit
// then decides. Asked before the toolkit starts, because the toolkit aborts when
// it cannot open its display. Takes at most `bound` (a display on another host
// may not answer at all).
QString missingDisplayAdvice(const DisplayEnvironment& environment,
                             std::chrono::milliseconds bound = std::chrono::seconds(3));
QString missingDisplayAdvice();

} // namespace platform
