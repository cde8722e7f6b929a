#include "platform/event_pump.h"

#include "platform/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace platform {
namespace {

// A wait in progress. Its own timer marks it due, in whichever pass of the event
// loop that timer fires: a handler run from inside the wait may let events run
// (or wait itself), and the timer then fires there.
struct Wait {
    bool due = false;
    bool woken = false;
};

// The waits in progress on this thread, outermost first.
thread_local std::vector<Wait*> waitsInProgress;

// Runs right before the event loop goes to sleep; the pass that sleeps is the
// innermost wait's own. When that wait's time came inside a nested pass (before
// this pass slept), its timer has fired already and the sleep would last until
// some unrelated event: the loop is woken instead, once. An outer wait that is
// due is not woken while an inner one sleeps; it is woken when its own pass is
// about to sleep, so the inner wait sleeps its full time and never spins.
void wakeTheInnermostWaitWhenDue() {
    if (waitsInProgress.empty())
        return;
    Wait& innermost = *waitsInProgress.back();
    if (!innermost.due || innermost.woken)
        return;
    innermost.woken = true;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

// The hook above on this thread's event dispatcher (made with the application).
void watchForSleep() {
    thread_local QPointer<QAbstractEventDispatcher> watched;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher == watched)
        return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     &wakeTheInnermostWaitWhenDue, Qt::DirectConnection);
    watched = dispatcher;
}

// One pass of the event loop for `wait`, which is due after `ms`: sleeps until
// something happened, the wait's own timer included.
void passOfEvents(Wait& wait, QTimer& wakeUp, std::uint32_t ms) {
    wait.due = false;
    wait.woken = false;
    wakeUp.start(static_cast<int>(ms));
    waitsInProgress.push_back(&wait);
    // The one-argument form blocks until something happened; the two-argument
    // form would ignore WaitForMoreEvents.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waitsInProgress.pop_back();
}

} // namespace

void chooseLeanEventDispatcher() {
    qputenv("QT_NO_GLIB", "1");
}

void pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitForEvents(std::uint32_t ms, WaitEnd end) {
    watchForSleep();
    // A timer per call: waits may nest, and each knows its own time by its own.
    Wait wait;
    QTimer wakeUp;
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.setSingleShot(true);
    QObject::connect(&wakeUp, &QTimer::timeout, [&wait] { wait.due = true; });
    if (end == WaitEnd::atFirstEvent) {
        passOfEvents(wait, wakeUp, ms);
        return;
    }
    const std::uint32_t start = timeGetTime();
    for (;;) {
        const std::uint32_t elapsed = elapsedMs(timeGetTime(), start);
        if (elapsed >= ms)
            return;
        passOfEvents(wait, wakeUp, ms - elapsed);
    }
}

} // namespace platform

namespace MZ_alluse {

void Fun_延时(int ms) {
    platform::timeBeginPeriod(1);
    // "More than ms" on a millisecond clock is at least ms + 1.
    const std::uint32_t wanted = ms < 0 ? 0u : static_cast<std::uint32_t>(ms);
    platform::waitForEvents(wanted + 1, platform::WaitEnd::atItsTime);
}

} // namespace MZ_alluse
