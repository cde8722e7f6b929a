// The room cycle against the controller simulator on a pseudo-terminal: the frames
// that reach the line are compared byte for byte.

#include "rooms/room_cycle.h"
#include "support/shared_values_guard.h"

#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/serial_device.h"
#include "serial/serial_exchange.h"
#include "serial/serial_port_api.h"
#include "support/log_lines.h"
#include "support/serial_line_fixture.h"

#include <QComboBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const QString& spacedHex) {
    return hexBytes(spacedHex.toLatin1().constData());
}
std::uint8_t commandOf(const Bytes& frame) {
    return frame.size() > 6 ? frame[6] : 0;
}
Bytes payloadOf(const Bytes& frame) {
    return frame.size() < 8 ? Bytes{} : Bytes(frame.begin() + 7, frame.end() - 1);
}
using namespace M_房间;
namespace state = M_项目使用;

constexpr std::uint8_t kScene = 0x20;
constexpr std::uint8_t kIdle = 0xC6;

// Ten rooms in use and each scene command sent once.
void useTenRooms() {
    roomValues().RoomCount = 10;
    roomValues().RepeatCount = 1;
}

void putRoom(int room, const char* address, int roomState) {
    roomValues().RoomAddress[static_cast<std::size_t>(room)] = QString::fromLatin1(address);
    roomValues().RoomState[static_cast<std::size_t>(room)] = roomState;
}

class RoomCycle : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;
    ComLinkFolder folder;
    std::unique_ptr<ControllerSim> sim;
    std::unique_ptr<SerialExchange> serial;

    void SetUp() override {
        sim = std::make_unique<ControllerSim>(
            QStringList{QStringLiteral("--link"), folder.linkPath(7)});
        ASSERT_TRUE(sim->ready());
        freshTables();
        serial = std::make_unique<SerialExchange>();
    }

    // Every shared value as at start, then ten rooms in use on port 7.
    static void freshTables() {
        resetAllSharedValues();
        useTenRooms();
        MZ_alluse::serialValues().ComPort = 7;
    }
    void TearDown() override {
        serial.reset();
        sim.reset();
    }

    // One run of the 1000 ms slot's room work; returns the frame the line carried.
    Bytes run() {
        const qsizetype before = sim->receivedFrames().size();
        Fun_延时倒计();
        Fun_串口收发周期(*serial);
        const QStringList frames = sim->waitForFrames(before + 1, 3000);
        EXPECT_EQ(frames.size(), before + 1) << "one frame per run";
        return frames.size() > before ? bytesOf(frames[before]) : Bytes{};
    }
    // The scene code of a run's frame, 0 for the idle command.
    int sceneOfRun() {
        const auto frame = run();
        const Bytes payload = payloadOf(frame);
        if (commandOf(frame) != kScene || payload.size() < 3)
            return 0;
        return payload[2];
    }
};

TEST_F(RoomCycle, AnExchangeHoldsThePortAtTheLineSettingsAndReleasesItAfterwards) {
    // Looked at from inside the exchange: a timer that runs while the exchange
    // lets window events through, and records the port as soon as it is open.
    std::optional<platform::SerialLineSettings> settings;
    std::optional<platform::SerialTimeouts> timeouts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const platform::SerialHandle port = M_api串口::portValues().hCom;
        if (port != 0 && !settings) {
            settings = platform::readSerialLineSettings(port);
            timeouts = platform::readSerialTimeouts(port);
        }
    });
    watch.start(0);
    run();
    watch.stop();

    ASSERT_TRUE(settings.has_value()) << "the port was never seen open";
    EXPECT_EQ(settings->baudRate, 115200u);
    EXPECT_EQ(settings->dataBits, 8);
    EXPECT_EQ(settings->parity, platform::SerialParity::None);
    EXPECT_EQ(settings->stopBits, platform::SerialStopBits::One);
    EXPECT_EQ(settings->endOfFileChar, 0x1A);
    ASSERT_TRUE(timeouts.has_value());
    EXPECT_EQ(*timeouts, (platform::SerialTimeouts{1, 1, 1, 1, 1}));
    EXPECT_EQ(M_api串口::portValues().hCom, 0);
    EXPECT_TRUE(platform::serialPortIsFree(7)) << "the port is released after the exchange";
}

// A port chosen in the settings window while an exchange runs without a port: the
// log names the port the exchange ran on, not the one chosen meanwhile.
TEST_F(RoomCycle, TheLineHealthNamesThePortTheExchangeRanOn) {
    QStringList logged;
    const LinesOf serialLines("roombridge.serial", [&](const QString& line) { logged << line; });
    MZ_alluse::serialValues().ComPort = 9; // nothing behind it
    QTimer::singleShot(0, [] { MZ_alluse::serialValues().ComPort = 7; });
    Fun_串口收发周期(*serial);
    ASSERT_EQ(MZ_alluse::serialValues().ComPort, 7) << "the choice came during the exchange";
    EXPECT_TRUE(logged.filter(QStringLiteral("COM7")).isEmpty())
        << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("serial port COM9 missing")).size(), 1)
        << logged.join(u'\n').toStdString();

    // The next exchange runs on the chosen port, which answers: the trouble is over.
    run();
    EXPECT_EQ(logged.filter(QStringLiteral("over after")).size(), 1)
        << logged.join(u'\n').toStdString();
}

// The settings window lists the ports while an exchange runs without a port: the
// list's probes open other ports, and the log still says why the exchange's own
// open failed.
TEST_F(RoomCycle, TheLineHealthSaysWhyTheExchangesOwnOpenFailed) {
    QStringList logged;
    const LinesOf serialLines("roombridge.serial", [&](const QString& line) { logged << line; });
    folder.linkNowhere(9);
    ASSERT_TRUE(folder.link(30, sim->devicePath())); // free, and probed last
    MZ_alluse::serialValues().ComPort = 9;
    QComboBox list;
    // After the open, within the reply wait (some 0.6 s without a port).
    QTimer::singleShot(50, [&list] { M_api串口::Fun_串口列表(list); });
    Fun_串口收发周期(*serial);
    ASSERT_GE(list.findText(QStringLiteral("30")), 0) << "the list was made during the exchange";
    EXPECT_EQ(logged.filter(QStringLiteral("serial port COM9 missing")).size(), 1)
        << logged.join(u'\n').toStdString();
}

TEST_F(RoomCycle, SceneCommandPayloadIsExact) {
    putRoom(3, "192.168.1.103", 2);
    putRoom(7, "192.168.1.107", 2);
    state::projectValues().StateScene[2] = 4;
    state::projectValues().StateLock[2] = 1;
    roomValues().RepeatCount = 2;
    state::projectValues().StateNLink[2] = QStringLiteral("BE8C974F");

    const auto frame = run();
    EXPECT_EQ(commandOf(frame), kScene);
    EXPECT_EQ(payloadOf(frame), (Bytes{0x20, 0x01, 0x04, 0x02, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x67, 0x6B, 0xBE, 0x8C, 0x97, 0x4F}));
    EXPECT_TRUE(MZ_alluse::serialValues().RxReply) << "the simulator's reply was taken";
}

TEST_F(RoomCycle, IdleCommandCarriesZeroUntilTheFirstSceneCommandThen0x20) {
    EXPECT_EQ(run(), (Bytes{0xAA, 0x55, 0x78, 0x7A, 0x00, 0x09, kIdle, 0x00, 0x23}));
    putRoom(1, "10.0.0.5", 1);
    EXPECT_EQ(commandOf(run()), kScene);
    roomValues().RoomState[1] = 0;
    const auto frame = run();
    EXPECT_EQ(commandOf(frame), kIdle);
    EXPECT_EQ(payloadOf(frame), Bytes{0x20});
}

TEST_F(RoomCycle, RotationVisitsEachDueStateInTurnAndANewStateJoinsInItsPlace) {
    for (int s : {2, 5, 7, 9})
        state::projectValues().StateScene[static_cast<std::size_t>(s)] = s;
    putRoom(1, "10.0.0.1", 2);
    putRoom(2, "10.0.0.2", 5);
    putRoom(3, "10.0.0.3", 9);
    std::vector<int> sent;
    for (int i = 0; i < 5; ++i)
        sent.push_back(sceneOfRun());
    putRoom(4, "10.0.0.4", 7); // due from now on, between 5 and 9
    for (int i = 0; i < 5; ++i)
        sent.push_back(sceneOfRun());
    EXPECT_EQ(sent, (std::vector<int>{2, 5, 9, 2, 5, 7, 9, 2, 5, 7}));
}

TEST_F(RoomCycle, DelayedRoomIsCommandedOnlyAfterItsCountReachesZero) {
    freshTables();
    state::projectValues().StateScene[3] = 3;
    state::projectValues().StateDelay[3] = 5;
    putRoom(1, "10.0.0.1", 3);
    std::vector<int> sent;
    for (int i = 0; i < 7; ++i)
        sent.push_back(sceneOfRun());
    EXPECT_EQ(sent, (std::vector<int>{0, 0, 0, 0, 0, 3, 3}));
}

TEST_F(RoomCycle, ARoomThatLeavesAndReturnsBeforeItsOtherStateIsVisitedKeepsItsCount) {
    // States 2 and 5 are due all the time, so the rotation alternates between them
    // and passes state 3 only on its way from 2 to 5. In the second case room 1 is
    // in state 4 during a run that goes from 5 round to 2, which examines neither
    // state 3 nor state 4: the room's count runs on as if it had stayed.
    for (bool wandersOff : {false, true}) {
        freshTables();
        for (int s : {2, 3, 4, 5})
            state::projectValues().StateScene[static_cast<std::size_t>(s)] = s;
        state::projectValues().StateDelay[3] = 5;
        putRoom(1, "10.0.0.1", 3);
        putRoom(2, "10.0.0.2", 2);
        putRoom(3, "10.0.0.3", 5);
        std::vector<int> sent;
        for (int i = 0; i < 10; ++i) {
            sent.push_back(sceneOfRun());
            if (wandersOff && i == 3)
                roomValues().RoomState[1] = 4;
            if (wandersOff && i == 4)
                roomValues().RoomState[1] = 3;
        }
        EXPECT_EQ(sent, (std::vector<int>{2, 5, 2, 5, 2, 5, 2, 3, 5, 2}))
            << "wanders off: " << wandersOff;
    }
}

TEST_F(RoomCycle, CommandBytesAndRoomListCases) {
    struct Case {
        const char* what;
        std::vector<const char*> addresses; // rooms 1, 2, … in state 1
        const char* nLink;
        const char* link;
        Bytes expectedTail; // payload bytes from offset 3 (n) on, 4 zero bytes skipped
        const char* nLinkAfter;
    };
    const QString tooLong = QString(256 * 2, u'A'); // 256 bytes: more than a count byte says
    const Case cases[] = {
        {"blanks in N-Link",
         {"1.1.1.9"},
         "BE 8C 97 4F",
         "",
         {1, 1, 4, 0, 9, 0xBE, 0x8C, 0x97, 0x4F},
         "BE8C974F"},
        {"duplicate controllers", {"1.1.1.9", "2.2.2.9"}, "", "01", {2, 1, 0, 1, 9, 9, 0x01}, ""},
        {"odd or non-hex text sends no bytes", {"1.1.1.9"}, "ABC", "ZZ", {1, 1, 0, 0, 9}, "ABC"},
        {"rooms without a usable number are left out",
         {"", "1.1.1.0", "1.1.1.255", "abc", "1.1.1", "1.1.1.300", "1.1.1.8"},
         "",
         "",
         {1, 1, 0, 0, 8},
         ""},
    };
    for (const Case& c : cases) {
        freshTables();
        int room = 0;
        for (const char* address : c.addresses)
            putRoom(++room, address, 1);
        state::projectValues().StateNLink[1] = QString::fromLatin1(c.nLink);
        state::projectValues().StateLink[1] = QString::fromLatin1(c.link);
        const Bytes payload = payloadOf(run());
        ASSERT_GE(payload.size(), 11u) << c.what;
        Bytes tail{payload[3], payload[4], payload[5], payload[6]};
        tail.insert(tail.end(), payload.begin() + 11, payload.end());
        EXPECT_EQ(tail, c.expectedTail) << c.what;
        EXPECT_EQ(Bytes(payload.begin() + 7, payload.begin() + 11), Bytes(4, 0)) << c.what;
        EXPECT_EQ(state::projectValues().StateNLink[1], QString::fromLatin1(c.nLinkAfter))
            << c.what;
    }

    freshTables();
    putRoom(1, "1.1.1.9", 1);
    state::projectValues().StateNLink[1] = tooLong;
    state::projectValues().StateLink[1] = QStringLiteral("0102");
    EXPECT_EQ(payloadOf(run()), (Bytes{0x20, 0, 0, 1, 1, 0, 2, 0, 0, 0, 0, 9, 0x01, 0x02}))
        << "an N-Link text too long for its count byte is left out, the rest is sent";

    freshTables();
    roomValues().RoomCount = 2;
    for (int room : {1, 2, 3})
        putRoom(room, QStringLiteral("1.1.1.%1").arg(room).toLatin1().constData(), 1);
    EXPECT_EQ(payloadOf(run()), (Bytes{0x20, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 1, 2}))
        << "rooms above the room count are left out";
}

QStringList roomLines;

void captureRoomLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtInfoMsg && context.category &&
        QByteArray(context.category) == QByteArrayLiteral("roombridge.rooms"))
        roomLines << text;
}

// With the port missing no frame leaves, so no scene command is logged as sent;
// the first one written once the port is back is. (Values of this test's own, so
// that no other test's command was the last one logged for the state.)
TEST_F(RoomCycle, ASceneCommandIsLoggedOnlyWhenItsFrameWasWritten) {
    putRoom(1, "192.168.1.201", 9);
    state::projectValues().StateScene[9] = 29;
    const QString device = sim->devicePath();
    folder.linkNowhere(7);
    roomLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureRoomLine);
    Fun_延时倒计();
    Fun_串口收发周期(*serial);
    Fun_串口收发周期(*serial);
    const QStringList whileMissing = roomLines;
    ASSERT_TRUE(folder.link(7, device));
    const int scene = sceneOfRun();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(whileMissing.filter(QStringLiteral("scene command")).isEmpty())
        << whileMissing.join(u'\n').toStdString();
    EXPECT_EQ(scene, 29);
    EXPECT_EQ(roomLines,
              QStringList{QStringLiteral("scene command: state 9, scene 29, controllers 201")});
}

} // namespace
