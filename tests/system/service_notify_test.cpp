// The real program under a stand-in service manager: a datagram socket of the
// test's own named in $NOTIFY_SOCKET, a keep-alive interval in $WATCHDOG_USEC. The
// program says it is ready after its first pass, keeps the watchdog fed no more
// often than half the interval asks, tells its status when a condition changes
// (here the controller line going away) and says when it stops.
// tests/core/service_supervision_test.cpp drives the same messages pass by pass.

#include "event_log_support.h"
#include "support/cashier_sim_process.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"

#include "support/notify_socket.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kCashierAddress = QStringLiteral("127.0.14.9");
constexpr int kWatchdogMs = 4000;

TEST(ServiceNotify, ReadyKeepAliveStatusAndStopping) {
    TwoRoomFolder setup(kCashierAddress, "101 2\n102 0\n");
    const ProgramFolder& folder = setup.folder;
    ASSERT_TRUE(folder.ready());
    CashierSim cashier(setup.cashierArguments);
    ASSERT_TRUE(cashier.ready());
    const QString comLink = folder.filePath(QStringLiteral("COM%1").arg(kLogTestComPort));
    auto line = std::make_unique<ControllerSim>(QStringList{QStringLiteral("--link"), comLink});
    ASSERT_TRUE(line->ready());
    NotifySocket manager(folder.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(manager.ready());

    qputenv("NOTIFY_SOCKET", QFile::encodeName(folder.filePath(QStringLiteral("notify"))));
    qputenv("WATCHDOG_USEC", QByteArray::number(kWatchdogMs * 1000));
    auto program = folder.start();
    qunsetenv("NOTIFY_SOCKET");
    qunsetenv("WATCHDOG_USEC");

    const auto ready = manager.waitFor("READY=1", 15000);
    ASSERT_TRUE(ready) << manager.dump();
    EXPECT_EQ(*ready, 0u) << "nothing before the ready message\n" << manager.dump();

    // All is well once the cashier answered: room 101 has a state.
    const QString healthy = QStringLiteral("controllers answering on COM%1; cashier %2 answered ")
                                .arg(kLogTestComPort)
                                .arg(kCashierAddress);
    manager.receiveFor(8000);
    const QStringList settled = manager.statuses().filter(healthy);
    ASSERT_FALSE(settled.isEmpty()) << manager.dump();
    EXPECT_TRUE(settled.last().endsWith(QStringLiteral(" s ago; 1 of 2 rooms in use")))
        << manager.dump();

    // The keep-alive comes from the passes, at most once per half interval, and
    // never falls behind the interval.
    std::vector<qint64> keepAlives;
    for (const auto& message : manager.messages) {
        if (holds(message.text, "WATCHDOG=1"))
            keepAlives.push_back(message.atMs);
    }
    ASSERT_GE(keepAlives.size(), 4u) << manager.dump();
    for (std::size_t i = 1; i < keepAlives.size(); ++i) {
        EXPECT_GE(keepAlives[i] - keepAlives[i - 1], kWatchdogMs / 2 - 50) << manager.dump();
        EXPECT_LT(keepAlives[i] - keepAlives[i - 1], kWatchdogMs) << manager.dump();
    }

    // The line goes: the status says so.
    const std::size_t before = manager.messages.size();
    line->kill();
    line.reset();
    QFile::remove(comLink);
    const QString missing = QStringLiteral("serial port COM%1 ").arg(kLogTestComPort);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && !manager.statuses().join(u'\n').contains(missing))
        manager.receiveFor(100);
    ASSERT_TRUE(manager.statuses().last().startsWith(missing)) << manager.dump();
    EXPECT_GT(manager.messages.size(), before);

    program->terminate();
    const auto stopping = manager.waitFor("STOPPING=1", 10000);
    EXPECT_TRUE(stopping) << manager.dump();
    ASSERT_TRUE(program->waitForFinished(10000));
    EXPECT_EQ(program->exitCode(), 0);
}

} // namespace
