/*
 * Parses and formats numbers as text. textToNumber accepts trimmed decimal text or "&H"
 * hexadecimal text within length limits, and textToInt32 narrows its result. hexDigits writes
 * fixed-width hexadecimal and hexPairAt reads one byte of it.
 */
#include "platform/number_text.h"

#include <algorithm>
#include <limits>

namespace platform {

std::optional<std::int64_t> textToNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // At most eight digits, so "&HFFFFFFFF" gives 4294967295: positive in 64 bits, and refused
        // by textToInt32.
        if (digits.isEmpty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), isHexDigit))
            return std::nullopt;
        return static_cast<std::int64_t>(digits.toULongLong(nullptr, 16));
    }
    const qsizetype start = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    const qsizetype digitCount = t.size() - start;
    // Eighteen decimal digits always fit in a signed 64-bit value, so the conversion below cannot
    // overflow; a lone sign has no digits and is refused.
    if (digitCount < 1 || digitCount > 18)
        return std::nullopt;
    for (qsizetype i = start; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
    }
    return t.toLongLong();
}

std::optional<std::int32_t> textToInt32(const QString& text) {
    const auto number = textToNumber(text);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Written digit by digit from the right: this runs for every byte of a frame and
// of a text field, and one string is all it needs.
QString hexDigits(std::uint64_t value, int width) {
    if (width <= 0)
        return {};
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString digits(width, u'0');
    // The loop stops once the value runs out, and the other digits stay '0': 0x1A3 with width 4
    // gives "01A3", with width 2 "A3".
    for (qsizetype at = width - 1; at >= 0 && value != 0; --at, value >>= 4)
        digits[at] = QChar(kDigits[value & 0xF]);
    return digits;
}

std::optional<std::uint8_t> hexPairAt(const QString& text, qsizetype at) {
    // The end is checked before either character is read, so a pair that would run past the text
    // is refused instead of read.
    if (at < 0 || at + 2 > text.size() || !isHexDigit(text[at]) || !isHexDigit(text[at + 1]))
        return std::nullopt;
    return static_cast<std::uint8_t>(QStringView(text).sliced(at, 2).toUInt(nullptr, 16));
}

} // namespace platform
