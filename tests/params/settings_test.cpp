// The settings object: what each setter takes and refuses, and the save that every
// value stored asks for.

#include "params/settings.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/program_folder.h"
#include "support/shared_values_guard.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace {

using M_参数保存::Setting;
using M_参数保存::Settings;

class SettingsObject : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    const platform::TestSeam folderSeam = platform::programFolderForTest(folder.path());
    SharedValuesGuard sharedValues;
    Settings settings;
    std::vector<Setting> heard;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Every notification from the settings object is recorded, so each test can check which
        // setting was reported and how often.
        settings.onChanged = [this](Setting what) { heard.push_back(what); };
    }

    // The save asked for since the last look (the 100 ms slot's countdown armed
    // for its second call) and what was told, both forgotten again.
    bool saveRequested() {
        // A request arms the countdown at 2. Resetting it to 0 makes each check see only the
        // requests made since the previous check.
        const bool requested = M_参数保存::parameterValues().SaveCountdown == 2;
        M_参数保存::parameterValues().SaveCountdown = 0;
        return requested;
    }
    // std::exchange returns the recorded list and leaves heard empty.
    std::vector<Setting> takeHeard() { return std::exchange(heard, {}); }
};

std::int32_t& sceneOf(int state) {
    return M_项目使用::projectValues().StateScene[static_cast<std::size_t>(state)];
}

TEST_F(SettingsObject, EachNumberTakesWhatTheWindowOffersAndRefusesTheRest) {
    using M_房间::roomValues;
    using M_项目使用::projectValues;
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
    // value refers to the stored field itself, so the test can both read it after a setter and
    // preset it before the refusals.
    struct Case {
        const char* what;
        std::function<bool(std::int32_t)> set;
        std::int32_t& value;
        Setting told;
        std::vector<std::int32_t> taken;
        std::vector<std::int32_t> refused;
    };
    // Scenes take 1 to 30 and 41 to 42, so 31 and 40 are refused along with 0, 43 and -1. A delay
    // takes any int32, and the lock is passed as a bool.
    const std::vector<Case> cases{
        {"room count",
         [&](int v) { return settings.setRoomCount(v); },
         roomValues().RoomCount,
         Setting::RoomCount,
         {1, 254},
         {0, 255, -1}},
        {"port",
         [&](int v) { return settings.setComPort(v); },
         MZ_alluse::serialValues().ComPort,
         Setting::ComPort,
         {1, 255},
         {0, 256}},
        {"font size",
         [&](int v) { return settings.setFontSize(v); },
         roomValues().FontSize,
         Setting::FontSize,
         {1, 30},
         {0, 31}},
        {"query interval",
         [&](int v) { return settings.setQueryInterval(v); },
         projectValues().QueryInterval,
         Setting::QueryInterval,
         {1, 30},
         {0, 31}},
        {"repeat count",
         [&](int v) { return settings.setRepeatCount(v); },
         roomValues().RepeatCount,
         Setting::RepeatCount,
         {1, 10},
         {0, 11}},
        {"scene",
         [&](int v) { return settings.setStateScene(10, v); },
         sceneOf(10),
         Setting::StateScene,
         {1, 30, 41, 42},
         {0, 31, 40, 43, -1}},
        {"delay",
         [&](int v) { return settings.setStateDelay(1, v); },
         projectValues().StateDelay[1],
         Setting::StateDelay,
         {kLowest, -1, 0, kHighest},
         {}},
        {"lock",
         [&](int v) { return settings.setStateLock(4, v != 0); },
         projectValues().StateLock[4],
         Setting::StateLock,
         {1, 0},
         {}},
    };
    for (const Case& c : cases) {
        for (const std::int32_t value : c.taken) {
            SCOPED_TRACE(testing::Message() << c.what << " " << value);
            // A taken value is stored, asks for a save and gives exactly one notification of its
            // kind.
            EXPECT_TRUE(c.set(value));
            EXPECT_EQ(c.value, value);
            EXPECT_TRUE(saveRequested());
            EXPECT_EQ(takeHeard(), std::vector{c.told});
        }
        // The preset 7 lies outside every refused list, so a refused call that wrote anything
        // would show up in the check below.
        c.value = 7;
        for (const std::int32_t value : c.refused) {
            SCOPED_TRACE(testing::Message() << c.what << " " << value << " refused");
            EXPECT_FALSE(c.set(value));
            EXPECT_EQ(c.value, 7);
            EXPECT_FALSE(saveRequested());
            EXPECT_TRUE(takeHeard().empty());
        }
    }
}

TEST_F(SettingsObject, TextsAreStoredAsGiven) {
    using M_项目使用::projectValues;
    // Line breaks, blanks and length stay: the room cycle removes the blanks, the
    // file keeps 30 characters, a save cuts a Link text to 250 in memory.
    for (const QString& text : {QString(), QStringLiteral(" a b\r\n01 "), QString(300, u'F')}) {
        SCOPED_TRACE(text.left(12).toStdString());
        settings.setCashierHost(text);
        settings.setSettingsPassword(text);
        EXPECT_TRUE(settings.setStateNLink(2, text));
        EXPECT_TRUE(settings.setStateLink(3, text));
        // kMaxRooms is the last room the setters accept; the test below shows that the next number
        // is refused.
        EXPECT_TRUE(settings.setRoomName(M_房间::kMaxRooms, text));
        EXPECT_TRUE(settings.setRoomAddress(1, text));
        EXPECT_EQ(projectValues().CashierHost, text);
        EXPECT_EQ(M_参数保存::parameterValues().SettingsPassword, text);
        EXPECT_EQ(projectValues().StateNLink[2], text);
        EXPECT_EQ(projectValues().StateLink[3], text);
        EXPECT_EQ(M_房间::roomValues().RoomName[M_房间::kMaxRooms], text);
        EXPECT_EQ(M_房间::roomValues().RoomAddress[1], text);
        // Each setter arms the same countdown again, so the six calls leave one pending request.
        EXPECT_TRUE(saveRequested());
        EXPECT_EQ(takeHeard(),
                  (std::vector{Setting::CashierHost, Setting::SettingsPassword, Setting::StateNLink,
                               Setting::StateLink, Setting::RoomName, Setting::RoomAddress}));
    }
}

TEST_F(SettingsObject, TheValueAlreadyHeldAsksForASaveAgain) {
    ASSERT_TRUE(settings.setFontSize(12));
    ASSERT_TRUE(saveRequested());
    // Setting the value already held still counts: it is stored again, a save is asked for, and a
    // second notification follows.
    EXPECT_TRUE(settings.setFontSize(12));
    EXPECT_TRUE(saveRequested());
    EXPECT_EQ(takeHeard(), (std::vector{Setting::FontSize, Setting::FontSize}));
}

TEST_F(SettingsObject, RowsOtherThanTheTenStatesAndRoomsBeyondTheTableAreRefused) {
    // A known value in copy slot 0 shows that none of the refused calls wrote there.
    sceneOf(0) = 5; // the copy slot
    // Only rows 1 to 10 are states; 0 is the copy slot, and 11 and -1 lie outside the table.
    for (const int state : {0, 11, -1}) {
        SCOPED_TRACE(state);
        EXPECT_FALSE(settings.setStateScene(state, 1));
        EXPECT_FALSE(settings.setStateLock(state, true));
        EXPECT_FALSE(settings.setStateDelay(state, 3));
        EXPECT_FALSE(settings.setStateNLink(state, QStringLiteral("AA")));
        EXPECT_FALSE(settings.setStateLink(state, QStringLiteral("AA")));
        EXPECT_FALSE(settings.copyStateToSlot(state));
        EXPECT_FALSE(settings.pasteSlotToState(state));
    }
    // Page 3's buttons beyond the table's last room, and no room at all.
    for (const int room : {0, M_房间::kMaxRooms + 1, 300}) {
        SCOPED_TRACE(room);
        EXPECT_FALSE(settings.setRoomName(room, QStringLiteral("x")));
        EXPECT_FALSE(settings.setRoomAddress(room, QStringLiteral("x")));
    }
    EXPECT_EQ(sceneOf(0), 5);
    EXPECT_FALSE(saveRequested());
    EXPECT_TRUE(heard.empty());
}

TEST_F(SettingsObject, ACopyAsksForNoSaveAndAPasteForOne) {
    using M_项目使用::projectValues;
    ASSERT_TRUE(settings.setStateScene(2, 41));
    ASSERT_TRUE(settings.setStateDelay(2, 30));
    ASSERT_TRUE(settings.setStateLink(2, QStringLiteral("0A0B")));
    // Clears the request and the notifications left by the setup, so the copy is checked on its
    // own.
    saveRequested();
    takeHeard();

    EXPECT_TRUE(settings.copyStateToSlot(2));
    EXPECT_FALSE(saveRequested()) << "the copy slot is not stored";
    EXPECT_TRUE(takeHeard().empty());
    // The paste carries state 2's scene, delay and Link text into state 5 and gives a single
    // StateRow notification.
    EXPECT_TRUE(settings.pasteSlotToState(5));
    EXPECT_EQ(sceneOf(5), 41);
    EXPECT_EQ(projectValues().StateDelay[5], 30);
    EXPECT_EQ(projectValues().StateLink[5], QStringLiteral("0A0B"));
    EXPECT_TRUE(saveRequested());
    EXPECT_EQ(takeHeard(), std::vector{Setting::StateRow});
}

TEST_F(SettingsObject, ABurstOfChangesIsWrittenOnceOnTheSecondServiceCallAfterTheLast) {
    settings.setRoomCount(20);
    settings.setCashierHost(QStringLiteral("cashier.local"));
    // The two setters each armed the countdown at 2; this tick brings it to 1 without writing.
    M_参数保存::Fun_参数保存服务(false);
    settings.setStateScene(3, 42);
    // setStateScene armed the countdown again, so this tick leaves it at 1 once more and nothing
    // is written.
    M_参数保存::Fun_参数保存服务(false);
    const QString path = M_参数保存::parameterFilePath();
    EXPECT_FALSE(QFile::exists(path));
    M_参数保存::Fun_参数保存服务(false);
    ASSERT_TRUE(QFile::exists(path));

    // The shared values are reset so that the read below is the only source of the three values
    // checked.
    resetAllSharedValues();
    M_参数保存::Fun_参数读取();
    EXPECT_EQ(M_房间::roomValues().RoomCount, 20);
    EXPECT_EQ(M_项目使用::projectValues().CashierHost, QStringLiteral("cashier.local"));
    EXPECT_EQ(sceneOf(3), 42);
    ASSERT_TRUE(QFile::remove(path));
    // After the write the countdown stays at zero, so twenty more ticks must not create the
    // removed file again.
    for (int call = 0; call < 20; ++call)
        M_参数保存::Fun_参数保存服务(false);
    EXPECT_FALSE(QFile::exists(path)) << "written more than once";
}

} // namespace
