// Reading the state names from a "system.ini" of arbitrary bytes, the way the
// windows read them (UTF-8, or GB18030 when the file is not valid UTF-8).
//
// Properties, for one of the keys 房态01 to 房态10 (chosen by the file's length):
// - a name never holds a line break;
// - for a file in UTF-8, the name is the value of the last line that begins with
//   the key and "=", and empty when there is none.

#include "fuzz_check.h"
#include "platform/app_state.h"
#include "rooms/state_names.h"
#include "support/shared_values_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstdlib>
#include <optional>

namespace {

// Every input is written to the file and read back: in memory (/dev/shm) where
// the system has it, which runs the target several times faster than a disk.
const QString& settingsPath() {
    static const QString path = [] {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        const QDir folder =
            memory.isDir() && memory.isWritable() ? QDir(memory.filePath()) : QDir::temp();
        return folder.filePath(QStringLiteral("roombridge-fuzz-%1-system.ini")
                                   .arg(QCoreApplication::applicationPid()));
    }();
    return path;
}

std::optional<QString> asUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// The value of the last line "key=value", read with a plain walk over the lines.
QString lastValue(const QString& text, const QString& key) {
    QString value;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(lineBreak)) {
        if (line.size() > key.size() && line.startsWith(key) && line[key.size()] == u'=')
            value = line.mid(key.size() + 1);
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] { QFile::remove(settingsPath()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetAllSharedValues();
    M_00_main::appValues().IniPath = settingsPath();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(settingsPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    // One key per input: each read opens and decodes the whole file.
    const int state = 1 + static_cast<int>(size % 10);
    const QString name = M_房间::stateName(state);
    FUZZ_CHECK(!name.contains(u'\r') && !name.contains(u'\n'));
    if (const auto utf8 = asUtf8(bytes)) {
        const QString key = QStringLiteral("房态%1").arg(state, 2, 10, QLatin1Char('0'));
        FUZZ_CHECK(name == lastValue(*utf8, key));
    }
    return 0;
}
