#pragma once
// Raw terminal settings shared by the serial port and the far end of a line
// (internal to the platform layer).

#include <termios.h>

namespace platform {

// Turns off every terminal trick: no line editing, no echo, no translation of line
// ends, no signals; bytes pass unchanged in both directions, and reads never block
// in the driver (callers keep their own time-outs, with poll).
inline void makeRawSettings(termios& settings) {
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

} // namespace platform
