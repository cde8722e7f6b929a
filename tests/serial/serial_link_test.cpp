// The COM port and its receive polling, against real pseudo-terminals behind COM<n>
// links in a temporary program folder.

#include "params/serial_shared.h"
#include "platform/app_state.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_line_end.h"
#include "serial/frame_protocol.h"
#include "serial/mz_alluse.h"
#include "serial/serial_exchange.h"
#include "serial/serial_port_api.h"
#include "support/log_lines.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace MZ_alluse;
using platform::SerialLineEnd;

constexpr int kPort = 7;

const std::vector<std::uint8_t> kIdleFrame = hexBytes("AA 55 78 7A 00 09 C6 20 43");
const std::vector<std::uint8_t> kIdleByte = {0x20};

struct SerialLink : ::testing::Test {
    SharedValuesGuard sharedValues;
    ComLinkFolder folder;
    std::unique_ptr<SerialLineEnd> controller = SerialLineEnd::createPseudoTerminal();
    SerialExchange form;

    void SetUp() override {
        ASSERT_TRUE(controller);
        ASSERT_TRUE(folder.link(kPort, controller->peerPath()));
        serialValues().ComPort = kPort;
    }
    void TearDown() override {
        form.Fun_关闭串口();
        M_api串口::Fun_串口关闭();
    }

    // Opens the port without starting the receive timer, so that a test counts
    // the receive passes itself.
    void openWithoutPolling() {
        ASSERT_TRUE(M_api串口::Fun_串口初始化(kPort, "115200", "8", "0", "0"));
    }

    void controllerSends(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(controller->write(bytes));
    }

    std::vector<std::uint8_t> held() const {
        return {serialValues().RxBuff.begin(),
                serialValues().RxBuff.begin() + std::max(serialValues().RxCount, 0)};
    }

    void receivePass() { form.Fun_uart串口数据接收(serialValues().RxCount, serialValues().RxBuff); }

    // Runs receive passes until one brings nothing; after each pass that accepted a
    // frame, reports it.
    void receiveUntilSilent(const std::function<void()>& onReply) {
        for (int pass = 0; pass < 10; ++pass) {
            serialValues().RxCmd = 0;
            serialValues().RxReply = false;
            receivePass();
            if (serialValues().RxReply)
                onReply();
            if (form.IdlePolls > 1)
                return;
        }
    }
};

TEST_F(SerialLink, FramesGoOutByteExactAndOnlyWhileThePortIsOpen) {
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte); // no port open: dropped
    openWithoutPolling();
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte);
    EXPECT_EQ(readBytes(*controller, 9, 2000), kIdleFrame);

    const auto scene = hexBytes("20 01 04 02 02 04 00 00 00 00 00 67 6B BE 8C 97 4F");
    M_串口协议::Fun_串口帧发送(0x20, scene);
    EXPECT_EQ(readBytes(*controller, 25, 2000),
              hexBytes("AA 55 78 7A 00 19 20 20 01 04 02 02 04 00 00 00 00 00 67 6B BE 8C 97 "
                       "4F BC"));

    // A payload longer than TxData sends nothing.
    M_串口协议::Fun_串口帧发送(0x20,
                               std::vector<std::uint8_t>(serialValues().TxData.size() + 1, 0x20));
    EXPECT_TRUE(readBytes(*controller, 1, 100).empty());
}

// With the serial debug lines on, each frame that leaves and each that arrives is
// logged as its bytes in hex digits.
TEST_F(SerialLink, FramesAreLoggedAsTheirBytes) {
    QStringList logged;
    const LinesOf serialLines("roombridge.serial", [&](const QString& line) { logged << line; });
    QLoggingCategory::setFilterRules(QStringLiteral("roombridge.serial.debug=true"));
    openWithoutPolling();
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte);
    readBytes(*controller, 9, 2000);
    controllerSends(hexBytes("AA 55 78 7A 00 08 31 8D AA 55 78 7A 00 08 31 8E"));
    receiveUntilSilent([] {});
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(logged, QStringList({QStringLiteral("frame out: AA55787A0009C62043"),
                                   QStringLiteral("frame in: AA55787A0008318D"),
                                   QStringLiteral("frame in, bad checksum: AA55787A0008318E")}));
}

TEST_F(SerialLink, HexTextsAreWrittenAsBytes) {
    openWithoutPolling();
    struct Case {
        const char* text;
        int count;
        const char* written;
    };
    const Case cases[] = {
        {"AA55", 2, "AA 55"}, {"AA 55", 2, "AA 55"}, {"ABC", 2, "AB 0C"}, {"c6 20", 2, "C6 20"},
        {"", 0, ""},          {"   ", 0, ""},        {"ZZ", 0, ""},       {"AA5G", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(M_api串口::Fun_发送Hex(QString::fromLatin1(c.text)), c.count) << c.text;
        const auto expected = hexBytes(c.written);
        // Nothing written must also mean nothing arrives.
        const auto arrived = expected.empty() ? readBytes(*controller, 1, 50)
                                              : readBytes(*controller, expected.size(), 2000);
        EXPECT_EQ(arrived, expected) << c.text;
    }
}

TEST_F(SerialLink, AReadGivesAtMostTwentyBytesAsHexText) {
    EXPECT_EQ(M_api串口::Fun_读取Hex(), QString()); // no port open
    openWithoutPolling();
    EXPECT_EQ(M_api串口::Fun_读取Hex(), QString());
    controllerSends(hexBytes("AA 55 78"));
    EXPECT_EQ(M_api串口::Fun_读取Hex(), QStringLiteral("AA 55 78 "));
    controllerSends(std::vector<std::uint8_t>(25, 0x0A));
    EXPECT_EQ(M_api串口::Fun_串口接收().size(), 20 * 3);
    EXPECT_EQ(M_api串口::Fun_串口接收(), QStringLiteral("0A 0A 0A 0A 0A "));
}

TEST_F(SerialLink, ReceivePassesCollectFramesAcrossReads) {
    const auto empty = hexBytes("AA 55 78 7A 00 08 31 8D");
    const auto longFrame = M_串口协议::buildFrame(0x42, std::vector<std::uint8_t>(22, 0x5A));
    auto both = kIdleFrame;
    both.insert(both.end(), empty.begin(), empty.end());
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> reads; // sent one after the other
        std::vector<std::uint8_t> accepted; // command last accepted, for each pass that took one
        std::vector<std::uint8_t> left;
    };
    const Case cases[] = {
        {"one frame", {kIdleFrame}, {0xC6}, {}},
        {"two frames in one read, both in one pass", {both}, {0x31}, {}},
        {"frame split across reads",
         {{kIdleFrame.begin(), kIdleFrame.begin() + 4}, {kIdleFrame.begin() + 4, kIdleFrame.end()}},
         {0xC6},
         {}},
        {"30-byte frame, longer than one read", {longFrame}, {0x42}, {}},
        {"noise, then a long frame", {hexBytes("01 02 03"), longFrame}, {0x42}, {}},
        // Noise is dropped while a whole shortest frame could still follow, so a
        // short frame right behind noise is taken at once.
        {"noise, then a short frame", {hexBytes("01 02 03"), kIdleFrame}, {0xC6}, {}},
        {"half a frame waits",
         {{kIdleFrame.begin(), kIdleFrame.begin() + 5}},
         {},
         {kIdleFrame.begin(), kIdleFrame.begin() + 5}},
    };
    openWithoutPolling();
    for (const Case& c : cases) {
        serialValues().RxCount = 0;
        std::vector<std::uint8_t> accepted;
        for (const auto& bytes : c.reads) {
            controllerSends(bytes);
            receiveUntilSilent([&] { accepted.push_back(serialValues().RxCmd); });
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(held(), c.left) << c.name;
    }
}

TEST_F(SerialLink, AByteThatFindsTheBufferFullEmptiesIt) {
    openWithoutPolling();
    serialValues().RxBuff.fill(0x11);
    serialValues().RxCount = 2000;
    controllerSends(hexBytes("01 02 03"));
    for (int pass = 0; pass < 20 && serialValues().RxCount == 2000; ++pass)
        receivePass();
    EXPECT_EQ(held(), hexBytes("02 03"));
    EXPECT_EQ(serialValues().RxBuff[2000], 0x11); // never written
}

TEST_F(SerialLink, TheHundredthSilentPassInARowDiscardsTheBuffer) {
    openWithoutPolling();
    controllerSends(hexBytes("AA 55 78 7A 00"));
    for (int pass = 0; pass < 20 && serialValues().RxCount == 0; ++pass)
        receivePass();
    ASSERT_EQ(serialValues().RxCount, 5);
    for (int pass = 1; pass < 100; ++pass)
        receivePass();
    EXPECT_EQ(serialValues().RxCount, 5) << "after 99 silent passes";
    receivePass();
    EXPECT_EQ(serialValues().RxCount, 0) << "on the 100th";

    // Every further silent pass discards again.
    serialValues().RxCount = 3;
    receivePass();
    EXPECT_EQ(serialValues().RxCount, 0);
}

TEST_F(SerialLink, TheReplyWaitEndsOnAFrameOrAfterItsPasses) {
    form.Fun_强制打开串口();
    ASSERT_NE(M_api串口::portValues().hCom, 0);

    // No passes: false at once, and nothing is read.
    controllerSends(hexBytes("01 02 03"));
    readBytes(*controller, 1, 20);
    form.Timer串口接收.setInterval(0); // keep the timer out of this count
    EXPECT_FALSE(form.Fun_串口接收delay(0));
    EXPECT_EQ(serialValues().RxCount, 0);

    // A reply already seen: one pass runs, then true.
    serialValues().RxReply = true;
    EXPECT_TRUE(form.Fun_串口接收delay(5));
    EXPECT_EQ(held(), hexBytes("01 02 03"));
    EXPECT_TRUE(form.Timer串口接收.isRunning()) << "the pass switched polling on again";

    // A reply that arrives during the wait ends it.
    serialValues().RxCount = 0;
    serialValues().RxReply = false;
    QTimer::singleShot(60, [&] { controllerSends(kIdleFrame); });
    EXPECT_TRUE(form.Fun_串口接收delay(300));
    EXPECT_EQ(serialValues().RxCmd, 0xC6);
    EXPECT_EQ(serialValues().SerialLinkCountdown, 20);

    // Silence: all passes run, the result is false.
    serialValues().RxReply = false;
    EXPECT_FALSE(form.Fun_串口接收delay(10));
}

TEST_F(SerialLink, TheReceiveTimerPollsWhileThePortIsOpen) {
    form.Fun_强制打开串口();
    EXPECT_TRUE(form.PortOpen);
    EXPECT_EQ(form.Timer串口接收.interval(), 10);
    controllerSends(kIdleFrame);
    for (int wait = 0; wait < 100 && !serialValues().RxReply; ++wait)
        Fun_延时(10);
    EXPECT_TRUE(serialValues().RxReply);

    form.Fun_关闭串口();
    EXPECT_FALSE(form.PortOpen);
    EXPECT_FALSE(form.Timer串口接收.isRunning());
    EXPECT_EQ(M_api串口::portValues().hCom, 0);

    // Closing again does nothing, not even the wait that lets events run.
    bool eventRan = false;
    QTimer::singleShot(0, [&] { eventRan = true; });
    form.Fun_关闭串口();
    EXPECT_FALSE(eventRan);
    QCoreApplication::processEvents();
}

TEST_F(SerialLink, AMissingPortIsPolledWithoutAPort) {
    folder.linkAllNowhere();
    EXPECT_FALSE(M_api串口::Fun_串口初始化(kPort, "115200", "8", "0", "0"));
    form.Fun_强制打开串口();
    EXPECT_EQ(M_api串口::portValues().hCom, 0);
    EXPECT_TRUE(form.PortOpen);
    EXPECT_TRUE(form.Timer串口接收.isRunning());
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte);
    const std::uint32_t start = platform::timeGetTime();
    EXPECT_FALSE(form.Fun_串口接收delay(20));
    // Without a port a pass reads nothing at once, and each pass still ends with
    // a wait of more than 1 ms: at least 2 ms on the millisecond clock.
    EXPECT_GE(platform::elapsedMs(platform::timeGetTime(), start), 40u);
    form.Fun_关闭串口();
    EXPECT_FALSE(form.PortOpen);
}

// One exchange as the room cycle runs it: open, send, wait for the reply, close.
// The controller end answers each frame it receives.
bool exchange(SerialExchange& form, SerialLineEnd* controller) {
    form.Fun_强制打开串口();
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte);
    if (controller && readBytes(*controller, 9, 2000).size() == 9)
        controller->write(hexBytes("AA 55 78 7A 00 08 31 8D"));
    const bool replied = form.Fun_串口接收delay(300);
    form.Fun_关闭串口();
    return replied;
}

TEST_F(SerialLink, APortThatVanishesMidExchangeComesBackAtALaterExchange) {
    ASSERT_TRUE(exchange(form, controller.get()));

    // The adapter is pulled during the wait: the exchange ends without a reply.
    form.Fun_强制打开串口();
    ASSERT_NE(M_api串口::portValues().hCom, 0);
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte);
    controller.reset();
    folder.linkNowhere(kPort);
    EXPECT_FALSE(form.Fun_串口接收delay(300));
    form.Fun_关闭串口();

    // While it is away, exchanges run without a port.
    EXPECT_FALSE(exchange(form, nullptr));

    // Plugged in again (a new device behind the same link): the next exchange works.
    controller = SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(folder.link(kPort, controller->peerPath()));
    EXPECT_TRUE(exchange(form, controller.get()));
}

TEST_F(SerialLink, APortWhoseLinkIsRemovedMidExchangeFinishesItAndIsMissingAfterwards) {
    folder.linkAllNowhere();
    ASSERT_TRUE(folder.link(kPort, controller->peerPath()));
    form.Fun_强制打开串口();
    folder.remove(kPort);
    M_串口协议::Fun_串口帧发送(0xC6, kIdleByte);
    ASSERT_EQ(readBytes(*controller, 9, 2000).size(), 9u);
    controllerSends(hexBytes("AA 55 78 7A 00 08 31 8D"));
    EXPECT_TRUE(form.Fun_串口接收delay(300)) << "the open port still works";
    form.Fun_关闭串口();

    EXPECT_FALSE(exchange(form, nullptr));
    ASSERT_TRUE(folder.link(kPort, controller->peerPath()));
    EXPECT_TRUE(exchange(form, controller.get()));
}

TEST_F(SerialLink, ThePortListShowsFreePortsOnly) {
    folder.linkAllNowhere();
    auto second = SerialLineEnd::createPseudoTerminal();
    auto third = SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(second && third);
    folder.link(3, controller->peerPath());
    folder.link(12, second->peerPath());
    folder.link(30, third->peerPath());
    const auto heldElsewhere = platform::openSerialDevice(third->peerPath()).handle;
    ASSERT_NE(heldElsewhere, 0);
    // Port 12 is set up as a terminal by someone: the list's probe leaves it so.
    const int terminal =
        ::open(QFile::encodeName(second->peerPath()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &before), 0);

    QComboBox list;
    list.addItem(QStringLiteral("stale"));
    M_api串口::Fun_串口列表(list);
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    ::close(terminal);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), QStringLiteral("3"));
    EXPECT_EQ(list.itemText(1), QStringLiteral("12"));
    EXPECT_EQ(list.currentText(), QStringLiteral("3"));

    // The port this program holds open is not free either.
    ASSERT_TRUE(M_api串口::Fun_串口初始化(3, "115200", "8", "0", "0"));
    M_api串口::Fun_串口列表(list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.currentText(), QStringLiteral("12"));

    // Nothing free: an empty list that shows nothing.
    folder.remove(12);
    folder.link(12, folder.path() + QStringLiteral("/nowhere"));
    M_api串口::Fun_串口列表(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentText(), QString());
    platform::closeSerialDevice(heldElsewhere);
}

} // namespace
