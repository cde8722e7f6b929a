#include "platform/number_text.h"
#include "serial/mz_alluse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace MZ_alluse;
using platform::textToNumber;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(Numbers, TextToNumberAcceptsDecimalAndHexAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {" 17 ", 17},
        {"-3", -3},
        {"+8", 8},
        {"&H1F", 31},
        {"&hff", 255},
        {"&HFFFFFFFF", 0xFFFFFFFFLL},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"&H", std::nullopt},
        {"&HG1", std::nullopt},
        {"&H123456789", std::nullopt},
        {"-", std::nullopt},
        {"9999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textToNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(Numbers, PaddingNeverShortensAndChangesTheCallersText) {
    QString fiveChars = QStringLiteral("12345");
    EXPECT_EQ(Fun_左补零(fiveChars, 4), QStringLiteral("12345"));
    QString shortText = QStringLiteral("7");
    EXPECT_EQ(Fun_左补零(shortText, 3), QStringLiteral("007"));
    EXPECT_EQ(shortText, QStringLiteral("007"));
    QString filled = QStringLiteral("ab");
    EXPECT_EQ(Fun_左补齐(filled, 4, QStringLiteral("x")), QStringLiteral("xxab"));
}

TEST(Numbers, ByteParts) {
    struct Case {
        std::int64_t value;
        int part;
        const char* expected;
    };
    const Case sixteen[] = {{300, 1, "&H01"}, {300, 2, "&H2C"},     {-1, 1, "&HFF"},
                            {-1, 2, "&HFF"},  {0x12345, 1, "&H23"}, {300, 3, ""}};
    for (const Case& c : sixteen)
        EXPECT_EQ(Fun_16位取字节(c.value, c.part), QString::fromLatin1(c.expected))
            << c.value << " part " << c.part;
    const Case thirtyTwo[] = {
        {100, 1, "&H00"},        {100, 2, "&H00"},        {100, 3, "&H00"}, {100, 4, "&H64"},
        {0x12345678, 1, "&H12"}, {0x12345678, 4, "&H78"}, {100, 0, ""},     {100, 5, ""}};
    for (const Case& c : thirtyTwo)
        EXPECT_EQ(Fun_32位取字节(c.value, c.part), QString::fromLatin1(c.expected))
            << c.value << " part " << c.part;

    EXPECT_EQ(Fun_字节合16位(0x01, 0x2C), 300);
    EXPECT_EQ(Fun_字节合16位(0x7F, 0xFF), 32767);
    EXPECT_EQ(Fun_字节合32位(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    // Every 16-bit part pair goes back to the same value for 0 to 32767.
    for (int v : {0, 1, 255, 256, 10, 254, 32767}) {
        const auto high = textToNumber(Fun_16位取字节(v, 1));
        const auto low = textToNumber(Fun_16位取字节(v, 2));
        ASSERT_TRUE(high && low);
        EXPECT_EQ(Fun_字节合16位(static_cast<std::uint8_t>(*high), static_cast<std::uint8_t>(*low)),
                  v);
    }
}

TEST(Numbers, Mod256) {
    const std::pair<int, int> cases[] = {{511, 255},
                                         {256, 0},
                                         {-3, -3},
                                         {255, 255},
                                         {0, 0},
                                         {1000, 232},
                                         {256 * 5000 + 7, 7},
                                         {256 * 5001 + 7, 263}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(Fun_模256(value), expected) << value;
}

TEST(HexText, HexStringToBytes) {
    struct Case {
        const char* text;
        int arraySize;
        int expectedCount;
        std::vector<std::uint8_t> expectedBytes; // from index 1
        const char* textAfter;
    };
    const Case cases[] = {
        {"AA 55\r\n01", 10, 3, bytes({0xAA, 0x55, 0x01}), "AA5501"},
        {"be8c974f", 10, 4, bytes({0xBE, 0x8C, 0x97, 0x4F}), "be8c974f"},
        {"BE 8C 97 4F", 10, 4, bytes({0xBE, 0x8C, 0x97, 0x4F}), "BE8C974F"},
        {"", 10, 0, {}, ""},
        {"ABC", 10, 0, {}, "ABC"},
        {"A B C", 10, 0, {}, "ABC"},
        {"AAZZ11", 10, 0, bytes({0xAA}), "AAZZ11"},      // bytes before the bad pair stay
        {"010203", 3, 0, bytes({0x01, 0x02}), "010203"}, // the third byte has no room
        {"0102", 3, 2, bytes({0x01, 0x02}), "0102"},
        {"01\n02", 10, 0, {}, "01\n02"}, // a lone LF is no separator
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> area(static_cast<std::size_t>(c.arraySize), 0);
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(Fun_Hex串转字节(text, area), c.expectedCount) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.textAfter)) << c.text;
        EXPECT_EQ(area[0], 0) << c.text;
        for (std::size_t i = 0; i < c.expectedBytes.size(); ++i)
            EXPECT_EQ(area[i + 1], c.expectedBytes[i]) << c.text << " byte " << i + 1;
    }
}

// The low digits of the value, upper case, padded with zeros to the width.
TEST(HexText, HexDigitsKeepTheLowDigitsAtTheWidth) {
    const struct {
        std::uint64_t value;
        int width;
        const char* expected;
    } cases[] = {{0, 2, "00"},
                 {0x0A, 2, "0A"},
                 {0xFF, 2, "FF"},
                 {0x1AB, 2, "AB"},
                 {0xBEEF, 4, "BEEF"},
                 {0x12345678, 8, "12345678"},
                 {0xFFFFFFFF, 8, "FFFFFFFF"},
                 {0xFFFFFFFFFFFFFFFF, 4, "FFFF"},
                 {0x5, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::hexDigits(c.value, c.width), QString::fromLatin1(c.expected))
            << c.value << " width " << c.width;
    EXPECT_EQ(platform::hexPairAt(QStringLiteral("x7f"), 1), 0x7F);
    EXPECT_EQ(platform::hexPairAt(QStringLiteral("7"), 0), std::nullopt);
}

TEST(HexText, TextAsUtf16Hex) {
    EXPECT_EQ(Fun_文本转Hex(QStringLiteral("A房")), QStringLiteral("0041623F"));
    EXPECT_EQ(Fun_Hex转文本(QStringLiteral("0041623F")), QStringLiteral("A房"));
    EXPECT_EQ(Fun_Hex转文本(QString()), QString());
    EXPECT_EQ(Fun_Hex转文本(QStringLiteral("004100")), QStringLiteral("A"));
    EXPECT_EQ(Fun_Hex转文本(QStringLiteral("0041XYZW0042")), QStringLiteral("A"));
}

TEST(ByteCursor, TextFieldsAndRoundTrip) {
    std::vector<std::uint8_t> area;
    int pos = 0;
    Fun_写文本(QString(), area, pos);
    EXPECT_EQ(area, bytes({0x00}));
    EXPECT_EQ(pos, 1);

    area.clear();
    pos = 0;
    Fun_写文本(QStringLiteral("A"), area, pos);
    EXPECT_EQ(area, bytes({0x04, 0x00, 0x41}));

    const QString texts[] = {QStringLiteral("包厢101"), QStringLiteral("192.168.1.20"),
                             QString(30, QChar(u'房')), QString()};
    area.clear();
    pos = 0;
    for (const QString& t : texts)
        Fun_写文本(t, area, pos);
    Fun_写文本(QString(31, QChar(u'x')) + QStringLiteral("y"), area, pos);
    const int end = pos;
    pos = 0;
    for (const QString& t : texts)
        EXPECT_EQ(Fun_读文本(area, pos), t);
    EXPECT_EQ(Fun_读文本(area, pos), QString(30, QChar(u'x'))); // cut to 30 characters
    EXPECT_EQ(pos, end);
    EXPECT_EQ(area[static_cast<std::size_t>(end - 61)], 120);
}

TEST(ByteCursor, ACutTextNeverKeepsHalfASurrogatePair) {
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {QString(29, u'a') + emoji, QString(29, u'a')}, // the pair would be split: left out
        {QString(28, u'a') + emoji + u'b', QString(28, u'a') + emoji}, // the pair fits
        {emoji.repeated(16), emoji.repeated(15)},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> area;
        int pos = 0;
        Fun_写文本(c.text, area, pos);
        pos = 0;
        EXPECT_EQ(Fun_读文本(area, pos), c.kept) << c.text.toStdString();
    }
}

TEST(ByteCursor, NumbersAndReadsPastTheEnd) {
    std::vector<std::uint8_t> area;
    int pos = 2;
    Fun_写32位(0x01020304u, area, pos);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(area, bytes({0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(Fun_读32位(2, area), 0x01020304u);
    Fun_写字节(0xAB, area, pos);
    EXPECT_EQ(pos, 3);

    int at = 5;
    EXPECT_EQ(Fun_读字节(area, at), 4);
    EXPECT_EQ(Fun_读字节(area, at), 0); // beyond the end
    EXPECT_EQ(at, 7);
    EXPECT_EQ(Fun_读32位(4, area), 0x03040000u);
    // A length byte that promises more than the array holds reads zeros, never past it.
    const auto truncated = bytes({0x10, 0x00, 0x41});
    at = 0;
    EXPECT_EQ(Fun_读文本(truncated, at).left(1), QStringLiteral("A"));
    EXPECT_EQ(at, 9);
}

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

TEST(Addresses, ControllerNumberIsTheFourthPart) {
    const std::pair<const char*, int> cases[] = {
        {"192.168.1.20", 20},
        {"192.168.1.255", 0},
        {"192.168.1.0", 0},
        {"192.168.1", 0},
        {" 10. 0 .0. 7 ", 7},
        {"1.2.3.x", 0},
        {"", 0},
        {"1.2.3.4.5", 0},
        {"1.2.3.", 0},
        {"1.2.3.300", 300},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(Fun_IP末段(QString::fromLatin1(text)), expected) << text;
}

} // namespace
