#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using MZ_alluse::Fun_延时;

struct TickCounter {
    platform::Timer timer;
    int ticks = 0;
    TickCounter() {
        timer.onTick = [this] { ++ticks; };
    }
};

TEST(Timer, IntervalZeroMeansStopped) {
    TickCounter t;
    t.timer.setInterval(0);
    Fun_延时(60);
    EXPECT_EQ(t.ticks, 0);
    EXPECT_FALSE(t.timer.isRunning());

    t.timer.setInterval(10);
    Fun_延时(55);
    EXPECT_GE(t.ticks, 2); // periodic, not one-shot
    t.timer.setInterval(0);
    const int stoppedAt = t.ticks;
    Fun_延时(40);
    EXPECT_EQ(t.ticks, stoppedAt);
}

TEST(Timer, SettingTheIntervalRestartsTheCount) {
    TickCounter t;
    t.timer.setInterval(300);
    Fun_延时(180);
    t.timer.setInterval(300); // restart: the next tick is 300 ms from now, not 120
    Fun_延时(180);
    EXPECT_EQ(t.ticks, 0);
    Fun_延时(200);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_EQ(t.timer.interval(), 300);
}

TEST(EventPump, WaitReturnsWhenAnEventArrives) {
    bool handled = false;
    QTimer::singleShot(20, [&] { handled = true; });
    const std::uint32_t start = platform::timeGetTime();
    while (!handled && platform::elapsedMs(platform::timeGetTime(), start) < 5000)
        platform::waitForEvents(5000);
    EXPECT_TRUE(handled);
    // The wait ended with the event, long before its own 5 s limit.
    EXPECT_LT(platform::elapsedMs(platform::timeGetTime(), start), 4000u);
}

TEST(EventPump, WaitReturnsAtItsDeadlineWithoutEvents) {
    const std::uint32_t start = platform::timeGetTime();
    platform::waitForEvents(30);
    EXPECT_GE(platform::elapsedMs(platform::timeGetTime(), start), 29u);
}

// A handler that lets events run after the wait's time has come (as the windows do
// when they show a new state) runs the wait's own wake-up; the wait must still end
// then, not sleep on until the next unrelated event.
TEST(EventPump, AWaitEndsOnTimeWhenAHandlerInsideItLetsEventsRun) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            platform::pumpEvents();
        },
        Qt::QueuedConnection);
    bool unrelatedEventCame = false;
    QTimer unrelated;
    unrelated.setSingleShot(true);
    QObject::connect(&unrelated, &QTimer::timeout, [&] { unrelatedEventCame = true; });
    unrelated.start(3000);
    platform::waitForEvents(20);
    EXPECT_FALSE(unrelatedEventCame);
}

// Runs `handler` as a queued event inside a wait of `outerMs`, as the loop's
// waits run socket and timer handlers; true when the wait ended by its own time
// (not by an unrelated event 3 s later).
bool outerWaitEndsOnTime(std::uint32_t outerMs, const std::function<void()>& handler) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), handler, Qt::QueuedConnection);
    bool unrelatedEventCame = false;
    QTimer unrelated;
    unrelated.setSingleShot(true);
    QObject::connect(&unrelated, &QTimer::timeout, [&] { unrelatedEventCame = true; });
    unrelated.start(3000);
    platform::waitForEvents(outerMs);
    return !unrelatedEventCame;
}

// The outer wait's time comes while a handler inside it waits: the outer wait's
// timer fires in the inner wait's pass. Once the handler returns, the outer wait
// must end, not sleep on until the next unrelated event.
TEST(EventPump, AWaitEndsOnTimeAfterAHandlerInsideItWaited) {
    EXPECT_TRUE(outerWaitEndsOnTime(20, [] { Fun_延时(60); }));
}

// A wait inside a handler inside a wait whose time has passed sleeps until its
// own time instead of passing again and again; the passes of the event loop are
// counted (a spinning wait makes thousands in 200 ms).
TEST(EventPump, AWaitInsideAWaitWhoseTimeHasPassedNeverSpins) {
    int passes = 0;
    const auto counting = QObject::connect(QAbstractEventDispatcher::instance(),
                                           &QAbstractEventDispatcher::awake, [&] { ++passes; });
    int passesInside = 0;
    EXPECT_TRUE(outerWaitEndsOnTime(5, [&] {
        const int before = passes;
        Fun_延时(200);
        passesInside = passes - before;
    }));
    QObject::disconnect(counting);
    EXPECT_LT(passesInside, 20);
}

TEST(EventPump, DelayReturnsOnlyAfterMoreThanTheGivenTime) {
    for (int ms : {0, 1, 5}) {
        const std::uint32_t start = platform::timeGetTime();
        Fun_延时(ms);
        EXPECT_GT(platform::elapsedMs(platform::timeGetTime(), start),
                  static_cast<std::uint32_t>(ms));
    }
}

TEST(EventPump, DelayWorksAcrossTwoToThe31AndTheClockWrap) {
    // The clock 3 ms before each crossing, moving 1 ms at every read: the wait
    // reads it once at its start and then until more than 10 ms have passed,
    // neither ending early nor hanging.
    for (const std::uint32_t start : {0x7FFFFFFDu, 0xFFFFFFFDu}) {
        std::uint32_t now = start;
        const auto clockSeam = platform::clockSourceForTest([&now] { return now++; });
        Fun_延时(10);
        EXPECT_EQ(now - start, 12u) << std::hex << start;
    }
}

} // namespace
