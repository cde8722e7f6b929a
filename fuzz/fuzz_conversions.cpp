// The hex, number and text conversions, fed arbitrary bytes.
//
// Input: the first 8 bytes are a number (big-endian), the rest a text (read as
// UTF-8, and its bytes also as UTF-16 code units). Properties:
// - hex -> bytes -> hex: a text that converts gives back its own digits;
// - text -> four-digit hex -> text, and text field -> text (first 30 characters,
//   never half of a pair);
// - a number's 16- and 32-bit byte texts read back as its low 16 and 32 bits;
//   32-bit cursor fields read back as written;
// - decimal and "&H" texts of a number read back as the number (platform::textToNumber);
// - modulo 256 keeps the remainder; left padding never shortens and pads to the width;
// - a controller number is never 255 and comes only from an address of four parts.

#include "fuzz_check.h"
#include "params/byte_cursor.h"
#include "platform/number_text.h"
#include "rooms/room_address.h"
#include "serial/frame_protocol.h"
#include "serial/mz_alluse.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace MZ_alluse;
using platform::textToNumber;

std::int64_t numberIn(const std::uint8_t* data) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | data[i];
    return static_cast<std::int64_t>(value);
}

QString asUtf16(const std::uint8_t* data, std::size_t size) {
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += QChar(static_cast<char16_t>(data[i] << 8 | data[i + 1]));
    return text;
}

void hexToBytesAndBack(QString text) {
    std::array<std::uint8_t, 1001> bytes{};
    const int count = Fun_Hex串转字节(text, bytes);
    FUZZ_CHECK(!text.contains(u' '));
    FUZZ_CHECK(count >= 0 && count <= 1000);
    if (count == 0)
        return;
    QString digits;
    for (int i = 1; i <= count; ++i)
        digits += M_串口协议::Fun_字节Hex(bytes[static_cast<std::size_t>(i)]);
    FUZZ_CHECK(digits == text.toUpper());
}

void textRoundTrips(const QString& text) {
    const QString hex = Fun_文本转Hex(text);
    FUZZ_CHECK(hex.size() == text.size() * 4);
    FUZZ_CHECK(Fun_Hex转文本(hex) == text);

    std::vector<std::uint8_t> field;
    int written = 0;
    Fun_写文本(text, field, written);
    int read = 0;
    // The field keeps the first 30 characters, one fewer when the 30th is the
    // first half of a pair.
    const QString kept = leftWholeCharacters(text, 30);
    FUZZ_CHECK(
        kept.size() == std::min<qsizetype>(text.size(), 30) ||
        (kept.size() == 29 && text.at(29).isHighSurrogate() && text.at(30).isLowSurrogate()));
    FUZZ_CHECK(Fun_读文本(field, read) == kept);
    FUZZ_CHECK(read == written && written == 1 + 2 * static_cast<int>(kept.size()));
}

void numberRoundTrips(std::int64_t value) {
    const auto byteOf = [](const QString& text) {
        const auto number = textToNumber(text);
        FUZZ_CHECK(number && *number >= 0 && *number <= 255);
        return static_cast<std::uint8_t>(*number);
    };
    FUZZ_CHECK(Fun_字节合16位(byteOf(Fun_16位取字节(value, 1)), byteOf(Fun_16位取字节(value, 2))) ==
               (value & 0xFFFF));
    FUZZ_CHECK(Fun_字节合32位(byteOf(Fun_32位取字节(value, 1)), byteOf(Fun_32位取字节(value, 2)),
                              byteOf(Fun_32位取字节(value, 3)), byteOf(Fun_32位取字节(value, 4))) ==
               static_cast<std::uint32_t>(value));

    std::vector<std::uint8_t> array;
    Fun_写32位(static_cast<std::uint32_t>(value), array, 3);
    FUZZ_CHECK(Fun_读32位(3, array) == static_cast<std::uint32_t>(value));

    if (value > -1'000'000'000'000'000'000 && value < 1'000'000'000'000'000'000)
        FUZZ_CHECK(textToNumber(QString::number(value)) == value);
    const std::uint32_t low = static_cast<std::uint32_t>(value);
    FUZZ_CHECK(textToNumber(QStringLiteral("&H") + QString::number(low, 16)) == low);

    const int small = static_cast<int>(value % 2'000'000);
    const int reduced = Fun_模256(small);
    FUZZ_CHECK(((reduced - small) % 256) == 0);
    // At most 5000 subtractions are made.
    const int reducible = 256 + 5000 * 256;
    FUZZ_CHECK(small < 256 ? reduced == small
                           : (small >= reducible || (reduced >= 0 && reduced < 256)));
}

void looseTexts(const QString& text, std::int64_t value) {
    textToNumber(text);
    const int controller = Fun_IP末段(text);
    FUZZ_CHECK(controller != 255);
    if (controller != 0) {
        QString compact = text;
        compact.remove(u' ');
        FUZZ_CHECK(compact.count(u'.') == 3);
    }
    QString padded = text;
    const int width = static_cast<int>(value % 64);
    Fun_左补零(padded, width);
    FUZZ_CHECK(padded.endsWith(text));
    FUZZ_CHECK(padded.size() == std::max<qsizetype>(text.size(), width));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    const std::int64_t value = numberIn(data);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 8),
                                           static_cast<qsizetype>(size - 8));
    hexToBytesAndBack(text);
    textRoundTrips(text);
    textRoundTrips(asUtf16(data + 8, size - 8));
    numberRoundTrips(value);
    looseTexts(text, value);
    return 0;
}
