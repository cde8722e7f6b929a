#pragma once

#include "platform/test_seam.h"

#include <QString>

namespace platform {

// One line telling what to do when no window system can be reached: neither a
// display (DISPLAY, WAYLAND_DISPLAY) nor a platform chosen in QT_QPA_PLATFORM.
// Empty when the program can create its windows. Asked before the toolkit
// starts, because the toolkit aborts without a display.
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
