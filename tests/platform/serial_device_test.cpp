// The serial device against real pseudo-terminals reached through COM<n> links.

#include "platform/serial_device.h"
#include "platform/serial_line_end.h"
#include "support/serial_line_fixture.h"

#include <QFile>
#include <array>
#include <gtest/gtest.h>

namespace {

using namespace platform;

struct SerialDevice : ::testing::Test {
    ComLinkFolder folder;
    std::unique_ptr<SerialLineEnd> controller = SerialLineEnd::createPseudoTerminal();
    SerialHandle handle = 0;

    void SetUp() override {
        ASSERT_TRUE(controller);
        ASSERT_TRUE(folder.link(4, controller->peerPath()));
    }
    void TearDown() override { closeSerialDevice(handle); }

    void openWithOneMsTimeouts() {
        handle = openSerialPort(4);
        ASSERT_NE(handle, 0);
        ASSERT_TRUE(setSerialTimeouts(handle, {1, 1, 1, 1, 1}));
    }
};

TEST_F(SerialDevice, PortNumbersResolveThroughTheProgramFolderThenTheSystemPorts) {
    EXPECT_EQ(serialPortDevicePath(4), folder.linkPath(4));
    EXPECT_EQ(serialPortDevicePath(12), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(serialPortDevicePath(0), QString());
    EXPECT_EQ(openSerialPort(0), 0);
    EXPECT_EQ(openSerialPort(-3), 0);

    // A link to an unplugged device stays that port: it does not open, and it does
    // not fall back to /dev/ttyS<n-1>.
    folder.link(1, folder.path() + QStringLiteral("/unplugged"));
    EXPECT_EQ(serialPortDevicePath(1), folder.linkPath(1));
    EXPECT_EQ(openSerialPort(1), 0);

    // Something that is not a serial device is refused.
    QFile plain(folder.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    folder.link(2, plain.fileName());
    EXPECT_EQ(openSerialPort(2), 0);
}

TEST_F(SerialDevice, APortIsHeldExclusivelyUntilItIsClosed) {
    handle = openSerialPort(4);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(openSerialPort(4), 0);
    EXPECT_EQ(openSerialDevice(controller->peerPath()), 0);

    closeSerialDevice(handle);
    handle = openSerialPort(4);
    EXPECT_NE(handle, 0);
    closeSerialDevice(0); // nothing to close: nothing happens
    closeSerialDevice(987654);
}

TEST_F(SerialDevice, LineSettingsAreWrittenAndReadBack) {
    handle = openSerialPort(4);
    ASSERT_NE(handle, 0);
    const SerialLineSettings wanted{115200, 8, SerialStopBits::One, SerialParity::None, 26};
    ASSERT_TRUE(writeSerialLineSettings(handle, wanted));
    const auto read = readSerialLineSettings(handle);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->baudRate, 115200u);
    EXPECT_EQ(read->dataBits, 8);
    EXPECT_EQ(read->stopBits, SerialStopBits::One);
    EXPECT_EQ(read->parity, SerialParity::None);
    EXPECT_EQ(read->endOfFileChar, 26);

    // (A pseudo-terminal keeps 8 bits without parity whatever it is told.)
    const SerialLineSettings other{9600, 8, SerialStopBits::Two, SerialParity::None, 0};
    ASSERT_TRUE(writeSerialLineSettings(handle, other));
    EXPECT_EQ(readSerialLineSettings(handle)->baudRate, 9600u);
    EXPECT_EQ(readSerialLineSettings(handle)->stopBits, SerialStopBits::Two);
    EXPECT_EQ(readSerialLineSettings(handle)->endOfFileChar, 0);

    // What the port cannot do is refused and changes nothing.
    for (const SerialLineSettings& bad :
         {SerialLineSettings{12345, 8, SerialStopBits::One, SerialParity::None, 26},
          SerialLineSettings{115200, 9, SerialStopBits::One, SerialParity::None, 26},
          SerialLineSettings{115200, 8, SerialStopBits::OneAndHalf, SerialParity::None, 26}})
        EXPECT_FALSE(writeSerialLineSettings(handle, bad));
    EXPECT_EQ(readSerialLineSettings(handle)->baudRate, 9600u);
    EXPECT_FALSE(writeSerialLineSettings(0, wanted));
    EXPECT_FALSE(readSerialLineSettings(0));
    EXPECT_FALSE(setSerialTimeouts(0, {}));
}

TEST_F(SerialDevice, ReadsTakeAtMostTheAskedBytesAndNothingWhenTheLineIsSilent) {
    openWithOneMsTimeouts();
    std::array<std::uint8_t, 20> buffer{};
    EXPECT_EQ(readSerial(handle, buffer), 0);

    std::vector<std::uint8_t> sent(30);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(controller->write(sent));
    ASSERT_EQ(readSerial(handle, buffer), 20);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), sent.begin()));
    ASSERT_EQ(readSerial(handle, buffer), 10);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, sent.begin() + 20));
    EXPECT_EQ(readSerial(handle, buffer), 0);
}

TEST_F(SerialDevice, WritesReachTheOtherEndInOrder) {
    openWithOneMsTimeouts();
    const auto frame = hexBytes("AA 55 78 7A 00 09 C6 20 43");
    EXPECT_EQ(writeSerial(handle, frame), 9);
    EXPECT_EQ(readBytes(*controller, 9, 2000), frame);
    EXPECT_EQ(writeSerial(0, frame), 0);
}

TEST_F(SerialDevice, InputLeftUnreadIsGoneAfterTheClose) {
    openWithOneMsTimeouts();
    ASSERT_TRUE(controller->write(hexBytes("01 02 03")));
    readBytes(*controller, 1, 50); // let the bytes arrive
    closeSerialDevice(handle);

    openWithOneMsTimeouts();
    std::array<std::uint8_t, 20> buffer{};
    EXPECT_EQ(readSerial(handle, buffer), 0);
}

TEST_F(SerialDevice, AVanishedDeviceFailsReadsAndWritesWithoutBlocking) {
    openWithOneMsTimeouts();
    controller.reset(); // the far end goes away, like an adapter pulled out
    std::array<std::uint8_t, 20> buffer{};
    EXPECT_EQ(readSerial(handle, buffer), -1);
    EXPECT_EQ(readSerial(handle, buffer), -1);
    EXPECT_EQ(writeSerial(handle, hexBytes("AA 55")), 0);
    closeSerialDevice(handle);
    handle = 0;
    // Its link now points nowhere, so the port no longer opens ...
    EXPECT_EQ(openSerialPort(4), 0);

    // ... until a device is there again.
    controller = SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(folder.link(4, controller->peerPath()));
    openWithOneMsTimeouts();
    ASSERT_TRUE(controller->write(hexBytes("C6")));
    readBytes(*controller, 1, 50);
    EXPECT_EQ(readSerial(handle, buffer), 1);
}

} // namespace
