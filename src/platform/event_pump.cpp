#include "platform/event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

namespace platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// When each wait in progress is due to end, outermost first.
thread_local std::vector<Deadline> waitsInProgress;

// An event handler run from inside a wait may let events run itself; its pass
// then fires the timers of the waits around it. Such a wait would go on sleeping
// until some unrelated event came, so it is woken once its time has come.
void wakeWaitsThatAreDue() {
    if (waitsInProgress.empty())
        return;
    const Deadline earliest = *std::min_element(waitsInProgress.begin(), waitsInProgress.end());
    if (earliest > std::chrono::steady_clock::now())
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

} // namespace

void chooseLeanEventDispatcher() {
    qputenv("QT_NO_GLIB", "1");
}

void pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    wakeWaitsThatAreDue();
}

void waitForEvents(std::uint32_t maxMs) {
    // A local timer per call: waits may nest (an event handler run from inside a
    // wait may wait itself), and each level needs its own wake-up.
    QTimer wakeUp;
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.setSingleShot(true);
    wakeUp.start(static_cast<int>(maxMs));
    waitsInProgress.push_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs));
    // The one-argument form blocks until something happened; the two-argument
    // form would ignore WaitForMoreEvents.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waitsInProgress.pop_back();
    wakeWaitsThatAreDue();
}

} // namespace platform
