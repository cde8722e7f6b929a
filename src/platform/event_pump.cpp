#include "platform/event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace platform {

void chooseLeanEventDispatcher() {
    qputenv("QT_NO_GLIB", "1");
}

void pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitForEvents(std::uint32_t maxMs) {
    // A local timer per call: waits may nest (an event handler run from inside a
    // wait may wait itself), and each level needs its own wake-up.
    QTimer wakeUp;
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.setSingleShot(true);
    wakeUp.start(static_cast<int>(maxMs));
    // The one-argument form blocks until something happened; the two-argument
    // form would ignore WaitForMoreEvents.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace platform
