// The 100 ms slot runs the deferred save, and keeps an idle loop awake only
// while a save is coming up.

#include "core/main_loop.h"
#include "support/shared_values_guard.h"

#include "loop_on_test_clock.h"
#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SaveSlot : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;
    LoopOnTestClock loop{7'000'000};
    const std::uint32_t start = loop.start;

    void passAt(std::uint32_t ms) { loop.passAt(ms); }
    bool written() const { return QFile::exists(M_参数保存::parameterFilePath()); }
    void change(const QString& name) {
        M_房间::roomValues().RoomName[1] = name;
        M_参数保存::Fun_参数保存服务(true);
    }
};

TEST_F(SaveSlot, TwoChanges50msApartAreWrittenOnceOnTheSecondSlotAfterTheLast) {
    passAt(0); // every slot runs; nothing is pending
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 10), 990u) << "idle: only the 1000 ms slot";

    change(QStringLiteral("A"));
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 10), 90u) << "a pending save wakes the loop";
    passAt(60);
    change(QStringLiteral("B"));
    passAt(100);
    EXPECT_FALSE(written());
    passAt(200);
    ASSERT_TRUE(written());

    EXPECT_EQ(M_00_main::msUntilNextWake(start + 210), 790u) << "idle again";
    QFile::remove(M_参数保存::parameterFilePath());
    for (std::uint32_t t = 300; t <= 2000; t += 100)
        passAt(t);
    EXPECT_FALSE(written()) << "written more than once";
}

} // namespace
