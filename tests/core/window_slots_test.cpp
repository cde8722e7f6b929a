// The slots that drive the main window: the 500 ms slot refreshes the room
// buttons, the 10 ms slot steps the link indicators and wakes an idle loop only
// while an indicator has something to do.

#include "core/main_loop.h"

#include "loop_on_test_clock.h"
#include "params/shared_values.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "rooms/form_main.h"
#include "serial/serial_shared.h"
#include "support/shared_values_guard.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WindowSlots : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;
    LoopOnTestClock loop{9'000'000};
    const std::uint32_t start = loop.start;
    const platform::TestSeam recorder = platform::messageBoxRecorderForTest([](const QString&) {});
    std::unique_ptr<Form主窗体> window = std::make_unique<Form主窗体>();
    void passAt(std::uint32_t ms) { loop.passAt(ms); }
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

TEST_F(WindowSlots, AnIdleLoopWakesFor10msStepsOnlyWhileAnIndicatorIsLitOrCounting) {
    passAt(0);
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 10), 490u) << "both dark: no 10 ms wake-ups";

    MZ_alluse::serialValues().SerialLinkCountdown = 2; // a controller reply came
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 5), 5u);
    passAt(10);
    passAt(20);
    EXPECT_EQ(MZ_alluse::serialValues().SerialLinkCountdown, 0);
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 25), 5u) << "still lit: it must be turned dark";
    passAt(30);
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 35), 465u);
}

} // namespace
