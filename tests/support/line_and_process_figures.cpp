/*
 * Reads figures off a running test process and off the controller simulator's printed lines: peak
 * memory and open descriptors come from the process's /proc entries. framesIn turns simulator
 * lines into LineFrame values, which controllersCommanded, commandsController and worstGap then
 * read. Times are milliseconds of the day, so every gap goes through msBetween to stay right
 * across midnight.
 */
#include "support/line_and_process_figures.h"

#include "params/parameter_file.h"

#include <QDir>
#include <QFile>
#include <QTime>
#include <algorithm>

QByteArray writeParameterFile(const QString& path) {
    const auto bytes = M_参数保存::encodeParameters();
    // The encoded bytes go into one QByteArray, so exactly what is written is also returned; a
    // failed open or a short write returns an empty array instead.
    const QByteArray saved(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(saved) != saved.size())
        return {};
    return saved;
}

long peakMemoryKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int openFileCount(qint64 pid) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (!fds.exists())
        return -1;
    return static_cast<int>(
        fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

int controllerLineTime(const QString& line) {
    return QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
}

int msBetween(int from, int to) {
    // Adding a whole day before the modulo keeps the result non-negative: from 86399000 to 1000
    // gives (1000 - 86399000 + 86400000) % 86400000 = 2000.
    return (to - from + kDayMs) % kDayMs;
}

std::vector<LineFrame> framesIn(const QStringList& simulatorLines) {
    std::vector<LineFrame> frames;
    for (const QString& text : simulatorLines) {
        const qsizetype at = text.indexOf(QStringLiteral(" rx "));
        if (at >= 0)
            frames.push_back(
                {controllerLineTime(text), text.mid(at + 4).section(QStringLiteral(" | "), 0, 0)});
    }
    return frames;
}

// Frame bytes 7 on are the payload; a scene command's payload byte 3 counts the
// controller numbers that follow from its byte 11 on.
std::vector<int> controllersCommanded(const LineFrame& frame) {
    const QStringList bytes = frame.bytes.split(u' ');
    std::vector<int> controllers;
    // Fields are space-separated hex pairs: the command is at index 6, the count at index 10 and
    // the controllers from index 18 on. At least 19 fields are needed, and the loop stops early
    // when the frame holds fewer numbers than the count says.
    if (bytes.size() < 19 || bytes[6] != QStringLiteral("20"))
        return controllers;
    const int count = bytes[10].toInt(nullptr, 16);
    for (int i = 0; i < count && 18 + i < bytes.size(); ++i)
        controllers.push_back(bytes[18 + i].toInt(nullptr, 16));
    return controllers;
}

bool commandsController(const LineFrame& frame, int controller) {
    const auto controllers = controllersCommanded(frame);
    return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
}

int worstGap(const std::vector<LineFrame>& frames) {
    int worst = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        worst = std::max(worst, msBetween(frames[i - 1].time, frames[i].time));
    return worst;
}
