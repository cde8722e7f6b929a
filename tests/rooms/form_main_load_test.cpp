// What the main window does with the parameter file while it loads.

#include "rooms/form_main.h"

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MainWindowLoad : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QStringList messages;

    void SetUp() override {
        platform::setProgramFolderForTest(folder.path());
        platform::setMessageBoxRecorder([this](const QString& text) { messages << text; });
        M_房间::RoomCount = 0;
        M_房间::CurPage = 0;
    }
    void TearDown() override {
        platform::setProgramFolderForTest({});
        platform::setMessageBoxRecorder({});
        M_房间::RoomCount = 0;
        M_房间::CurPage = 0;
        M_房间::RoomName = {};
    }
};

TEST_F(MainWindowLoad, WithoutAParameterFileTenRoomsAreInUse) {
    Form主窗体 window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("R-7300 澄川收银对接A14"));
    EXPECT_EQ(QApplication::applicationDisplayName(), window.windowTitle());
    EXPECT_EQ(M_房间::RoomCount, 10);
    EXPECT_EQ(M_房间::CurPage, 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(QFile::exists(M_参数保存::parameterFilePath()));
}

TEST_F(MainWindowLoad, TheParameterFileIsReadAfterTheRoomCountIsSet) {
    M_房间::RoomCount = 120;
    M_房间::RoomName[1] = QStringLiteral("房1");
    ASSERT_TRUE(M_参数保存::Fun_参数保存());
    M_房间::RoomCount = 0;
    M_房间::RoomName = {};

    Form主窗体 window;
    EXPECT_EQ(M_房间::RoomCount, 120);
    EXPECT_EQ(M_房间::RoomName[1], QStringLiteral("房1"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindowLoad, ABadParameterFileShowsFileErrorAndKeepsTenRooms) {
    QFile file(M_参数保存::parameterFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x18\x12\x04\x00", 4);
    file.close();

    Form主窗体 window;
    EXPECT_EQ(messages, QStringList{QStringLiteral("文件错误！")});
    EXPECT_EQ(M_房间::RoomCount, 10);
}

} // namespace
