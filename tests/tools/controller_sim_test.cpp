// The controller simulator as the peer of the serial form, behind a COM<n> link in a
// temporary program folder, the way installers and the room cycle's tests use it.

#include "params/serial_shared.h"
#include "platform/serial_line_end.h"
#include "serial/frame_protocol.h"
#include "serial/serial_exchange.h"
#include "serial/serial_port_api.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace MZ_alluse;

// SetUp puts this number in ComPort, and linkedTo points the simulator's --link at the folder's
// path for the same port.
constexpr int kPort = 5;
// The frame that the first test's exchange puts on the line, in the spaced hex form that
// receivedFrames reports; the payload passed to exchange appears in it unchanged.
const char* const kSceneFrame =
    "AA 55 78 7A 00 19 20 20 01 04 02 02 04 00 00 00 00 00 67 6B BE 8C 97 4F BC";

struct SimulatorPeer : ::testing::Test {
    SharedValuesGuard sharedValues;
    ComLinkFolder folder;
    SerialExchange form;

    void SetUp() override { serialValues().ComPort = kPort; }
    // exchange closes the port itself; closing it here too leaves it closed however the test
    // ended.
    void TearDown() override { form.Fun_关闭串口(); }

    // `options` is taken by value, so appending --link and its path changes only this copy.
    QStringList linkedTo(QStringList options) const {
        return options << QStringLiteral("--link") << folder.linkPath(kPort);
    }

    // Sends one frame and waits for the reply, as the room cycle does once a second.
    bool exchange(std::uint8_t command, const std::vector<std::uint8_t>& payload, int passes) {
        // The port is opened and closed around each frame, so each simulator started in a loop is
        // reached through a freshly opened port.
        form.Fun_强制打开串口();
        M_串口协议::Fun_串口帧发送(command, payload);
        const bool replied = form.Fun_串口接收delay(passes);
        form.Fun_关闭串口();
        return replied;
    }
};

TEST_F(SimulatorPeer, AnswersEachFrameAndPrintsItDecodedWithItsBytes) {
    ControllerSim sim(linkedTo({}));
    ASSERT_TRUE(sim.ready());
    // The link in the program folder must point at the device the simulator opened, which is how
    // the form reaches it.
    EXPECT_EQ(QFileInfo(folder.linkPath(kPort)).symLinkTarget(), sim.devicePath());

    EXPECT_TRUE(
        exchange(0x20, hexBytes("20 01 04 02 02 04 00 00 00 00 00 67 6B BE 8C 97 4F"), 300));
    EXPECT_EQ(serialValues().RxCmd, 0x20); // by default the reply repeats the command, payload 00
    EXPECT_EQ(serialValues().RxLen, 1);
    EXPECT_EQ(serialValues().RxData[0], 0x00);
    // waitForLine gives the first printed line containing the text, or nothing after 5000 ms.
    const auto scene = sim.waitForLine(QStringLiteral(" rx "), 5000);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->endsWith(QStringLiteral(" | scene lock=1 scene=4 repeat=2 "
                                               "controllers=103,107 n-link=BE8C974F link=")))
        << scene->toStdString();

    // With payload 20 the simulator prints the byte as "idle byte=20", which the next line waits
    // for.
    EXPECT_TRUE(exchange(0xC6, hexBytes("20"), 300));
    ASSERT_TRUE(sim.waitForLine(QStringLiteral("idle byte=20"), 5000));
    // Both frames, in the order they were sent, including the scene frame from the first exchange.
    EXPECT_EQ(sim.receivedFrames(),
              QStringList({kSceneFrame, QStringLiteral("AA 55 78 7A 00 09 C6 20 43")}));
    EXPECT_TRUE(sim.waitForLine(QStringLiteral(" tx AA 55 78 7A 00 09 C6 00 23"), 5000));

    // Stopping also removes the link, as the check after it shows.
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(QFileInfo(folder.linkPath(kPort)).isSymLink()) << "the link goes with it";
}

TEST_F(SimulatorPeer, RepliesFollowItsOptions) {
    struct Case {
        QStringList options;
        bool replied;
        std::uint8_t command;
        std::vector<std::uint8_t> payload;
    };
    const Case cases[] = {
        {{"--reply-command", "7E", "--reply-payload", "01 02 03"},
         true,
         0x7E,
         hexBytes("01 02 03")},
        {{"--reply-payload", ""}, true, 0xC6, {}},
        {{"--delay", "150"}, true, 0xC6, hexBytes("00")},
        {{"--garbage", "7", "--reply-payload", "0A0B0C"}, true, 0xC6, hexBytes("0A 0B 0C")},
        // A short reply behind noise is taken too.
        {{"--garbage", "1"}, true, 0xC6, hexBytes("00")},
        {{"--garbage", "3"}, true, 0xC6, hexBytes("00")},
        {{"--silent"}, false, 0, {}},
    };
    for (const Case& c : cases) {
        const QString name = c.options.join(u' ');
        ControllerSim sim(linkedTo(c.options));
        ASSERT_TRUE(sim.ready()) << name.toStdString();
        serialValues().RxCount = 0;
        EXPECT_EQ(exchange(0xC6, hexBytes("20"), c.replied ? 300 : 30), c.replied)
            << name.toStdString();
        if (c.replied) {
            EXPECT_EQ(serialValues().RxCmd, c.command) << name.toStdString();
            // Only the first RxLen bytes of RxData belong to the reply; the rest are not compared.
            EXPECT_EQ(
                std::vector<std::uint8_t>(serialValues().RxData.begin(),
                                          serialValues().RxData.begin() + serialValues().RxLen),
                c.payload)
                << name.toStdString();
        }
        // Even the silent simulator prints the byte it received, so every case checks that the
        // frame arrived.
        EXPECT_TRUE(sim.waitForLine(QStringLiteral("idle byte=20"), 5000)) << name.toStdString();
    }
}

TEST_F(SimulatorPeer, AnswersOnASerialDeviceNamedOnItsCommandLine) {
    // The far side of this pseudo-terminal stands in for a wired serial device.
    auto bridgeSide = platform::SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(bridgeSide);
    ControllerSim sim({bridgeSide->peerPath()});
    ASSERT_TRUE(sim.ready());
    // The leading 01 is noise that the simulator reports and skips; its answer is the nine-byte
    // reply frame without that byte.
    ASSERT_TRUE(bridgeSide->write(hexBytes("01 AA 55 78 7A 00 09 C6 00 23")));
    EXPECT_EQ(readBytes(*bridgeSide, 9, 5000), hexBytes("AA 55 78 7A 00 09 C6 00 23"));
    EXPECT_TRUE(sim.waitForLine(QStringLiteral("noise 1 bytes: 01"), 5000));
}

TEST(SimulatorCommandLine, RefusesWhatItCannotDo) {
    // Each list holds one thing the simulator cannot do: a command that is not hex, a command of
    // two bytes, a negative delay, an unknown option and a path that cannot be a device.
    for (const QStringList& options :
         {QStringList{"--reply-command", "ZZ"}, QStringList{"--reply-command", "0102"},
          QStringList{"--delay", "-5"}, QStringList{"--no-such-option"},
          QStringList{"/dev/null/not-a-device"}}) {
        ControllerSim sim(options);
        EXPECT_FALSE(sim.ready()) << options.join(u' ').toStdString();
        EXPECT_NE(sim.stop(), 0) << options.join(u' ').toStdString();
    }
}

} // namespace
