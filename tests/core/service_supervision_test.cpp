// What the program tells a service manager, pass by pass: a stand-in manager's
// socket in $NOTIFY_SOCKET, the passes' clock given by the test (across 2^32).

#include "core/service_supervision.h"

#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/condition_log.h"
#include "platform/log_categories.h"
#include "support/notify_socket.h"
#include "support/shared_values_guard.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using M_00_main::ServiceSupervision;

// The messages of one pass, as the manager received them.
QByteArrayList received(NotifySocket& manager) {
    // Collects the text of each message the manager has waiting, one entry per message, so a test
    // compares exactly what the latest passes sent.
    QByteArrayList texts;
    for (const auto& message : manager.takeWaiting())
        texts << message.text;
    return texts;
}

// Each test gets a fresh folder holding the manager's socket and fixed shared values, so the
// expected status lines can be written out in full.
class Supervision : public ::testing::Test {
  protected:
    const SharedValuesGuard values;
    QTemporaryDir folder;
    NotifySocket manager{folder.filePath(QStringLiteral("notify"))};

    void SetUp() override {
        ASSERT_TRUE(manager.ready());
        qputenv("NOTIFY_SOCKET", QFile::encodeName(folder.filePath(QStringLiteral("notify"))));
        qputenv("WATCHDOG_USEC", "10000000"); // a keep-alive every 5 s
        // These three values make up the calm status: COM3, the cashier host and "0 of 12 rooms".
        M_房间::roomValues().RoomCount = 12;
        M_项目使用::projectValues().CashierHost = QStringLiteral("10.0.0.9");
        MZ_alluse::serialValues().ComPort = 3;
    }
    // Unset so that a later test starts with no manager and no watchdog.
    void TearDown() override {
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
    }
};

TEST_F(Supervision, ReadyOnceKeepAliveAtHalfTheIntervalStatusWhenAConditionChanges) {
    ServiceSupervision supervision;
    const std::uint32_t t0 = 0xFFFFF000u; // the clock wraps 4096 ms later
    const QByteArray calm = "STATUS=controllers answering on COM3; cashier 10.0.0.9 not answered "
                            "yet; 0 of 12 rooms in use";

    // The first pass sends readiness, a first keep-alive and the status together in one message.
    supervision.afterPass(t0);
    EXPECT_EQ(received(manager), QByteArrayList{"READY=1\nWATCHDOG=1\n" + calm});
    supervision.afterPass(t0 + 100);
    EXPECT_TRUE(received(manager).isEmpty()) << "nothing changed, nothing sent";

    // Room 1 now counts as in use, so the status changes and goes alone, with no keep-alive due.
    M_房间::roomValues().RoomState[1] = 2;
    supervision.afterPass(t0 + 200);
    EXPECT_EQ(received(manager), QByteArrayList{"STATUS=controllers answering on COM3; cashier "
                                                "10.0.0.9 not answered yet; 1 of 12 rooms in use"});

    {
        // While the serial condition is logged, its text takes the place of the controllers' part
        // of the status; after over() the usual part is back at the next pass.
        platform::ConditionLog portTrouble(logSerial());
        portTrouble.seen(QStringLiteral("serial port COM3 missing"));
        supervision.afterPass(t0 + 300);
        EXPECT_EQ(received(manager),
                  QByteArrayList{"STATUS=serial port COM3 missing; cashier 10.0.0.9 not answered "
                                 "yet; 1 of 12 rooms in use"});
        portTrouble.over();
    }
    supervision.afterPass(t0 + 400);
    EXPECT_EQ(received(manager), QByteArrayList{"STATUS=controllers answering on COM3; cashier "
                                                "10.0.0.9 not answered yet; 1 of 12 rooms in use"});

    // Half the interval after the last keep-alive, across the clock's wrap; the
    // status is the same, so only the keep-alive goes.
    supervision.afterPass(t0 + 4999);
    EXPECT_TRUE(received(manager).isEmpty());
    // t0 + 5000 is 904 ms past the wrap, yet exactly 5000 ms after the first keep-alive.
    supervision.afterPass(t0 + 5000);
    EXPECT_EQ(received(manager), QByteArrayList{"WATCHDOG=1"});

    // An answer of the cashier; its age is brought up to date with each keep-alive.
    M_项目使用::projectValues().lastAnswerMs = t0 + 5000;
    // The answer is 100 ms old and shows as 0 s; going from not answered to answered changes the
    // status.
    supervision.afterPass(t0 + 5100);
    EXPECT_EQ(received(manager), QByteArrayList{"STATUS=controllers answering on COM3; cashier "
                                                "10.0.0.9 answered 0 s ago; 1 of 12 rooms in use"});
    // The answer is now 3 s old, but with no keep-alive due nothing is sent.
    supervision.afterPass(t0 + 8000);
    EXPECT_TRUE(received(manager).isEmpty());
    // The keep-alive is due 5000 ms after the last one; the answer is now 5 s old, so the new
    // status rides in the same message.
    supervision.afterPass(t0 + 10000);
    EXPECT_EQ(received(manager),
              QByteArrayList{"WATCHDOG=1\nSTATUS=controllers answering on COM3; cashier 10.0.0.9 "
                             "answered 5 s ago; 1 of 12 rooms in use"});

    supervision.stopping();
    EXPECT_EQ(received(manager), QByteArrayList{"STOPPING=1\nSTATUS=stopping"});
}

TEST_F(Supervision, WithoutAManagerOrAWatchdogLessIsSent) {
    // With the interval not meant for this process, READY goes without WATCHDOG=1, and the pass 6
    // s later sends no keep-alive.
    qputenv("WATCHDOG_PID", "1"); // the interval is meant for another process
    {
        ServiceSupervision supervision;
        supervision.afterPass(1000);
        supervision.afterPass(7000);
        const QByteArrayList first = received(manager);
        ASSERT_EQ(first.size(), 1);
        EXPECT_TRUE(first[0].startsWith("READY=1\nSTATUS=")) << first[0].toStdString();
    }
    qunsetenv("WATCHDOG_PID");

    // With no manager named, nothing is sent at all, even on a status change or on stopping.
    qunsetenv("NOTIFY_SOCKET");
    ServiceSupervision supervision;
    supervision.afterPass(1000);
    M_房间::roomValues().RoomState[1] = 2;
    supervision.afterPass(7000);
    supervision.stopping();
    EXPECT_TRUE(received(manager).isEmpty());
}

// Only the port, cashier host and room count are set; every other fact keeps its default.
M_00_main::ServiceStatusFacts facts(int comPort, const QString& host, int rooms) {
    M_00_main::ServiceStatusFacts made;
    made.comPort = comPort;
    made.cashierHost = host;
    made.rooms = rooms;
    return made;
}

// Each trouble list replaces the part of the line it concerns, and otherTroubles are added at the
// end.
TEST(ServiceStatusLine, SaysWhatIsWrongFirstHand) {
    auto troubled = facts(2, QStringLiteral("cash"), 254);
    troubled.lineTroubles << QStringLiteral("no controller answers on COM2");
    troubled.cashierTroubles << QStringLiteral("cashier cash cannot be reached: 10061 refused");
    // A cashier trouble takes the place of the answer age, so these 40 s never show.
    troubled.secondsSinceAnswer = 40;
    troubled.roomsWithState = 254;
    troubled.otherTroubles << QStringLiteral("settings not saved");
    // A trouble logged while no address was set is not the news.
    auto noAddress = facts(1, {}, 1);
    noAddress.cashierTroubles << QStringLiteral("cashier (no address) cannot be reached");

    const std::pair<M_00_main::ServiceStatusFacts, const char*> cases[] = {
        {facts(1, {}, 10),
         "controllers answering on COM1; cashier: no address; 0 of 10 rooms in use"},
        {troubled, "no controller answers on COM2; cashier cash cannot be reached: 10061 refused; "
                   "254 of 254 rooms in use; settings not saved"},
        {noAddress, "controllers answering on COM1; cashier: no address; 0 of 1 rooms in use"},
    };
    for (const auto& [given, line] : cases)
        EXPECT_EQ(M_00_main::serviceStatusLine(given).toStdString(), line);
}

} // namespace
