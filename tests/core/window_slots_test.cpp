// The slots that drive the main window: the 500 ms slot refreshes the room
// buttons, the 10 ms slot steps the link indicators and wakes an idle loop only
// while an indicator has something to do, and only when someone sees the window.

#include "core/main_loop.h"

#include "cashier/cashier_exchange.h"
#include "cashier/form_tcpip.h"
#include "loop_on_test_clock.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "rooms/form_main.h"
#include "rooms/main_window_load.h"
#include "rooms/window_parts.h"
#include "serial/serial_exchange.h"
#include "support/paint_counter.h"
#include "support/shared_values_guard.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const QColor kGreen(0, 255, 0);
using window_parts::backColour;

class WindowSlots : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;
    LoopOnTestClock loop{9'000'000};
    const std::uint32_t start = loop.start;
    const platform::TestSeam recorder = platform::messageBoxRecorderForTest([](const QString&) {});
    std::unique_ptr<Form主窗体> window = std::make_unique<Form主窗体>();
    void SetUp() override {
        M_房间::loadMainWindow(*window);
        loop.program.main = window.get();
    }
    void passAt(std::uint32_t ms) { loop.passAt(ms); }

    // Runs the loop as the program does, sleeping from one wake to the next, until
    // `untilMs` after the start. Records when each lamp lit up and went dark, and
    // how many passes ran.
    struct LampChanges {
        std::vector<std::uint32_t> litAt;
        std::vector<std::uint32_t> darkAt;
    };
    LampChanges serialChanges;
    LampChanges netChanges;
    int passes = 0;
    void runLoopUntil(std::uint32_t untilMs) {
        for (;;) {
            const std::uint32_t wake =
                loop.now + M_00_main::msUntilNextWake(loop.now, loop.program);
            if (wake - start > untilMs)
                return;
            loop.now = wake;
            M_00_main::Fun_主循环(loop.program);
            ++passes;
            noteChange(*window->Label串口连接, serialChanges);
            noteChange(*window->LabelTCP_IP连接, netChanges);
        }
    }
    void noteChange(const QLabel& lamp, LampChanges& changes) {
        const bool lit = backColour(lamp) == kGreen;
        const bool wasLit = changes.litAt.size() > changes.darkAt.size();
        if (lit && !wasLit)
            changes.litAt.push_back(loop.now - start);
        if (!lit && wasLit)
            changes.darkAt.push_back(loop.now - start);
    }
};

TEST_F(WindowSlots, The500msSlotShowsTheRooms) {
    M_房间::roomValues().RoomName[3] = QStringLiteral("K3");
    EXPECT_TRUE(window->Command房间(3)->isHidden()) << "nothing shown before the first refresh";
    passAt(0);
    EXPECT_FALSE(window->Command房间(3)->isHidden());
    EXPECT_TRUE(window->Command房间(3)->text().startsWith(QStringLiteral("K3")));
    M_房间::roomValues().RoomName[3] = QStringLiteral("L3");
    passAt(499);
    EXPECT_TRUE(window->Command房间(3)->text().startsWith(QStringLiteral("K3")));
    passAt(500);
    EXPECT_TRUE(window->Command房间(3)->text().startsWith(QStringLiteral("L3")));
}

// An idle loop wakes only when something shown would change: an indicator lighting
// up or going dark, or a grid caption; not for every 10 ms step of a lit lamp, nor
// for a refresh that would leave the grid as it is.
TEST_F(WindowSlots, AnIdleLoopWakesOnlyWhenAnIndicatorOrTheGridWouldChange) {
    passAt(0);
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 10, loop.program), 990u)
        << "nothing to show: only the exchange";

    MZ_alluse::serialValues().SerialLinkCountdown = 20; // a controller reply came
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 5, loop.program), 5u)
        << "it lights at the next step";
    passAt(10);
    EXPECT_EQ(backColour(*window->Label串口连接), kGreen);
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 15, loop.program), 195u)
        << "next wake: when it goes dark";
    passAt(200); // a pass for other work meanwhile keeps the count in step
    EXPECT_EQ(backColour(*window->Label串口连接), kGreen);
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 200, loop.program), 10u);
    passAt(210);
    EXPECT_NE(backColour(*window->Label串口连接), kGreen) << "dark 0.2 s after it lit";
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 210, loop.program), 790u);

    M_房间::roomValues().RoomName[1] = QStringLiteral("changed");
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 210, loop.program), 290u) << "a caption to change";
}

// Woken only at the moment it goes dark, the indicator stays lit just as long as
// one stepped every 10 ms.
TEST_F(WindowSlots, TheSerialIndicatorGoesDark200msAfterAReplyWhateverTheWakes) {
    for (const std::uint32_t passEvery : {10u, 50u, 200u}) {
        passAt(0);
        MZ_alluse::serialValues().SerialLinkCountdown = 20;
        std::uint32_t litAt = 0;
        std::uint32_t darkAt = 0;
        for (std::uint32_t t = 10; t <= 400 && darkAt == 0; t += passEvery) {
            passAt(t);
            const bool lit = backColour(*window->Label串口连接) == kGreen;
            if (lit && litAt == 0)
                litAt = t;
            if (!lit && litAt != 0)
                darkAt = t;
        }
        EXPECT_EQ(darkAt - litAt, 200u) << "passes every " << passEvery << " ms";
        M_00_main::resetLoopForTest();
    }
}

// The lamp's time starts when the reply or answer is seen, however long the loop
// slept or the exchange waited before: a count set 350 ms after the last pass
// still keeps its lamp lit 0.2 s or 0.3 s from the pass that finds it.
TEST_F(WindowSlots, ALampCountSetLongAfterTheLastPassRunsItsWholeTime) {
    passAt(0);
    loop.now = start + 350;
    MZ_alluse::serialValues().SerialLinkCountdown = 20;
    M_项目使用::projectValues().NetLinkCountdown = 30;
    runLoopUntil(900);
    ASSERT_EQ(serialChanges.litAt.size(), 1u);
    ASSERT_EQ(netChanges.litAt.size(), 1u);
    EXPECT_EQ(serialChanges.litAt[0], 350u);
    EXPECT_EQ(serialChanges.darkAt.at(0), 550u);
    EXPECT_EQ(netChanges.litAt[0], 350u);
    EXPECT_EQ(netChanges.darkAt.at(0), 650u);
}

// A controller that answers 100 or 200 ms into the exchange: the reply is seen
// inside the 1000 ms slot, the exchange ends 3 ms later, the lamp lights at the
// next step and stays lit 0.2 s, however late in the second the reply came. The loop wakes for the
// lamp only when it lights and when it goes dark.
TEST_F(WindowSlots, TheSerialLampIsLit200msAfterAReplyThatComesLateInTheExchange) {
    for (const std::uint32_t replyAfter : {1u, 100u, 200u}) {
        SCOPED_TRACE(replyAfter);
        std::vector<std::uint32_t> repliesAt;
        const platform::TestSeam exchange = M_00_main::loopObserverForTest([&](int slot) {
            if (slot != 6)
                return;
            loop.now += replyAfter;
            repliesAt.push_back(loop.now - start);
            MZ_alluse::serialValues().SerialLinkCountdown = 20;
            loop.now += 3;
        });
        passes = 0;
        serialChanges = {};
        runLoopUntil(2900);
        ASSERT_EQ(serialChanges.darkAt.size(), repliesAt.size());
        for (std::size_t i = 0; i < repliesAt.size(); ++i) {
            EXPECT_LE(serialChanges.litAt[i] - repliesAt[i], 10u) << "reply " << i;
            EXPECT_EQ(serialChanges.darkAt[i] - serialChanges.litAt[i], 200u) << "reply " << i;
        }
        EXPECT_LE(passes, 3 * static_cast<int>(repliesAt.size()))
            << "a pass for the exchange, one as the lamp lights, one as it goes dark";
        M_00_main::resetLoopForTest();
        loop.now = start;
    }
}

// The start routine shows the main window only when someone sees it. Seen, the
// window is painted and the loop wakes for the lamps and the grid; unseen, an idle
// stretch in which the lamps light and go dark and a room's caption changes paints
// nothing, only the 1000 ms slot wakes the loop, and the lamps and the grid are
// left as they are: their counts step and the tables change, no widget follows.
TEST(NobodyLooks, NothingIsPaintedAndOnlyTheExchangeWakesTheLoop) {
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen" : "nobody looks");
        const SharedValuesGuard sharedValues;
        LoopOnTestClock loop{9'000'000};
        const platform::TestSeam seenSeam = platform::windowsSeenForTest(seen);
        PaintCounter paints;
        const M_00_main::Program program = M_00_main::createProgram();
        const std::unique_ptr<Form主窗体> mainWindow(program.main);
        // Only the main window matters here: without the serial link and the cashier
        // exchange the 1000 ms slot opens no port and asks no server.
        delete program.serial;
        delete program.http;
        delete program.cashier;
        loop.program.main = program.main;
        EXPECT_EQ(mainWindow->isVisible(), seen);
        const QString captionBefore = mainWindow->Command房间(1)->text();
        const QColor serialLampBefore = backColour(*mainWindow->Label串口连接);
        const QColor netLampBefore = backColour(*mainWindow->LabelTCP_IP连接);

        int replies = 0;
        const platform::TestSeam exchange = M_00_main::loopObserverForTest([&](int slot) {
            if (slot != 6)
                return;
            ++replies;
            MZ_alluse::serialValues().SerialLinkCountdown = 20;
            M_项目使用::projectValues().NetLinkCountdown = 30;
            M_房间::roomValues().RoomName[1] = QStringLiteral("R%1").arg(replies);
        });
        int passes = 0;
        for (;;) {
            const std::uint32_t wake =
                loop.now + M_00_main::msUntilNextWake(loop.now, loop.program);
            if (wake - loop.start > 3000)
                break;
            loop.now = wake;
            M_00_main::Fun_主循环(loop.program);
            QCoreApplication::processEvents();
            ++passes;
        }
        EXPECT_EQ(replies, 4);
        if (seen) {
            EXPECT_GT(paints.total(), 0);
            EXPECT_GT(passes, 2 * replies) << "woken for the lamps and the grid as well";
            continue;
        }
        EXPECT_EQ(paints.total(), 0);
        EXPECT_EQ(passes, replies) << "woken for the 1000 ms slot alone";
        EXPECT_EQ(mainWindow->Command房间(1)->text(), captionBefore);
        EXPECT_EQ(backColour(*mainWindow->Label串口连接), serialLampBefore);
        EXPECT_EQ(backColour(*mainWindow->LabelTCP_IP连接), netLampBefore);
        EXPECT_EQ(M_房间::roomValues().RoomName[1], QStringLiteral("R4"));
    }
}

} // namespace
