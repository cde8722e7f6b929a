#include "platform/number_text.h"

#include <algorithm>
#include <limits>

namespace platform {

std::optional<std::int64_t> textToNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        if (digits.isEmpty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), isHexDigit))
            return std::nullopt;
        return static_cast<std::int64_t>(digits.toULongLong(nullptr, 16));
    }
    const qsizetype start = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    const qsizetype digitCount = t.size() - start;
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

QString hexDigits(std::uint64_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QChar(u'0')).toUpper().right(width);
}

std::optional<std::uint8_t> hexPairAt(const QString& text, qsizetype at) {
    if (at < 0 || at + 2 > text.size() || !isHexDigit(text[at]) || !isHexDigit(text[at + 1]))
        return std::nullopt;
    return static_cast<std::uint8_t>(text.mid(at, 2).toUInt(nullptr, 16));
}

} // namespace platform
