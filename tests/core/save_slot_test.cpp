// The 100 ms slot runs the deferred save, and keeps an idle loop awake only
// while a save is coming up.

#include "core/main_loop.h"
#include "support/shared_values_guard.h"

#include "loop_on_test_clock.h"
#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/clock.h"
#include "platform/process_end.h"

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
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 10, loop.program), 990u)
        << "idle: only the 1000 ms slot";

    change(QStringLiteral("A"));
    EXPECT_EQ(M_00_main::msUntilNextWake(start + 10, loop.program), 90u)
        << "a pending save wakes the loop";
    passAt(60);
    change(QStringLiteral("B"));
    passAt(100);
    EXPECT_FALSE(written());
    passAt(200);
    ASSERT_TRUE(written());

    EXPECT_EQ(M_00_main::msUntilNextWake(start + 210, loop.program), 790u) << "idle again";
    QFile::remove(M_参数保存::parameterFilePath());
    for (std::uint32_t t = 300; t <= 2000; t += 100)
        passAt(t);
    EXPECT_FALSE(written()) << "written more than once";
}

// A change made just before the stop request, and one made while the program
// stops (events still run then), are both in the file when the program ends.
TEST_F(SaveSlot, AChangeJustBeforeOrDuringTheStopIsWrittenAsTheProgramEnds) {
    int ended = 0;
    const auto endSeam = platform::endProcessHookForTest([&](int) { ++ended; });
    passAt(0);
    change(QStringLiteral("A"));
    M_00_main::appValues().ExitFlag = true;
    loop.advancesOnRead = true;
    passAt(50); // the 100 ms slot is not due: the stop begins with the save pending
    EXPECT_FALSE(written());
    for (int stoppingPass = 2; ended == 0 && stoppingPass < 100; ++stoppingPass) {
        if (stoppingPass == 30)
            change(QStringLiteral("B"));
        M_00_main::Fun_主循环(loop.program);
    }
    ASSERT_EQ(ended, 1);
    ASSERT_TRUE(written());
    QFile file(M_参数保存::parameterFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    M_房间::roomValues().RoomName[1].clear();
    ASSERT_TRUE(M_参数保存::decodeParameters(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())}));
    EXPECT_EQ(M_房间::roomValues().RoomName[1], QStringLiteral("B"));
}

} // namespace
