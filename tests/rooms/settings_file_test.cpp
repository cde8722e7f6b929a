// The key=value settings file that names the room states.

#include "rooms/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace MZ_alluse;

namespace {

class SettingsFile : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("system.ini")); }
    void write(const QByteArray& content) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(SettingsFile, LastMatchingLineWins) {
    write("房态01=空闲\r\n房态011=其他\r\n房态01 =带空格\r\n房态02=预订\r\n房态01=使用\r\n");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态01")), QStringLiteral("使用"));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态02")), QStringLiteral("预订"));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态03")), QString());
}

TEST_F(SettingsFile, ValuesAreNotTrimmedAndLineEndingsVary) {
    write("a= x \nb=y\rc=z=w");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("a")), QStringLiteral(" x "));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("b")), QStringLiteral("y"));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("c")), QStringLiteral("z=w"));
}

TEST_F(SettingsFile, MissingFileGivesEmptyValue) {
    EXPECT_EQ(Fun_读配置(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("k")), QString());
}

TEST_F(SettingsFile, Gb18030FileIsRead) {
    // "房态01=使用" in GB18030, as a file carried over from a Chinese installation.
    write("\xB7\xBF\xCC\xAC"
          "01=\xCA\xB9\xD3\xC3\r\n");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态01")), QStringLiteral("使用"));
}

TEST_F(SettingsFile, EachLineIsDecodedOnItsOwn) {
    // A GB18030 line ("房态02=预订") among UTF-8 lines: the UTF-8 names stay
    // readable and the GB18030 line is read as GB18030.
    write("\xE6\x88\xBF\xE6\x80\x81"
          "01=\xE4\xBD\xBF\xE7\x94\xA8\r\n"
          "\xB7\xBF\xCC\xAC"
          "02=\xD4\xA4\xB6\xA9\r\n"
          "\xE6\x88\xBF\xE6\x80\x81"
          "03=\xE7\xA9\xBA\xE9\x97\xB2");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态01")), QStringLiteral("使用"));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态02")), QStringLiteral("预订"));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态03")), QStringLiteral("空闲"));
}

// A settings file that is not a file is not opened (a FIFO without a writer would
// hold the start for good, a device would be read for ever): its names stay empty.
TEST_F(SettingsFile, AnythingButARegularFileIsNotReadAndNeverBlocks) {
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    const QString device = dir.filePath(QStringLiteral("device.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString fifoLink = dir.filePath(QStringLiteral("fifo-link.ini"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    for (const QString& path : {fifo, folder, device, fifoLink})
        EXPECT_EQ(Fun_读配置(path, QStringLiteral("房态01")), QString()) << path.toStdString();
}

// Only the start of a huge file is read, and an overlong line is skipped: the names
// around it are read as usual.
TEST_F(SettingsFile, ReadingIsBoundedAndAnOverlongLineIsSkipped) {
    write("房态01=空闲\r\n房态02=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\n房态03=使用\r\n");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态01")), QStringLiteral("空闲"));
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态02")), QString());

    write("房态01=空闲\r\n房态02=" + QByteArray(5000, 'x') + "\r\n房态03=使用\r\n");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态02")), QString());
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态03")), QStringLiteral("使用"));

    // A line cut by the bound is not read as if it were complete.
    write(QByteArray(64 * 1024 - 10, '\n') + "房态04=使用中的房间\r\n");
    EXPECT_EQ(Fun_读配置(path(), QStringLiteral("房态04")), QString());
}

TEST_F(SettingsFile, WriteFileWritesOneLine) {
    Fun_写文件(path(), QStringLiteral("房态01=空闲"));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QStringLiteral("房态01=空闲\r\n").toUtf8());
    Fun_写文件(path(), QString());
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\r\n"));
}

} // namespace
