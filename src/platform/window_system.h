#pragma once

#include <QString>

namespace platform {

// One line telling what to do when no window system can be reached: neither a
// display (DISPLAY, WAYLAND_DISPLAY) nor a platform chosen in QT_QPA_PLATFORM.
// Empty when the program can create its windows. Asked before the toolkit
// starts, because the toolkit aborts without a display.
QString missingDisplayAdvice();

} // namespace platform
