// The event log of the real executable, read from its program folder: a first
// start and an orderly stop; with both simulators, a room change and the scene
// command it leads to, a quiet log while nothing changes, and a removed port
// logged once when it goes and once when it returns.

#include "event_log_support.h"
#include "support/cashier_sim_process.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"

#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kCashierAddress = QStringLiteral("127.0.14.1");
constexpr int kStartMs = 15000;

void stop(QProcess& program) {
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

TEST(EventLog, FirstStartSaysWhatItFoundAndStopSaysSo) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const EventLogReader log(folder.path());
    auto program = folder.start();
    ASSERT_TRUE(log.waitForLine(QStringLiteral("roombridge.loop: ready:"), kStartMs)) << log.dump();
    stop(*program);

    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 4) << log.dump();
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                       "(info|warning) roombridge\\.\\w+: "));
    for (const QString& line : lines)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("roombridge 1.0.0 starting, program folder ") +
                                  folder.path()))
        << log.dump();
    EXPECT_EQ(log.linesWith(QStringLiteral("first start: no settings file")).size(), 1);
    EXPECT_EQ(log.linesWith(QStringLiteral("ready: port COM0 (), cashier , 10 rooms")).size(), 1)
        << log.dump();
    EXPECT_EQ(log.linesWith(QStringLiteral("serial port COM0 not chosen")).size(), 1);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("roombridge.loop: stopped"))) << log.dump();
    EXPECT_EQ(log.linesWith(QStringLiteral("roombridge.loop: stopping")).size(), 1);
}

TEST(EventLog, RoomChangeItsSceneCommandAndAPortThatGoesAndReturns) {
    TwoRoomFolder setup(kCashierAddress, "101 2\n102 2\n");
    const ProgramFolder& folder = setup.folder;
    ASSERT_TRUE(folder.ready());
    CashierSim cashier(setup.cashierArguments);
    ASSERT_TRUE(cashier.ready());
    const QString comLink = folder.filePath(QStringLiteral("COM%1").arg(kLogTestComPort));
    auto line = std::make_unique<ControllerSim>(QStringList{QStringLiteral("--link"), comLink});
    ASSERT_TRUE(line->ready());
    const EventLogReader log(folder.path());
    auto program = folder.start();

    ASSERT_TRUE(log.waitForLine(QStringLiteral("scene command: state 2, scene 4, controllers "
                                               "101,102"),
                                kStartMs))
        << log.dump();
    EXPECT_EQ(log.linesWith(QStringLiteral("settings loaded from")).size(), 1);
    EXPECT_EQ(log.linesWith(QStringLiteral("new token received")).size(), 1);
    EXPECT_EQ(log.linesWith(QStringLiteral("room 1 \"101\": state 0 -> 2")).size(), 1);

    // The command is repeated every two seconds and the cashier asked as often, but
    // while nothing changes nothing more is logged.
    const qsizetype settled = log.lines().size();
    QThread::msleep(5000);
    EXPECT_EQ(log.lines().size(), settled) << log.dump();

    replaceFile(setup.roomsFile, "101 2\n102 5\n");
    const auto changed = log.waitForLine(QStringLiteral("room 2 \"102\": state 2 -> 5"), 10000);
    ASSERT_TRUE(changed) << log.dump();
    EXPECT_TRUE(log.waitForLine(QStringLiteral("scene command: state 5, scene 42, controllers 102"),
                                10000, *changed))
        << log.dump();
    EXPECT_TRUE(log.waitForLine(QStringLiteral("scene command: state 2, scene 4, controllers 101"),
                                10000, *changed))
        << log.dump();

    // The controller line goes (its link with it) for a few seconds and returns.
    line->stop();
    line.reset();
    const QString port = QStringLiteral("serial port COM%1").arg(kLogTestComPort);
    const auto gone = log.waitForLine(port, 5000);
    ASSERT_TRUE(gone) << log.dump();
    QThread::msleep(4000);
    line = std::make_unique<ControllerSim>(QStringList{QStringLiteral("--link"), comLink});
    ASSERT_TRUE(line->ready());
    const auto back = log.waitForLine(QStringLiteral("over after"), 5000, *gone);
    ASSERT_TRUE(back) << log.dump();
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines[*gone].endsWith(port + QStringLiteral(" missing"))) << log.dump();
    EXPECT_TRUE(lines[*back].contains(port)) << log.dump();
    static const QRegularExpression times(QStringLiteral("seen (\\d+) times"));
    EXPECT_GE(times.match(lines[*back]).captured(1).toInt(), 3) << lines[*back].toStdString();
    EXPECT_EQ(log.linesWith(port).size(), 2) << log.dump();
    stop(*program);
}

} // namespace
