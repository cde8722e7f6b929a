#pragma once
// Letting window events run, and waiting for them without spinning.
//
// Events run only at the points that call these functions (HACKING, "Where events
// run"). Every wait of the program is one call of waitForEvents: the scheduler
// loop's sleep between passes, the millisecond wait Fun_延时 and, through it, the
// serial port's settle and reply waits.

#include <cstdint>

namespace platform {

// Call before the application object is made. The scheduler loop lets events run
// three times a pass; the toolkit's plain Unix event dispatcher does that for
// about a third less CPU than the GLib one, which matters for a program that idles
// for months.
void chooseLeanEventDispatcher();

// Runs every pending event (timer ticks, socket notices, clicks, repaints) and returns.
void pumpEvents();

// When a wait ends besides at its time.
enum class WaitEnd {
    // After the first pass of the event loop that handled something: the loop's
    // sleep, which goes back to its slots as soon as anything happened.
    atFirstEvent,
    // Only once its time is up, however many events ran meanwhile.
    atItsTime,
};

// Lets events run, sleeping in the event loop while none is pending, until `ms`
// milliseconds have passed, or, with WaitEnd::atFirstEvent, until a pass handled
// something. A wait that ends at its time reads the program clock
// (platform::timeGetTime) at its start and before each pass, and one whose time is
// up at once lets no event run. Never spins: the wait is woken by events and by a
// timer of its own, also when handlers inside it let events run or wait
// themselves.
void waitForEvents(std::uint32_t ms, WaitEnd end = WaitEnd::atFirstEvent);

} // namespace platform

namespace MZ_alluse {

// Returns once more than `ms` milliseconds have passed on the program clock,
// letting window events run meanwhile (waiting for them, not spinning). A
// negative `ms` waits as 0 does. Named as the system names it, in the module of
// the small routines every unit uses.
void Fun_延时(int ms);

} // namespace MZ_alluse
