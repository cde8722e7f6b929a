/*
 * Prepares a program folder with two rooms and a cashier room file, and reads the program's event
 * log. TwoRoomFolder writes the encoded parameter file and the rooms file. It also builds the
 * cashier simulator's arguments to point at that same rooms file, so a test changes room states by
 * replacing it. EventLogReader reads roombridge.log again on every call, so each query sees
 * whatever the program has added since.
 */
#include "event_log_support.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "support/shared_values_guard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

void writeTwoRoomSettings(const QString& folder, const QString& cashierAddress) {
    const SharedValuesGuard fresh;
    M_房间::roomValues().RoomCount = 2;
    for (int room = 1; room <= 2; ++room) {
        M_房间::roomValues().RoomName[room] = QString::number(100 + room);
        M_房间::roomValues().RoomAddress[room] = QStringLiteral("10.0.0.%1").arg(100 + room);
    }
    M_项目使用::projectValues().StateScene[2] = 4;
    M_项目使用::projectValues().StateScene[5] = 42;
    M_项目使用::projectValues().QueryInterval = 2;
    M_项目使用::projectValues().CashierHost = cashierAddress;
    MZ_alluse::serialValues().ComPort = kLogTestComPort;
    const auto bytes = M_参数保存::encodeParameters();
    replaceFile(folder + QStringLiteral("/Save.KP42"),
                QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())));
}

void replaceFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

TwoRoomFolder::TwoRoomFolder(const QString& cashierAddress, const QByteArray& rooms)
    : roomsFile(folder.filePath(QStringLiteral("rooms.txt"))),
      cashierArguments{QStringLiteral("--address"), cashierAddress, QStringLiteral("--rooms"),
                       roomsFile} {
    writeTwoRoomSettings(folder.path(), cashierAddress);
    replaceFile(roomsFile, rooms);
}

EventLogReader::EventLogReader(const QString& folder)
    : path(folder + QStringLiteral("/roombridge.log")) {}

QStringList EventLogReader::lines() const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing log gives an empty list. Empty lines are dropped, so indices count only non-empty
    // lines.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList EventLogReader::linesWith(const QString& text) const {
    return lines().filter(text);
}

// The search starts at index from and includes it. The result is an index into lines(), which can
// be passed back as from to ignore earlier lines.
std::optional<qsizetype> EventLogReader::waitForLine(const QString& text, int timeoutMs,
                                                     qsizetype from) const {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QStringList all = lines();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (all[i].contains(text))
                return i;
        }
        if (timer.elapsed() > timeoutMs)
            return std::nullopt;
        // Polls every 100 ms and reads the whole file on each pass.
        QThread::msleep(100);
    }
}

// Gives the whole log as one text, for assertion messages.
std::string EventLogReader::dump() const {
    return lines().join(u'\n').toStdString();
}
