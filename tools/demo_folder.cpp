// demo-folder: lays out a program folder for a demonstration, written with the
// program's own parameter-file code, so that the files are exactly what the
// program itself would save.
//
//   demo-folder FOLDER [--cashier ADDRESS] [--query-interval SECONDS]
//
// Writes FOLDER/Save.KP42 (twelve named rooms, serial port 1, the cashier server
// at ADDRESS, default 127.0.0.1, asked every 2 seconds unless told otherwise; six states with
// scenes, one of them with a delay and one with N-Link bytes), FOLDER/system.ini (the state names)
// and FOLDER/rooms.txt (the rooms' first states, for cashier-sim). Files already there are
// replaced.

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

struct DemoRoom {
    const char16_t* name;
    int controller;
    int firstState;
};

const DemoRoom kRooms[] = {
    {u"小包101", 101, 2}, {u"小包102", 102, 1}, {u"小包103", 103, 3}, {u"小包104", 104, 0},
    {u"中包201", 201, 2}, {u"中包202", 202, 4}, {u"中包203", 203, 1}, {u"中包204", 204, 5},
    {u"大包301", 31, 2},  {u"大包302", 32, 6},  {u"豪华包1", 11, 1},  {u"豪华包2", 12, 0},
};

struct DemoState {
    const char16_t* name;
    int scene; // 1 to 30, 41 all off, 42 all on
    int lock;
    int delaySeconds;
    const char16_t* nLink;
};

const DemoState kStates[] = {
    {u"空闲", 41, 0, 0, u""}, {u"开台", 1, 1, 0, u"BE8C974F"}, {u"结账", 3, 0, 5, u""},
    {u"清洁", 42, 0, 0, u""}, {u"预订", 2, 0, 0, u""},         {u"维修", 6, 1, 0, u""},
};

constexpr int kComPort = 1;
constexpr int kQueryIntervalSeconds = 2;
constexpr int kFontSize = 11;

struct Options {
    QString folder;
    QString cashierHost = QStringLiteral("127.0.0.1");
    int queryInterval = kQueryIntervalSeconds;
};

// The folder first, then options with their values; nullopt when anything is off.
std::optional<Options> readOptions(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-')
        return std::nullopt;
    Options options;
    options.folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--cashier") == 0) {
            options.cashierHost = value;
        } else if (std::strcmp(argv[i], "--query-interval") == 0) {
            bool number = false;
            options.queryInterval = value.toInt(&number);
            if (!number || options.queryInterval < 1 || options.queryInterval > 255)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 != 0)
        return std::nullopt; // an option without its value
    return options;
}

void fillSettings(const Options& options) {
    auto& rooms = M_房间::roomValues();
    rooms.RoomCount = static_cast<int>(std::size(kRooms));
    rooms.FontSize = kFontSize;
    rooms.RepeatCount = 1;
    int room = 0;
    for (const DemoRoom& r : kRooms) {
        ++room;
        rooms.RoomName[room] = QString::fromUtf16(r.name);
        rooms.RoomAddress[room] = QStringLiteral("192.168.1.%1").arg(r.controller);
    }
    auto& project = M_项目使用::projectValues();
    int state = 0;
    for (const DemoState& s : kStates) {
        ++state;
        project.StateScene[state] = s.scene;
        project.StateLock[state] = s.lock;
        project.StateDelay[state] = s.delaySeconds;
        project.StateNLink[state] = QString::fromUtf16(s.nLink);
    }
    project.CashierHost = options.cashierHost;
    project.QueryInterval = options.queryInterval;
    MZ_alluse::serialValues().ComPort = kComPort;
}

QByteArray stateNames() {
    QString text;
    int state = 0;
    for (const DemoState& s : kStates)
        text += QStringLiteral("房态%1=%2\n").arg(++state, 2, 10, QChar(u'0')).arg(s.name);
    return text.toUtf8();
}

QByteArray firstRoomStates() {
    QString text;
    for (const DemoRoom& r : kRooms)
        text += QStringLiteral("%1 %2\n").arg(QString::fromUtf16(r.name)).arg(r.firstState);
    return text.toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    std::fprintf(stderr, "demo-folder: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = readOptions(argc, argv);
    if (!options) {
        std::fputs("usage: demo-folder FOLDER [--cashier ADDRESS] [--query-interval SECONDS]\n",
                   stderr);
        return 2;
    }
    const QDir folder(options->folder);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "demo-folder: cannot create %s\n", argv[1]);
        return 1;
    }
    fillSettings(*options);
    const auto parameters = M_参数保存::encodeParameters();
    const QByteArray parameterBytes(reinterpret_cast<const char*>(parameters.data()),
                                    static_cast<qsizetype>(parameters.size()));
    const bool written = writeFile(folder.filePath(QStringLiteral("Save.KP42")), parameterBytes) &&
                         writeFile(folder.filePath(QStringLiteral("system.ini")), stateNames()) &&
                         writeFile(folder.filePath(QStringLiteral("rooms.txt")), firstRoomStates());
    return written ? 0 : 1;
}
