#include "rooms/settings_file.h"

#include "platform/file_head.h"
#include "platform/log_categories.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace MZ_alluse {
namespace {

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

} // namespace MZ_alluse
