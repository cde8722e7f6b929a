#pragma once
// Set-up shared by the in-process benchmarks: windows offscreen and the same event
// dispatcher the program itself uses, so that the figures are the program's.

#include "platform/event_pump.h"

#include <QByteArray>

inline void prepareBenchApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::chooseLeanEventDispatcher();
}
