#include "serial/mz_alluse.h"

#include "platform/file_head.h"
#include "platform/log_categories.h"
#include "platform/number_text.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace MZ_alluse {
namespace {

using platform::hexDigits;
using platform::isHexDigit;

// One line of the settings file: UTF-8 where it is valid, otherwise GB18030, as
// lines carried over from a Chinese Windows installation are. Each line is
// decoded on its own, so one odd byte garbles only its own line.
QString decodeSettingsLine(const QByteArray& line) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(line);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    if (gb18030.isValid())
        return gb18030.decode(line);
    return text;
}

// The settings file holds ten short names: what is read of it is bounded, so that
// an odd file (a huge one, one endless line) costs neither memory nor start-up
// time. Both bounds are far above anything a real file holds.
constexpr qint64 kSettingsFileBytesMax = 64 * 1024;
constexpr qsizetype kSettingsLineBytesMax = 4 * 1024;

// A trouble with the settings file is said once, not at every key read.
void sayOnce(const QString& what) {
    static QSet<QString> said;
    if (said.contains(what))
        return;
    said.insert(what);
    qCWarning(logSettings).noquote() << what;
}

// The file's lines, split at CR LF, CR or LF. Neither encoding uses these two
// bytes inside a character, so the split can come before the decoding. A line
// longer than the bound is skipped; when the file was cut at the bound, so is its
// last, incomplete line.
QStringList settingsLines(const QByteArray& bytes, bool cut, const QString& path) {
    QStringList lines;
    int skipped = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        const bool complete = i < bytes.size() || !cut;
        if (i - start > kSettingsLineBytesMax)
            ++skipped;
        else if (complete)
            lines.append(decodeSettingsLine(bytes.mid(start, i - start)));
        if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (skipped > 0)
        sayOnce(QStringLiteral("%1: %2 line(s) longer than %3 bytes skipped")
                    .arg(path)
                    .arg(skipped)
                    .arg(kSettingsLineBytesMax));
    return lines;
}

} // namespace

QString Fun_左补齐(QString& text, int width, const QString& fill) {
    if (!fill.isEmpty()) {
        for (qsizetype missing = width - text.size(); missing > 0; --missing)
            text.prepend(fill);
    }
    return text;
}

QString Fun_左补零(QString& text, int width) {
    return Fun_左补齐(text, width, QStringLiteral("0"));
}

QString Fun_16位取字节(std::int64_t value, int part) {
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
    return QStringLiteral("&H") + digits.mid(2 * (part - 1), 2);
}

std::uint32_t Fun_字节合32位(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    return (std::uint32_t{b1} << 24) | (std::uint32_t{b2} << 16) | (std::uint32_t{b3} << 8) | b4;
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
        const auto index = static_cast<std::size_t>(k + 1);
        const auto byte = platform::hexPairAt(text, 2 * k);
        if (!byte || index >= bytes.size())
            return 0;
        bytes[index] = *byte;
    }
    return static_cast<int>(pairs);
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
    for (qsizetype at = 0; at + 4 <= hex.size(); at += 4) {
        const QStringView group = QStringView(hex).sliced(at, 4);
        if (!std::all_of(group.begin(), group.end(), isHexDigit))
            break;
        text += QChar(static_cast<char16_t>(group.toUInt(nullptr, 16)));
    }
    return text;
}

void Fun_写字节(std::uint8_t value, std::vector<std::uint8_t>& array, int& position) {
    if (position >= 0) {
        if (static_cast<std::size_t>(position) >= array.size())
            array.resize(static_cast<std::size_t>(position) + 1, 0);
        array[static_cast<std::size_t>(position)] = value;
    }
    ++position;
}

void Fun_写32位(std::uint32_t value, std::vector<std::uint8_t>& array, int position) {
    for (int shift = 24; shift >= 0; shift -= 8)
        Fun_写字节(static_cast<std::uint8_t>(value >> shift), array, position);
}

QString leftWholeCharacters(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    if (count < text.size() && text.at(count - 1).isHighSurrogate() &&
        text.at(count).isLowSurrogate())
        --count;
    return text.left(count);
}

void Fun_写文本(const QString& text, std::vector<std::uint8_t>& array, int& position) {
    const QString kept = leftWholeCharacters(text, kFileTextChars);
    Fun_写字节(static_cast<std::uint8_t>(kept.size() * 4), array, position);
    for (const QChar c : kept) {
        Fun_写字节(static_cast<std::uint8_t>(c.unicode() >> 8), array, position);
        Fun_写字节(static_cast<std::uint8_t>(c.unicode() & 0xFF), array, position);
    }
}

std::uint8_t Fun_读字节(std::span<const std::uint8_t> array, int& position) {
    const int at = position++;
    if (at < 0 || static_cast<std::size_t>(at) >= array.size())
        return 0;
    return array[static_cast<std::size_t>(at)];
}

std::uint32_t Fun_读32位(int position, std::span<const std::uint8_t> array) {
    const std::uint8_t b1 = Fun_读字节(array, position);
    const std::uint8_t b2 = Fun_读字节(array, position);
    const std::uint8_t b3 = Fun_读字节(array, position);
    const std::uint8_t b4 = Fun_读字节(array, position);
    return Fun_字节合32位(b1, b2, b3, b4);
}

QString Fun_读文本(std::span<const std::uint8_t> array, int& position) {
    const int length = Fun_读字节(array, position);
    QString hex;
    for (int i = 0; i < length / 2; ++i)
        hex += hexDigits(Fun_读字节(array, position), 2);
    return Fun_Hex转文本(hex);
}

QString Fun_读配置(const QString& path, const QString& key) {
    const platform::FileHead file = platform::readFileHead(path, kSettingsFileBytesMax);
    if (file.kind == platform::FileKind::missing)
        return {};
    if (!file.problem.isEmpty()) {
        sayOnce(QStringLiteral("%1 cannot be read (%2); the state names stay empty")
                    .arg(path, file.problem));
        return {};
    }
    const bool cut = file.size > file.bytes.size();
    if (cut)
        sayOnce(QStringLiteral("%1 is %2 bytes long; only its first %3 are read")
                    .arg(path)
                    .arg(file.size)
                    .arg(kSettingsFileBytesMax));
    const QStringList lines = settingsLines(file.bytes, cut, path);
    const QString prefix = key + u'=';
    QString value;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            value = line.mid(prefix.size());
    }
    return value;
}

void Fun_写文件(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write((text + QStringLiteral("\r\n")).toUtf8());
    file.close();
}

int Fun_IP末段(const QString& text) {
    QString compact = text;
    compact.remove(u' ');
    const QStringList parts = compact.split(u'.');
    // More than four parts is not a dotted address: no controller.
    if (parts.size() != 4)
        return 0;
    const auto number = platform::textToInt32(parts[3]);
    if (!number || *number == 0 || *number == 255)
        return 0;
    return *number;
}

} // namespace MZ_alluse
