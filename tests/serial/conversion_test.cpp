/*
 * Checks the text and number helpers: decimal and &H hex text to numbers, left padding, reduction
 * modulo 256, hex text to bytes, and fixed-width hex digits. Each test walks a table of inputs and
 * expected outputs, and each failure message names the failing input.
 */
#include "platform/number_text.h"
#include "serial/mz_alluse.h"
#include "support/byte_list.h"

#include <gtest/gtest.h>

using namespace MZ_alluse;
using platform::textToNumber;

namespace {

TEST(Numbers, TextToNumberAcceptsDecimalAndHexAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // &H takes at most eight hex digits, so nine are refused. Only a whole number is accepted,
    // with blanks around it and a sign allowed. A value past the 64-bit range is refused.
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

// Fun_左补零 pads the caller's own string in place and returns it; a text already at or above the
// width comes back unchanged.
TEST(Numbers, PaddingNeverShortensAndChangesTheCallersText) {
    QString fiveChars = QStringLiteral("12345");
    EXPECT_EQ(Fun_左补零(fiveChars, 4), QStringLiteral("12345"));
    QString shortText = QStringLiteral("7");
    EXPECT_EQ(Fun_左补零(shortText, 3), QStringLiteral("007"));
    EXPECT_EQ(shortText, QStringLiteral("007"));
    QString filled = QStringLiteral("ab");
    EXPECT_EQ(Fun_左补齐(filled, 4, QStringLiteral("x")), QStringLiteral("xxab"));
}

TEST(Numbers, Mod256) {
    // For example, 1000 gives 232, which is 1000 - 3 * 256; -3 comes back as it is.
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
        // Index 0 of the area is never written, so the bytes are compared from index 1.
        std::vector<std::uint8_t> expectedBytes; // from index 1
        const char* textAfter;
    };
    // Blanks and CR LF pairs are removed from the caller's text in place. An odd length, a bad
    // pair or a byte with no room returns 0, but bytes written before it stay: an area of 3 holds
    // only indices 1 and 2.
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
    // The low `width` hex digits are kept: 0x1AB at width 2 gives "AB", and width 0 gives an empty
    // text.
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
    // hexPairAt reads the two characters from the given index, "7f" here; a single character left
    // gives no value.
    EXPECT_EQ(platform::hexPairAt(QStringLiteral("x7f"), 1), 0x7F);
    EXPECT_EQ(platform::hexPairAt(QStringLiteral("7"), 0), std::nullopt);
}

} // namespace
