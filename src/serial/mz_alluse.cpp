/*
 * Text helpers for the serial side; each changes the caller's text where it takes a reference.
 */
#include "serial/mz_alluse.h"

#include "platform/number_text.h"

namespace MZ_alluse {

QString Fun_左补齐(QString& text, int width, const QString& fill) {
    if (!fill.isEmpty()) {
        // Each prepend counts as one character whatever the fill's length, so a two-character fill
        // can go past width.
        for (qsizetype missing = width - text.size(); missing > 0; --missing)
            text.prepend(fill);
    }
    return text;
}

QString Fun_左补零(QString& text, int width) {
    return Fun_左补齐(text, width, QStringLiteral("0"));
}

int Fun_模256(int value) {
    for (int i = 0; i < 5000 && value >= 256; ++i)
        value -= 256;
    return value;
}

int Fun_Hex串转字节(QString& text, std::span<std::uint8_t> bytes) {
    text.remove(u' ');
    text.remove(QStringLiteral("\r\n"));
    if (text.isEmpty() || text.size() % 2 != 0)
        return 0;
    const qsizetype pairs = text.size() / 2;
    for (qsizetype k = 0; k < pairs; ++k) {
        // Byte k goes to index k + 1, leaving index 0 untouched: "0A1B" stores 0x0A at 1 and 0x1B
        // at 2 and returns 2.
        const auto index = static_cast<std::size_t>(k + 1);
        const auto byte = platform::hexPairAt(text, 2 * k);
        if (!byte || index >= bytes.size())
            return 0;
        bytes[index] = *byte;
    }
    return static_cast<int>(pairs);
}

} // namespace MZ_alluse
