// The serial device against real pseudo-terminals reached through COM<n> links.

#include "platform/serial_device.h"
#include "platform/serial_line_end.h"
#include "support/serial_line_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace platform;

// Each test gets a fresh COM link folder and a new pseudo-terminal, with port 4 linked to the
// terminal's far side. Tests open the port through the serial API and drive the other end through
// controller. handle holds whatever port a test left open, so TearDown closes it even after a
// failed assertion; closing 0 does nothing.
struct SerialDevice : ::testing::Test {
    ComLinkFolder folder;
    std::unique_ptr<SerialLineEnd> controller = SerialLineEnd::createPseudoTerminal();
    SerialHandle handle = 0;

    void SetUp() override {
        ASSERT_TRUE(controller);
        // Port 4 is linked only after the null check above, so a failed pseudo-terminal stops the
        // test here.
        ASSERT_TRUE(folder.link(4, controller->peerPath()));
    }
    void TearDown() override { closeSerialDevice(handle); }

    // Sets all five timeout values to 1, so a read on a silent line returns 0 at once instead of
    // waiting.
    void openWithOneMsTimeouts() {
        handle = openSerialPort(4).handle;
        ASSERT_NE(handle, 0);
        ASSERT_TRUE(setSerialTimeouts(handle, {1, 1, 1, 1, 1}));
    }
};

TEST_F(SerialDevice, PortNumbersResolveThroughTheProgramFolderThenTheSystemPorts) {
    // Port 4 has a link in the folder, so the link is used. Port 12 has none, so it falls to the
    // system port one lower, /dev/ttyS11. Port 0 has no path at all.
    EXPECT_EQ(serialPortDevicePath(4), folder.linkPath(4));
    EXPECT_EQ(serialPortDevicePath(12), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(serialPortDevicePath(0), QString());
    // Ports below 1 are refused before any device is touched, with the problem "not chosen".
    EXPECT_EQ(openSerialPort(0).handle, 0);
    EXPECT_EQ(openSerialPort(-3).handle, 0);
    EXPECT_EQ(openSerialPort(0).problem, QStringLiteral("not chosen"));

    // A link to an unplugged device stays that port: it does not open, and it does
    // not fall back to /dev/ttyS<n-1>.
    folder.link(1, folder.path() + QStringLiteral("/unplugged"));
    // The link is still the port's path even though its target does not exist.
    EXPECT_EQ(serialPortDevicePath(1), folder.linkPath(1));
    EXPECT_EQ(openSerialPort(1).handle, 0);
    EXPECT_EQ(openSerialPort(1).problem, QStringLiteral("missing"));

    // Something that is not a serial device is refused.
    QFile plain(folder.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    folder.link(2, plain.fileName());
    // The plain file opens as a file but is refused as a serial device.
    EXPECT_EQ(openSerialPort(2).handle, 0);
    EXPECT_EQ(openSerialPort(2).problem, QStringLiteral("not a serial device"));

    // An open that succeeds says nothing, whatever the open before it said.
    const SerialOpening opened = openSerialPort(4);
    EXPECT_NE(opened.handle, 0);
    // The problem text belongs to this open only; the failures just before leave nothing behind.
    EXPECT_EQ(opened.problem, QString());
    closeSerialDevice(opened.handle);
}

TEST_F(SerialDevice, APortIsHeldExclusivelyUntilItIsClosed) {
    handle = openSerialPort(4).handle;
    ASSERT_NE(handle, 0);
    // A second open of the same port number fails while the first handle is open.
    EXPECT_EQ(openSerialPort(4).handle, 0);
    EXPECT_EQ(openSerialPort(4).problem, QStringLiteral("held by another program"));
    // Opening the device itself, not through the COM link, is refused too, so the hold is on the
    // device, not on the port name.
    EXPECT_EQ(openSerialDevice(controller->peerPath()).handle, 0);

    closeSerialDevice(handle);
    // Once closed, the port opens again.
    handle = openSerialPort(4).handle;
    EXPECT_NE(handle, 0);
    closeSerialDevice(0); // nothing to close: nothing happens
    // A handle that was never returned is ignored like 0.
    closeSerialDevice(987654);
}

// Another program's hold on the port, by one of the conventions serial programs
// use; `release` ends it.
struct OtherProgramHold {
    const char* what;
    // take starts the hold on the device, using lockFolder for lock files, and returns the
    // function that ends it.
    std::function<std::function<void()>(const QString& device, const QString& lockFolder)> take;
};

TEST_F(SerialDevice, APortAnotherProgramHoldsIsAMissingPortAndItsHoldIsLeftAlone) {
    QTemporaryDir lockFolder;
    ASSERT_TRUE(lockFolder.isValid());
    // Points the UUCP lock-file lookup at the temporary folder, so the lock files written below
    // are the ones the port code checks.
    const TestSeam lockSeam = uucpLockFolderForTest(lockFolder.path());
    // The lock file is LCK.. followed by the name of the device's real path, with links resolved.
    // A device whose real path ends in ttyUSB0 gives LCK..ttyUSB0.
    const auto lockFileFor = [](const QString& device, const QString& folder) {
        return folder + QStringLiteral("/LCK..") +
               QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    };
    // The file closes when the QFile goes out of scope, so the content is written before the port
    // is checked.
    const auto writeLockFile = [](const QString& path, const QByteArray& content) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const std::vector<OtherProgramHold> holds{
        {"exclusive flag",
         [](const QString& device, const QString&) {
             // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling
             // terminal.
             const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
             EXPECT_GE(fd, 0);
             EXPECT_EQ(::ioctl(fd, TIOCEXCL), 0);
             // The release first checks that the exclusive flag survived the refused open, so the
             // probe neither cleared it nor took it over.
             return std::function<void()>([fd] {
                 // The flag we did not set is still there.
                 int exclusive = 0;
                 EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
                 EXPECT_EQ(exclusive, 1);
                 ::ioctl(fd, TIOCNXCL);
                 ::close(fd);
             });
         }},
        {"flock without the exclusive flag",
         [](const QString& device, const QString&) {
             const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
             EXPECT_GE(fd, 0);
             // A non-blocking exclusive flock, with no terminal flag set, must be enough to refuse
             // the port.
             EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
             return std::function<void()>([fd] { ::close(fd); });
         }},
        {"UUCP lock file, text process number",
         [&](const QString& device, const QString& folder) {
             const QString path = lockFileFor(device, folder);
             // The parent's process number names a live process other than this one. It is
             // right-justified in ten characters plus a newline, so process 1234 is written as six
             // spaces, 1234 and a newline, eleven bytes in all.
             writeLockFile(path, QByteArray::number(::getppid()).rightJustified(10, ' ') + '\n');
             return std::function<void()>([path] { QFile::remove(path); });
         }},
        {"UUCP lock file, binary process number",
         [&](const QString& device, const QString& folder) {
             const QString path = lockFileFor(device, folder);
             const pid_t parent = ::getppid();
             // The same process number as four raw bytes in the machine's own byte order.
             writeLockFile(path, QByteArray(reinterpret_cast<const char*>(&parent), 4));
             return std::function<void()>([path] { QFile::remove(path); });
         }},
    };
    for (const OtherProgramHold& hold : holds) {
        const auto release = hold.take(controller->peerPath(), lockFolder.path());
        const SerialOpening refused = openSerialPort(4);
        EXPECT_EQ(refused.handle, 0) << hold.what;
        EXPECT_EQ(refused.problem, QStringLiteral("held by another program")) << hold.what;
        // serialPortIsFree sees the same hold that openSerialPort refuses.
        EXPECT_FALSE(serialPortIsFree(4)) << hold.what;
        // The hold must end before the next open, or that open is refused as well.
        release();
        handle = openSerialPort(4).handle;
        EXPECT_NE(handle, 0) << hold.what;
        closeSerialDevice(handle);
        // Reset, so TearDown does not close the handle a second time.
        handle = 0;
    }

    // A lock file whose program has ended does not hold the port.
    writeLockFile(lockFileFor(controller->peerPath(), lockFolder.path()), "2147483600\n");
    EXPECT_TRUE(serialPortIsFree(4));
}

TEST_F(SerialDevice, ProbingAPortLeavesItsLineSettingsAndInputAlone) {
    const QByteArray device = QFile::encodeName(controller->peerPath());
    // O_NONBLOCK lets the read at the end return at once instead of waiting if the input was lost.
    const int other = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(other, &before), 0);
    // Canonical mode with echo and 9600 baud are settings the probe would visibly undo if it reset
    // the line.
    before.c_lflag |= ICANON | ECHO;
    ::cfsetspeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &before), 0);
    ASSERT_TRUE(controller->write(hexBytes("41 0A")));
    // "A" and a newline come back as their echo, which shows the line sits in the terminal's input
    // queue.
    readBytes(*controller, 2, 50); // its echo: the line has arrived

    EXPECT_TRUE(serialPortIsFree(4));
    termios after{};
    ASSERT_EQ(::tcgetattr(other, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(::cfgetospeed(&after), B9600);
    char line[4] = {};
    // Canonical mode hands over the whole line, so both bytes are still there only if the probe
    // flushed nothing.
    EXPECT_EQ(::read(other, line, sizeof line), 2) << "the input is still there";
    ::close(other);
}

TEST_F(SerialDevice, InputThatCameWhileThePortWasClosedIsGoneAtTheOpen) {
    openWithOneMsTimeouts();
    closeSerialDevice(handle);
    handle = 0;
    ASSERT_TRUE(controller->write(hexBytes("01 02 03")));
    // Gives the bytes up to 50 ms to reach the closed port's side.
    readBytes(*controller, 1, 50); // let the bytes arrive
    openWithOneMsTimeouts();
    std::array<std::uint8_t, 20> buffer{};
    // The open discarded the bytes that were waiting, so the first read finds nothing.
    EXPECT_EQ(readSerial(handle, buffer), 0);
}

TEST_F(SerialDevice, LineSettingsAreWrittenAndReadBack) {
    handle = openSerialPort(4).handle;
    ASSERT_NE(handle, 0);
    // 115200 baud, 8 data bits, one stop bit, no parity, and end-of-file character 26.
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
    // Only speed, stop bits and the end-of-file character are checked, because data bits and
    // parity cannot change on this device.
    EXPECT_EQ(readSerialLineSettings(handle)->baudRate, 9600u);
    EXPECT_EQ(readSerialLineSettings(handle)->stopBits, SerialStopBits::Two);
    EXPECT_EQ(readSerialLineSettings(handle)->endOfFileChar, 0);

    // What the port cannot do is refused and changes nothing.
    for (const SerialLineSettings& bad :
         {SerialLineSettings{12345, 8, SerialStopBits::One, SerialParity::None, 26},
          SerialLineSettings{115200, 9, SerialStopBits::One, SerialParity::None, 26},
          SerialLineSettings{115200, 8, SerialStopBits::OneAndHalf, SerialParity::None, 26}})
        EXPECT_FALSE(writeSerialLineSettings(handle, bad));
    // Each refused write left the 9600 baud from before in place.
    EXPECT_EQ(readSerialLineSettings(handle)->baudRate, 9600u);
    // Handle 0 is refused by every call that takes a handle.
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
    // With 30 bytes waiting, the first read is capped at the buffer's 20, the second gets the last
    // 10, and the third finds nothing.
    ASSERT_EQ(readSerial(handle, buffer), 20);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), sent.begin()));
    ASSERT_EQ(readSerial(handle, buffer), 10);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, sent.begin() + 20));
    EXPECT_EQ(readSerial(handle, buffer), 0);
}

TEST_F(SerialDevice, WritesReachTheOtherEndInOrder) {
    openWithOneMsTimeouts();
    const auto frame = hexBytes("AA 55 78 7A 00 09 C6 20 43");
    // writeSerial returns the number of bytes written, all 9 here.
    EXPECT_EQ(writeSerial(handle, frame), 9);
    EXPECT_EQ(readBytes(*controller, 9, 2000), frame);
    // Writing to handle 0 writes nothing and returns 0.
    EXPECT_EQ(writeSerial(0, frame), 0);
}

TEST_F(SerialDevice, InputLeftUnreadIsGoneAfterTheClose) {
    openWithOneMsTimeouts();
    ASSERT_TRUE(controller->write(hexBytes("01 02 03")));
    readBytes(*controller, 1, 50); // let the bytes arrive
    // The close discards the three unread bytes, so the reopened port reads nothing.
    closeSerialDevice(handle);

    openWithOneMsTimeouts();
    std::array<std::uint8_t, 20> buffer{};
    EXPECT_EQ(readSerial(handle, buffer), 0);
}

TEST_F(SerialDevice, AVanishedDeviceFailsReadsAndWritesWithoutBlocking) {
    openWithOneMsTimeouts();
    // Destroying the controller closes the terminal's far side.
    controller.reset(); // the far end goes away, like an adapter pulled out
    folder.linkNowhere(4);
    std::array<std::uint8_t, 20> buffer{};
    // A gone device reads as -1, which tells it apart from a silent line's 0, and it stays -1 on
    // each read.
    EXPECT_EQ(readSerial(handle, buffer), -1);
    EXPECT_EQ(readSerial(handle, buffer), -1);
    // A write to the gone device returns 0 bytes instead of blocking.
    EXPECT_EQ(writeSerial(handle, hexBytes("AA 55")), 0);
    closeSerialDevice(handle);
    handle = 0;
    // Its link now points nowhere, so the port no longer opens ...
    EXPECT_EQ(openSerialPort(4).handle, 0);

    // ... until a device is there again.
    controller = SerialLineEnd::createPseudoTerminal();
    ASSERT_TRUE(controller);
    // Relinking port 4 to a new pseudo-terminal makes the same port number usable again.
    ASSERT_TRUE(folder.link(4, controller->peerPath()));
    openWithOneMsTimeouts();
    ASSERT_TRUE(controller->write(hexBytes("C6")));
    readBytes(*controller, 1, 50);
    // The byte sent after the reopen is read, so the new handle works end to end.
    EXPECT_EQ(readSerial(handle, buffer), 1);
}

} // namespace
