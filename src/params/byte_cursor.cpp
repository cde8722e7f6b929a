/*
 * Packs numbers into big-endian bytes and texts into UTF-16 code units, both as hex text and in a
 * byte array walked by an int cursor. The writers extend the array with zeros up to the position
 * and the readers give 0 past its end, and each single-byte step moves the cursor by one whether
 * or not a byte was touched. A text is written with a length byte of four times its characters,
 * matching four hex digits per unit, and the reader halves that length back into a byte count.
 */
#include "params/byte_cursor.h"

#include "platform/number_text.h"

#include <algorithm>

namespace MZ_alluse {

using platform::hexDigits;
using platform::isHexDigit;

QString Fun_16位取字节(std::int64_t value, int part) {
    // Masks to 16 bits before formatting, so negative values wrap: -1 gives "FFFF" and part 1
    // gives "&HFF".
    const QString digits = hexDigits(static_cast<std::uint64_t>(value) & 0xFFFFu, 4);
    if (part == 1)
        return QStringLiteral("&H") + digits.left(2);
    if (part == 2)
        return QStringLiteral("&H") + digits.right(2);
    return {};
}

int Fun_字节合16位(std::uint8_t high, std::uint8_t low) {
    return (high << 8) | low;
}

QString Fun_32位取字节(std::int64_t value, int part) {
    if (part < 1 || part > 4)
        return {};
    const QString digits = hexDigits(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu, 8);
    // Part n takes hex digits 2n-1 and 2n of the eight; e.g. 0x12345678, part 3 gives "&H56".
    return QStringLiteral("&H") + digits.mid(2 * (part - 1), 2);
}

std::uint32_t Fun_字节合32位(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    return (std::uint32_t{b1} << 24) | (std::uint32_t{b2} << 16) | (std::uint32_t{b3} << 8) | b4;
}

QString Fun_文本转Hex(const QString& text) {
    QString hex;
    hex.reserve(text.size() * 4);
    for (const QChar c : text)
        hex += hexDigits(c.unicode(), 4);
    return hex;
}

QString Fun_Hex转文本(const QString& hex) {
    QString text;
    // The loop bound skips a leftover of fewer than four digits.
    for (qsizetype at = 0; at + 4 <= hex.size(); at += 4) {
        const QStringView group = QStringView(hex).sliced(at, 4);
        if (!std::all_of(group.begin(), group.end(), isHexDigit))
            break;
        text += QChar(static_cast<char16_t>(group.toUInt(nullptr, 16)));
    }
    return text;
}

void Fun_写字节(std::uint8_t value, std::vector<std::uint8_t>& array, int& position) {
    // A negative position writes nothing but still moves the cursor; a position past the end pads
    // the gap with zeros.
    if (position >= 0) {
        if (static_cast<std::size_t>(position) >= array.size())
            array.resize(static_cast<std::size_t>(position) + 1, 0);
        array[static_cast<std::size_t>(position)] = value;
    }
    ++position;
}

// position is a copy, so the four byte writes advance only the local value.
void Fun_写32位(std::uint32_t value, std::vector<std::uint8_t>& array, int position) {
    for (int shift = 24; shift >= 0; shift -= 8)
        Fun_写字节(static_cast<std::uint8_t>(value >> shift), array, position);
}

QString leftWholeCharacters(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    // A cut between a high and a low surrogate would keep half a character, so one fewer is kept.
    if (count < text.size() && text.at(count - 1).isHighSurrogate() &&
        text.at(count).isLowSurrogate())
        --count;
    return text.left(count);
}

void Fun_写文本(const QString& text, std::vector<std::uint8_t>& array, int& position) {
    const QString kept = leftWholeCharacters(text, kFileTextChars);
    // At most 30 units give 120, which fits in the length byte.
    Fun_写字节(static_cast<std::uint8_t>(kept.size() * 4), array, position);
    for (const QChar c : kept) {
        Fun_写字节(static_cast<std::uint8_t>(c.unicode() >> 8), array, position);
        Fun_写字节(static_cast<std::uint8_t>(c.unicode() & 0xFF), array, position);
    }
}

std::uint8_t Fun_读字节(std::span<const std::uint8_t> array, int& position) {
    // The cursor moves even on a read out of range, so a short array leaves the position where a
    // full one would.
    const int at = position++;
    if (at < 0 || static_cast<std::size_t>(at) >= array.size())
        return 0;
    return array[static_cast<std::size_t>(at)];
}

std::uint32_t Fun_读32位(int position, std::span<const std::uint8_t> array) {
    // position is a copy, so the caller's cursor does not move.
    const std::uint8_t b1 = Fun_读字节(array, position);
    const std::uint8_t b2 = Fun_读字节(array, position);
    const std::uint8_t b3 = Fun_读字节(array, position);
    const std::uint8_t b4 = Fun_读字节(array, position);
    return Fun_字节合32位(b1, b2, b3, b4);
}

QString Fun_读文本(std::span<const std::uint8_t> array, int& position) {
    // The length counts hex digits; reading length/2 bytes yields that many. E.g. "AB" stored as
    // 08 00 41 00 42 reads four bytes, "00410042", then "AB".
    const int length = Fun_读字节(array, position);
    QString hex;
    for (int i = 0; i < length / 2; ++i)
        hex += hexDigits(Fun_读字节(array, position), 2);
    return Fun_Hex转文本(hex);
}

} // namespace MZ_alluse
