// The 1000 ms slot's three calls in their order: the rooms' delay counts first,
// then the cashier poll, then the serial exchange, which finds both done.

#include "cashier/cashier_exchange.h"
#include "core/scheduler_slots.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/message_box.h"
#include "serial/serial_exchange.h"
#include "serial/serial_port_api.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int kPort = 7;

TEST(SecondSlot, CountsDownThenPollsTheCashierThenRunsTheSerialExchange) {
    SharedValuesGuard sharedValues;
    ComLinkFolder folder;
    ControllerSim sim(QStringList{QStringLiteral("--link"), folder.linkPath(kPort)});
    ASSERT_TRUE(sim.ready());
    const platform::TestSeam recorder = platform::messageBoxRecorderForTest([](const QString&) {});
    MZ_alluse::serialValues().ComPort = kPort;
    M_房间::roomValues().RoomCount = 1;
    M_房间::roomValues().RoomDelayCount[1] = 3;
    M_项目使用::projectValues().QueryInterval = 10; // the poll only counts
    SerialExchange serial;
    CashierExchange cashier;

    // What the exchange finds as soon as its port is open.
    std::optional<std::int32_t> delayCountSeen;
    std::optional<std::int32_t> pollCounterSeen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (M_api串口::portValues().hCom != 0 && !delayCountSeen) {
            delayCountSeen = M_房间::roomValues().RoomDelayCount[1];
            pollCounterSeen = cashier.pollCounter();
        }
    });
    watch.start(0);
    M_项目使用::Fun_任务1000ms({.serial = &serial, .cashier = &cashier});
    watch.stop();

    ASSERT_TRUE(delayCountSeen.has_value()) << "the exchange never opened the port";
    EXPECT_EQ(*delayCountSeen, 2);
    EXPECT_EQ(*pollCounterSeen, 1);
    EXPECT_EQ(sim.waitForFrames(1, 3000).size(), 1) << "one frame per run";
    EXPECT_EQ(M_api串口::portValues().hCom, 0);
}

} // namespace
