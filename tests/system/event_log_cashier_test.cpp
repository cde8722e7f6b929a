// The event log of the real executable while the cashier server hangs: the silence
// is logged once when an exchange runs out of its 21 s, and once more when the
// server answers again, with how long it lasted.

#include "event_log_support.h"
#include "support/cashier_sim_process.h"
#include "support/program_folder_fixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kCashierAddress = QStringLiteral("127.0.9.2");

TEST(EventLogCashier, AHangingServerIsLoggedWhenItStartsAndWhenItAnswersAgain) {
    TwoRoomFolder setup(kCashierAddress, "101 2\n");
    const ProgramFolder& folder = setup.folder;
    ASSERT_TRUE(folder.ready());
    auto cashier = std::make_unique<CashierSim>(setup.cashierArguments +
                                                QStringList{QStringLiteral("--hang")});
    ASSERT_TRUE(cashier->ready());
    const EventLogReader log(folder.path());
    auto program = folder.start();

    const QString silence = QStringLiteral("did not answer in 21 s");
    // The first poll at the 2nd second, then 21 s; slack besides.
    const auto hung = log.waitForLine(silence, 40000);
    ASSERT_TRUE(hung) << log.dump();

    cashier->stop();
    cashier = std::make_unique<CashierSim>(setup.cashierArguments);
    ASSERT_TRUE(cashier->ready());
    ASSERT_TRUE(log.waitForLine(QStringLiteral("room 1 \"101\": state 0 -> 2"), 40000, *hung))
        << log.dump();
    const QStringList over = log.linesWith(QStringLiteral("over after"));
    ASSERT_FALSE(over.isEmpty()) << log.dump();
    EXPECT_TRUE(over.filter(silence).size() == 1) << log.dump();
    EXPECT_EQ(log.linesWith(silence).size(), 2) << log.dump(); // its start and its end
    program->terminate();
    EXPECT_TRUE(program->waitForFinished(10000));
}

} // namespace
