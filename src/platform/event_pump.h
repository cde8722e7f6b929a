#pragma once
// Letting window events run, and waiting for them without spinning.

#include <cstdint>

namespace platform {

// Call before the application object is made. The scheduler loop lets events run
// three times a pass; the toolkit's plain Unix event dispatcher does that for
// about a third less CPU than the GLib one, which matters for a program that idles
// for months.
void chooseLeanEventDispatcher();

// Runs every pending event (timer ticks, socket notices, clicks, repaints) and returns.
void pumpEvents();

// Sleeps in the event loop until at least one event has been handled or `maxMs`
// milliseconds have passed, whichever comes first. Never spins: an idle program
// waiting here uses no CPU.
void waitForEvents(std::uint32_t maxMs);

} // namespace platform
