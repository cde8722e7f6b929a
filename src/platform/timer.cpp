#include "platform/timer.h"

namespace platform {

Timer::Timer(QObject* parent) : QObject(parent) {
    // The default coarse timer may fire up to 5 % early; intervals here are exact.
    qtTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qtTimer, &QTimer::timeout, this, [this] {
        if (onTick)
            onTick();
    });
}

void Timer::setInterval(int ms) {
    intervalMs = ms < 0 ? 0 : ms;
    // A QTimer with interval 0 would fire continuously; here 0 means stopped.
    if (intervalMs == 0) {
        qtTimer.stop();
        return;
    }
    qtTimer.start(intervalMs);
}

} // namespace platform
