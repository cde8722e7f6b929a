// What the program's load does with the main window and the parameter file.

#include "rooms/main_window_load.h"

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "rooms/form_main.h"
#include "support/shared_values_guard.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the temporary folder exists before folderSeam points
// the program folder at its path. Every test therefore starts from an empty folder, and
// message-box texts are collected in messages instead of being shown.
class MainWindowLoad : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QStringList messages;
    const platform::TestSeam folderSeam = platform::programFolderForTest(folder.path());
    // Each message-box text is appended to messages, so a test can check which messages appeared
    // and in what order.
    const platform::TestSeam recorder =
        platform::messageBoxRecorderForTest([this](const QString& text) { messages << text; });
    SharedValuesGuard sharedValues;
};

TEST_F(MainWindowLoad, WithoutAParameterFileTenRoomsAreInUse) {
    Form主窗体 window;
    M_房间::loadMainWindow(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("R-7300 澄川收银对接A14"));
    EXPECT_EQ(platform::applicationTitle(), window.windowTitle());
    EXPECT_EQ(M_房间::roomValues().RoomCount, 10);
    EXPECT_EQ(M_房间::roomValues().CurPage, 1);
    EXPECT_TRUE(messages.isEmpty());
    // Loading without a parameter file uses the defaults and does not write a file.
    EXPECT_FALSE(QFile::exists(M_参数保存::parameterFilePath()));
}

// Ten rooms is the load's own default. Rooms are saved as 120, then zeroed, so that only reading
// the file can bring back 120. Because 120 survives, the file is read after the default count is
// set.
TEST_F(MainWindowLoad, TheParameterFileIsReadAfterTheRoomCountIsSet) {
    M_房间::roomValues().RoomCount = 120;
    M_房间::roomValues().RoomName[1] = QStringLiteral("房1");
    ASSERT_TRUE(M_参数保存::Fun_参数保存());
    M_房间::roomValues().RoomCount = 0;
    M_房间::roomValues().RoomName = {};

    Form主窗体 window;
    M_房间::loadMainWindow(window);
    EXPECT_EQ(M_房间::roomValues().RoomCount, 120);
    EXPECT_EQ(M_房间::roomValues().RoomName[1], QStringLiteral("房1"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindowLoad, ABadParameterFileShowsFileErrorAndKeepsTenRooms) {
    QFile file(M_参数保存::parameterFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These four bytes are not a parameter file the load accepts.
    file.write("\x18\x12\x04\x00", 4);
    file.close();

    Form主窗体 window;
    M_房间::loadMainWindow(window);
    // Exactly one message, and the default of ten rooms is kept.
    EXPECT_EQ(messages, QStringList{QStringLiteral("文件错误！")});
    EXPECT_EQ(M_房间::roomValues().RoomCount, 10);
}

TEST_F(MainWindowLoad, LegendCaptionsComeFromSystemIniAndNoRoomShowsBeforeTheFirstRefresh) {
    // The load reads the legend captions from this file. IniPath is cleared right after the load,
    // so later tests do not read it.
    M_00_main::appValues().IniPath = folder.filePath(QStringLiteral("system.ini"));
    QFile ini(M_00_main::appValues().IniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("房态01=空房\r\n房态10=测试\r\n");
    ini.close();

    Form主窗体 window;
    M_房间::loadMainWindow(window);
    M_00_main::appValues().IniPath.clear();
    // Legend n shows "[n]" followed by the value of the key for n written with two digits; with no
    // such key, as for 2, only "[n]" remains.
    EXPECT_EQ(window.Label状态(1)->text(), QStringLiteral("[1]空房"));
    EXPECT_EQ(window.Label状态(2)->text(), QStringLiteral("[2]"));
    EXPECT_EQ(window.Label状态(10)->text(), QStringLiteral("[10]测试"));
    // Label 0 exists but stays hidden.
    EXPECT_TRUE(window.Label状态(0)->isHidden());
    // The load's page choice ran while no room was in use.
    for (int b = 1; b <= Form主窗体::kRoomButtons; ++b)
        EXPECT_TRUE(window.Command房间(b)->isHidden()) << b;
    for (int p = 1; p <= Form主窗体::kPages; ++p)
        EXPECT_TRUE(window.Command翻页(p)->isHidden()) << p;
    // Even with no button shown, the first button of the page counts as selected.
    EXPECT_EQ(M_房间::roomValues().SelIndex, 1);
    EXPECT_TRUE(window.Text设置密码->isHidden());
    EXPECT_TRUE(window.Text房间名称->isHidden());
}

} // namespace
