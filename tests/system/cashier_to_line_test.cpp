// The whole road, with the real executable in a temporary program folder: the
// cashier simulator on a loopback address reports room states, the controller
// simulator behind COM4 receives the scene commands. Changing the states in the
// simulator's room file changes the frames on the line.

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "support/cashier_sim_process.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kComPort = 4;
constexpr int kQueryInterval = 2;
const QString kCashierAddress = QStringLiteral("127.0.7.250");

// Three rooms with controllers 101 to 103; state 2 is scene 4 with the lock on
// and N-Link bytes, state 5 is "全开" with Link bytes; both without delay.
void writeSettings(const QString& path) {
    const SharedValuesGuard fresh;
    M_房间::roomValues().RoomCount = 3;
    M_房间::roomValues().RepeatCount = 2;
    const QString names[] = {QStringLiteral("101"), QStringLiteral("102"),
                             QStringLiteral("天字一号")};
    for (int room = 1; room <= 3; ++room) {
        M_房间::roomValues().RoomName[room] = names[room - 1];
        M_房间::roomValues().RoomAddress[room] = QStringLiteral("192.168.1.%1").arg(100 + room);
    }
    M_项目使用::projectValues().StateScene[2] = 4;
    M_项目使用::projectValues().StateLock[2] = 1;
    M_项目使用::projectValues().StateNLink[2] = QStringLiteral("BE8C974F");
    M_项目使用::projectValues().StateScene[5] = 42;
    M_项目使用::projectValues().StateLink[5] = QStringLiteral("0102");
    M_项目使用::projectValues().QueryInterval = kQueryInterval;
    M_项目使用::projectValues().CashierHost = kCashierAddress;
    MZ_alluse::serialValues().ComPort = kComPort;
    const auto bytes = M_参数保存::encodeParameters();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void writeRooms(const QString& path, const QByteArray& lines) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines);
}

// A scene command frame as the controllers receive it: header, length, command
// 0x20, the payload, and the 8-bit sum of length, command, payload and 0x54.
QString sceneFrame(int lock, int scene, const std::vector<int>& controllers,
                   const QByteArray& nLink, const QByteArray& link) {
    QByteArray payload;
    payload += char(0x20);
    payload += char(lock);
    payload += char(scene);
    payload += char(controllers.size());
    payload += char(2); // the repeat count
    payload += char(nLink.size());
    payload += char(link.size());
    payload += QByteArray(4, '\0');
    for (int controller : controllers)
        payload += char(controller);
    payload += nLink + link;

    const int length = static_cast<int>(payload.size()) + 8;
    QByteArray frame = QByteArray::fromHex("AA55787A");
    frame += char(length >> 8);
    frame += char(length & 0xFF);
    frame += char(0x20);
    frame += payload;
    int sum = 0x54;
    for (qsizetype i = 4; i < frame.size(); ++i)
        sum += static_cast<unsigned char>(frame[i]);
    frame += char(sum & 0xFF);
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

// Waits until every one of `wanted` has come among the frames after the first
// `from`; gives the frames that came after `from`.
QStringList waitForFramesAmong(ControllerSim& sim, qsizetype from, const QStringList& wanted,
                               int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QStringList frames = sim.receivedFrames().mid(from);
        const bool all = std::all_of(wanted.begin(), wanted.end(),
                                     [&](const QString& frame) { return frames.contains(frame); });
        if (all || timer.elapsed() > timeoutMs)
            return frames;
        sim.waitForFrames(from + frames.size() + 1, 200);
    }
}

TEST(CashierToLine, RoomStatesFromTheCashierBecomeSceneCommandsOnTheLine) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    writeSettings(folder.filePath(QStringLiteral("Save.KP42")));
    const QString roomsFile = folder.filePath(QStringLiteral("rooms.txt"));
    writeRooms(roomsFile, "101 2\n102 2\n天字一号 0\n");
    CashierSim cashier(
        {QStringLiteral("--address"), kCashierAddress, QStringLiteral("--rooms"), roomsFile});
    ASSERT_TRUE(cashier.ready());
    ControllerSim line(
        {QStringLiteral("--link"), folder.filePath(QStringLiteral("COM%1").arg(kComPort))});
    ASSERT_TRUE(line.ready());

    auto program = folder.start();
    const QString state2Both = sceneFrame(1, 4, {101, 102}, QByteArray::fromHex("BE8C974F"), {});
    // Token at the 2nd second, room states at the 4th, the command in the next run.
    QStringList frames = waitForFramesAmong(line, 0, {state2Both}, 15000);
    ASSERT_TRUE(frames.contains(state2Both)) << frames.join('\n').toStdString();

    // Room 102 and 天字一号 move to state 5: within a query interval, an exchange
    // and a turn of the rotation (two states), both commands are on the line.
    const qsizetype before = line.receivedFrames().size();
    writeRooms(roomsFile, "101 2\n102 5\n天字一号 5\n");
    const QString state2 = sceneFrame(1, 4, {101}, QByteArray::fromHex("BE8C974F"), {});
    const QString state5 = sceneFrame(0, 42, {102, 103}, {}, QByteArray::fromHex("0102"));
    const int bound = (kQueryInterval + 2 + 3) * 1000; // a few seconds of slack besides
    frames = waitForFramesAmong(line, before, {state2, state5}, bound);
    EXPECT_TRUE(frames.contains(state2)) << frames.join('\n').toStdString();
    EXPECT_TRUE(frames.contains(state5)) << frames.join('\n').toStdString();

    // From then on the rotation alternates between the two commands.
    const qsizetype settled = line.receivedFrames().size();
    const QStringList later = line.waitForFrames(settled + 2, 5000).mid(settled);
    ASSERT_EQ(later.size(), 2);
    EXPECT_NE(later[0], later[1]);
    for (const QString& frame : later)
        EXPECT_TRUE(frame == state2 || frame == state5) << frame.toStdString();

    program->terminate();
    EXPECT_TRUE(program->waitForFinished(10000));
    const QStringList requests = cashier.requests();
    ASSERT_GE(requests.size(), 3);
    EXPECT_TRUE(requests[0].endsWith(QStringLiteral(":9081/gettoken HTTP/1.1")));
    for (qsizetype i = 1; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].endsWith(QStringLiteral(":9081/vkgetallroomstateinfo HTTP/1.1")));
}

} // namespace
