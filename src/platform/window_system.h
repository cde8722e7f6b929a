#pragma once

#include "platform/test_seam.h"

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

// Whether anyone can see the windows of the toolkit platform `platformName`:
// nobody can on the platforms that draw into memory only ("offscreen", as the
// service runs, and "minimal"), unless ROOMBRIDGE_WINDOWS_SEEN=1 asks that they be
// treated as seen (tests of the real program that need a box to wait for a click).
bool windowsCanBeSeenOn(const QString& platformName);
// The same for the platform the running toolkit uses; asked after it started.
bool windowsCanBeSeen();

// Whether anyone sees the windows, as the start routine decided it once from
// windowsCanBeSeen(); true until then (tests that make windows of their own).
// When nobody does, nothing waits for the operator or for the screen: message
// boxes answer themselves (message_box.h) and the scheduler loop does not wake
// up for what only the windows would show.
bool windowsSeen();
void setWindowsSeen(bool seen);
TestSeam windowsSeenForTest(bool seen);

} // namespace platform
