// The event log of the real executable while the cashier server hangs: the silence
// is logged once when an exchange runs out of its 21 s, and once more when the
// server answers again, with how long it lasted.

#include "event_log_support.h"
#include "support/cashier_sim_process.h"
#include "support/program_folder_fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kCashierAddress = QStringLiteral("127.0.14.2");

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
    const QStringList silenceOver = over.filter(silence);
    ASSERT_EQ(silenceOver.size(), 1) << log.dump();
    // It lasted from the start of the first silent exchange, 21 s before it was found.
    static const QRegularExpression lasted(QStringLiteral("over after (\\d+\\.\\d) s"));
    EXPECT_GE(lasted.match(silenceOver[0]).captured(1).toDouble(), 21.0) << log.dump();
    EXPECT_EQ(log.linesWith(silence).size(), 2) << log.dump(); // its start and its end
    program->terminate();
    EXPECT_TRUE(program->waitForFinished(10000));
}

} // namespace
