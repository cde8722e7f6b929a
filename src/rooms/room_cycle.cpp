#include "rooms/room_cycle.h"

#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/condition_log.h"
#include "platform/event_pump.h"
#include "platform/log_categories.h"
#include "platform/serial_device.h"
#include "rooms/room_address.h"
#include "serial/frame_protocol.h"
#include "serial/mz_alluse.h"
#include "serial/serial_exchange.h"
#include "serial/serial_port_api.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <span>

namespace M_房间 {
namespace {

constexpr std::uint8_t kSceneCommand = 0x20;
constexpr std::uint8_t kIdleCommand = 0xC6;
constexpr int kScenePayloadHead = 11; // command, lock, scene, n, repeat, a, b, 4 zero bytes
constexpr int kReplyPasses = 300;
constexpr int kConversionAreaMax = 1000;
// A count or a controller number travels in one byte.
constexpr int kByteMax = 255;

using ConversionArea = std::array<std::uint8_t, kConversionAreaMax + 1>;

// Rooms in use, kept inside the table whatever a damaged setting says.
int roomsInUse() {
    return std::clamp(roomValues().RoomCount, 0, kMaxRooms);
}

std::uint8_t asByte(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, kByteMax));
}

// Converts a stored Link or N-Link text into bytes from index 1 of `area`. The
// conversion also removes blanks and line breaks from the stored text. A text of
// more bytes than a count byte can say is left out of the command.
int commandBytes(QString& storedText, ConversionArea& area) {
    const int count = MZ_alluse::Fun_Hex串转字节(storedText, area);
    return count > kByteMax ? 0 : count;
}

int controllerNumber(int room) {
    return controllerNumberOf(roomValues().RoomAddress[static_cast<std::size_t>(room)]);
}

platform::ConditionLog& portTrouble() {
    static platform::ConditionLog log(logSerial());
    return log;
}

platform::ConditionLog& controllerSilence() {
    static platform::ConditionLog log(logSerial());
    return log;
}

// The port opened or not, and whether a controller answered: each lasting
// trouble is logged when it starts and when it ends. The device is left out of
// the text: a link that comes and goes changes it while the port stays missing
// (the start line names the device). `number` is the port the exchange ran on:
// the operator may choose another in the settings window while it runs.
void logLineHealth(int number, bool replied) {
    const QString port = QStringLiteral("COM") + QString::number(number);
    if (M_api串口::portValues().hCom == 0) {
        portTrouble().seen(
            QStringLiteral("serial port %1 %2").arg(port, M_api串口::portValues().openProblem));
        return;
    }
    portTrouble().over();
    if (replied)
        controllerSilence().over();
    else
        controllerSilence().seen(QStringLiteral("no controller answers on ") + port);
}

// A scene command is logged the first time it goes out after a change of its
// state's scene or rooms, not every second it is repeated. Only a command that
// was written counts as gone out: while the port is missing or refused, nothing
// is logged here (the port's trouble is), and the first command written after
// it is.
void logSceneCommand(int state, std::span<const std::uint8_t> tx, int count) {
    static std::array<QString, M_项目使用::kStateCount + 1> lastLogged;
    QStringList controllers;
    for (int k = 0; k < count; ++k)
        controllers << QString::number(tx[static_cast<std::size_t>(kScenePayloadHead + k)]);
    const QString text = QStringLiteral("scene command: state %1, scene %2, controllers %3")
                             .arg(state)
                             .arg(tx[2])
                             .arg(controllers.join(u','));
    QString& last = lastLogged[static_cast<std::size_t>(state)];
    if (text != last)
        qCInfo(logRooms).noquote() << text;
    last = text;
}

} // namespace

// Reading an address takes it apart into a list of texts. The exchange and the
// grid ask for every room several times a second and addresses rarely change, so
// the numbers of the addresses last asked about are kept (a plain function of the
// text: nothing to forget when an address changes).
int controllerNumberOf(const QString& address) {
    constexpr qsizetype kAddressesKept = 512;
    static QHash<QString, int> known;
    if (const auto found = known.constFind(address); found != known.cend())
        return *found;
    if (known.size() >= kAddressesKept)
        known.clear();
    const int number = MZ_alluse::Fun_IP末段(address);
    const int controller = number > kByteMax ? 0 : number;
    known.insert(address, controller);
    return controller;
}

void Fun_延时倒计() {
    const int rooms = roomsInUse();
    for (int i = 1; i <= rooms; ++i) {
        if (roomValues().RoomDelayCount[static_cast<std::size_t>(i)] > 0)
            --roomValues().RoomDelayCount[static_cast<std::size_t>(i)];
    }
}

void Fun_串口收发周期(SerialExchange& serial) {
    const int port = MZ_alluse::serialValues().ComPort;
    serial.Fun_强制打开串口();
    MZ_alluse::Fun_延时(10);
    Fun_房态轮询();
    // Whether a reply came is only logged: the next try is simply the next second.
    logLineHealth(port, serial.Fun_串口接收delay(kReplyPasses));
    serial.Fun_关闭串口();
}

void Fun_房态轮询() {
    for (int tries = 0; tries < M_项目使用::kStateCount; ++tries) {
        ++roomValues().StateCursor;
        if (roomValues().StateCursor > M_项目使用::kStateCount || roomValues().StateCursor < 1)
            roomValues().StateCursor = 1;
        if (Fun_房态分组(roomValues().StateCursor) > 0)
            return;
    }
    Fun_空闲指令发送();
}

int Fun_房态分组(int state) {
    if (state < 1 || state > M_项目使用::kStateCount)
        return 0;
    const std::int32_t delay =
        M_项目使用::projectValues().StateDelay[static_cast<std::size_t>(state)];
    RoomList list{};
    int count = 0;
    const int rooms = roomsInUse();
    for (int i = 1; i <= rooms; ++i) {
        const auto room = static_cast<std::size_t>(i);
        const int controller = controllerNumber(i);
        if (roomValues().RoomState[room] != state || controller <= 0)
            continue;
        if (delay <= 0) {
            list[static_cast<std::size_t>(++count)] = controller;
            roomValues().RoomDelayCount[room] = 0;
        } else if (roomValues().RoomLastState[room] != roomValues().RoomState[room]) {
            // The room has entered the state since it was last examined: it waits first.
            roomValues().RoomDelayCount[room] = delay;
        } else if (roomValues().RoomDelayCount[room] == 0) {
            list[static_cast<std::size_t>(++count)] = controller;
        }
        roomValues().RoomLastState[room] = roomValues().RoomState[room];
    }
    if (count > 0)
        Fun_场景指令发送(state, count, list);
    return count;
}

void Fun_场景指令发送(int state, int count, const RoomList& list) {
    const auto s = static_cast<std::size_t>(state);
    auto& tx = MZ_alluse::serialValues().TxData;
    tx.fill(0);
    ConversionArea nLink{};
    ConversionArea link{};
    const int a = commandBytes(M_项目使用::projectValues().StateNLink[s], nLink);
    const int b = commandBytes(M_项目使用::projectValues().StateLink[s], link);
    const int n = std::clamp(count, 0, kMaxRooms);

    tx[0] = kSceneCommand;
    tx[1] = asByte(M_项目使用::projectValues().StateLock[s]);
    tx[2] = asByte(M_项目使用::projectValues().StateScene[s]);
    tx[3] = static_cast<std::uint8_t>(n);
    tx[4] = asByte(roomValues().RepeatCount);
    tx[5] = static_cast<std::uint8_t>(a);
    tx[6] = static_cast<std::uint8_t>(b);
    std::size_t at = kScenePayloadHead;
    for (int k = 1; k <= n; ++k)
        tx[at++] = asByte(list[static_cast<std::size_t>(k)]);
    for (int k = 1; k <= a; ++k)
        tx[at++] = nLink[static_cast<std::size_t>(k)];
    for (int k = 1; k <= b; ++k)
        tx[at++] = link[static_cast<std::size_t>(k)];
    if (M_串口协议::Fun_串口帧发送(kSceneCommand, std::span(tx).first(at)))
        logSceneCommand(state, tx, n);
}

// The idle byte is whatever the last scene command left at the front of TxData:
// 0x00 until the first one of the run, 0x20 from then on.
void Fun_空闲指令发送() {
    M_串口协议::Fun_串口帧发送(kIdleCommand, std::span(MZ_alluse::serialValues().TxData).first(1));
}

} // namespace M_房间
