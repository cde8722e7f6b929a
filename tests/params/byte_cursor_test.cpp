// The parameter file's fields: numbers as bytes, texts as UTF-16 hex, and the
// cursor that writes and reads them.

#include "params/byte_cursor.h"
#include "platform/number_text.h"
#include "support/byte_list.h"

#include <gtest/gtest.h>

using namespace MZ_alluse;
using platform::textToNumber;

namespace {

TEST(Numbers, ByteParts) {
    struct Case {
        std::int64_t value;
        int part;
        const char* expected;
    };
    // 300 is 0x012C, so part 1 is the high byte and part 2 the low one. For 0x12345 only the low
    // 16 bits count, which gives 23, and part 3 gives an empty text.
    const Case sixteen[] = {{300, 1, "&H01"}, {300, 2, "&H2C"},     {-1, 1, "&HFF"},
                            {-1, 2, "&HFF"},  {0x12345, 1, "&H23"}, {300, 3, ""}};
    for (const Case& c : sixteen)
        EXPECT_EQ(Fun_16位取字节(c.value, c.part), QString::fromLatin1(c.expected))
            << c.value << " part " << c.part;
    // For 32 bits, part 1 is the most significant byte and part 4 the least. 100 gives 00 00 00
    // 64, and parts outside 1 to 4 give empty text.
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

TEST(HexText, TextAsUtf16Hex) {
    // Each UTF-16 unit becomes four hex digits, high byte first, so "A" becomes 0041.
    EXPECT_EQ(Fun_文本转Hex(QStringLiteral("A房")), QStringLiteral("0041623F"));
    EXPECT_EQ(Fun_Hex转文本(QStringLiteral("0041623F")), QStringLiteral("A房"));
    EXPECT_EQ(Fun_Hex转文本(QString()), QString());
    // A trailing group shorter than four digits is dropped, and reading stops at the first group
    // that is not hex.
    EXPECT_EQ(Fun_Hex转文本(QStringLiteral("004100")), QStringLiteral("A"));
    EXPECT_EQ(Fun_Hex转文本(QStringLiteral("0041XYZW0042")), QStringLiteral("A"));
}

TEST(ByteCursor, TextFieldsAndRoundTrip) {
    std::vector<std::uint8_t> area;
    int pos = 0;
    Fun_写文本(QString(), area, pos);
    // An empty text is stored as just a length byte of 0, and pos moves past it.
    EXPECT_EQ(area, bytes({0x00}));
    EXPECT_EQ(pos, 1);

    area.clear();
    pos = 0;
    Fun_写文本(QStringLiteral("A"), area, pos);
    // The length byte counts hex digits: "A" is 4 digits, stored as the two bytes 00 41.
    EXPECT_EQ(area, bytes({0x04, 0x00, 0x41}));

    const QString texts[] = {QStringLiteral("包厢101"), QStringLiteral("192.168.1.20"),
                             QString(30, QChar(u'房')), QString()};
    area.clear();
    pos = 0;
    for (const QString& t : texts)
        Fun_写文本(t, area, pos);
    // A text of 32 characters is stored cut to its first 30, so only x's are read back.
    Fun_写文本(QString(31, QChar(u'x')) + QStringLiteral("y"), area, pos);
    const int end = pos;
    pos = 0;
    for (const QString& t : texts)
        EXPECT_EQ(Fun_读文本(area, pos), t);
    EXPECT_EQ(Fun_读文本(area, pos), QString(30, QChar(u'x'))); // cut to 30 characters
    EXPECT_EQ(pos, end);
    // The last field is 1 length byte plus 60 data bytes, so its length byte sits 61 before the
    // end and holds 30 × 4 = 120.
    EXPECT_EQ(area[static_cast<std::size_t>(end - 61)], 120);
}

TEST(ByteCursor, ACutTextNeverKeepsHalfASurrogatePair) {
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        QString text;
        QString kept;
    };
    // The cut is at 30 UTF-16 units. 29 a's plus an emoji would need 31 units, so the whole emoji
    // is left out. 16 emojis keep 15, which is exactly 30 units.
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
    // The area grows to hold the four bytes, written high byte first at index 2, but the 32-bit
    // write does not move pos. The byte write after it does move pos, by one.
    Fun_写32位(0x01020304u, area, pos);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(area, bytes({0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(Fun_读32位(2, area), 0x01020304u);
    Fun_写字节(0xAB, area, pos);
    EXPECT_EQ(pos, 3);

    int at = 5;
    EXPECT_EQ(Fun_读字节(area, at), 4);
    // A read past the end gives 0 and still advances the position.
    EXPECT_EQ(Fun_读字节(area, at), 0); // beyond the end
    EXPECT_EQ(at, 7);
    // Bytes 4 and 5 hold 3 and 4, and the two missing bytes read as 0, giving 0x03040000.
    EXPECT_EQ(Fun_读32位(4, area), 0x03040000u);
    // A length byte that promises more than the array holds reads zeros, never past it.
    const auto truncated = bytes({0x10, 0x00, 0x41});
    at = 0;
    // 0x10 promises 16 hex digits, which is 8 bytes. Reading takes "A" from the two real bytes,
    // fills the rest with zeros and ends at 1 + 8 = 9.
    EXPECT_EQ(Fun_读文本(truncated, at).left(1), QStringLiteral("A"));
    EXPECT_EQ(at, 9);
}

} // namespace
