#include "platform/serial_device.h"

#include "platform/program_folder.h"
#include "platform/raw_terminal.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct OpenPort {
    int fd = -1;
    SerialTimeouts timeouts;
};

// All open ports of the process, by handle. Used from one thread only.
std::map<SerialHandle, OpenPort> openPorts;
SerialHandle lastHandle = 0;

OpenPort* findPort(SerialHandle handle) {
    const auto it = openPorts.find(handle);
    return it == openPorts.end() ? nullptr : &it->second;
}

SerialHandle nextFreeHandle() {
    do {
        lastHandle = lastHandle >= INT32_MAX ? 1 : lastHandle + 1;
    } while (openPorts.contains(lastHandle));
    return lastHandle;
}

struct BaudCode {
    std::uint32_t rate;
    speed_t code;
};

constexpr BaudCode kBaudCodes[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::optional<speed_t> speedCode(std::uint32_t rate) {
    for (const auto& entry : kBaudCodes) {
        if (entry.rate == rate)
            return entry.code;
    }
    return std::nullopt;
}

std::uint32_t speedRate(speed_t code) {
    for (const auto& entry : kBaudCodes) {
        if (entry.code == code)
            return entry.rate;
    }
    return 0;
}

std::optional<tcflag_t> characterSize(std::uint8_t dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return std::nullopt;
    }
}

std::uint8_t dataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

SerialParity parityOf(tcflag_t cflag) {
    if (!(cflag & PARENB))
        return SerialParity::None;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
    return (cflag & PARODD) ? SerialParity::Odd : SerialParity::Even;
}

bool applyParity(termios& settings, SerialParity parity) {
    settings.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
    case SerialParity::None:
        return true;
    case SerialParity::Odd:
        settings.c_cflag |= PARENB | PARODD;
        return true;
    case SerialParity::Even:
        settings.c_cflag |= PARENB;
        return true;
    case SerialParity::Mark:
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        return true;
    case SerialParity::Space:
        settings.c_cflag |= PARENB | CMSPAR;
        return true;
    }
    return false;
}

bool makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    makeRawSettings(settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

QString uucpLockFolder = QStringLiteral("/var/lock");

// Whether a UUCP lock file ("LCK..ttyUSB0" in /var/lock) names a running process
// other than this one. Terminal and modem programs write their process number
// there, as ten characters of text or (older ones) as a 4-byte binary number.
bool uucpLockHeld(const QString& devicePath) {
    const QByteArray device = QFile::encodeName(QFileInfo(devicePath).canonicalFilePath());
    if (device.isEmpty())
        return false;
    const QString lockPath =
        uucpLockFolder + QStringLiteral("/LCK..") + QFileInfo(QFile::decodeName(device)).fileName();
    QFile lock(lockPath);
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = lock.read(64);
    bool isText = false;
    pid_t pid = static_cast<pid_t>(content.trimmed().toLong(&isText));
    if (!isText && content.size() == 4)
        std::memcpy(&pid, content.constData(), sizeof pid);
    if (pid <= 0 || pid == ::getpid())
        return false;
    // A stale file of a program that ended without removing it does not count.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A descriptor of a port this program now holds, or -1 and why not.
struct UnheldPort {
    int fd = -1;
    QString problem;
};

// Opens the device when no other program holds it by any convention serial
// programs use: an flock, a UUCP lock file with a live process, or the exclusive
// flag (which a program that holds the port sets; root opens such a port all the
// same, so the flag is read, not only relied on). On success the port carries
// our flock and our exclusive flag. The line settings are not touched.
UnheldPort openUnheldPort(const QString& path) {
    const QString heldByOther = QStringLiteral("held by another program");
    if (uucpLockHeld(path))
        return {-1, heldByOther};
    const int fd =
        ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {-1, errno == ENOENT ? QStringLiteral("missing")
                                    : QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return {-1, QStringLiteral("not a serial device")};
    }
    int exclusive = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCGEXCL, &exclusive) != 0 ||
        exclusive != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // A flag that was already set is another program's: it stays as it is.
        ::close(fd);
        return {-1, heldByOther};
    }
    return {fd, {}};
}

// Clears the exclusive flag this program set (on a pseudo-terminal whose other
// end stays open it would outlive the close and refuse the next open) and closes.
void releasePort(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

timespec toTimespec(Clock::duration wait) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Waits until the descriptor is ready for `events` or the wait ends. Returns the
// reported events (0 after the wait ran out or a signal interrupted it), or
// POLLERR when poll itself failed.
short waitFor(int fd, short events, Clock::duration wait) {
    pollfd entry{fd, events, 0};
    const timespec limit = toTimespec(std::max(wait, Clock::duration::zero()));
    const int ready = ::ppoll(&entry, 1, &limit, nullptr);
    if (ready < 0)
        return errno == EINTR ? 0 : POLLERR;
    return ready == 0 ? 0 : entry.revents;
}

// How long a read may still wait: until its total time-out, and once a byte came,
// at most the interval after the last byte. No value: it must not wait at all.
std::optional<Clock::time_point> readDeadline(const SerialTimeouts& t, std::size_t wanted,
                                              Clock::time_point start, std::size_t got,
                                              Clock::time_point lastByte) {
    std::optional<Clock::time_point> deadline;
    const std::uint64_t total = std::uint64_t{t.readTotalMultiplier} * wanted + t.readTotalConstant;
    if (total > 0)
        deadline = start + milliseconds(total);
    if (got > 0 && t.readInterval > 0) {
        const auto intervalEnd = lastByte + milliseconds(t.readInterval);
        deadline = deadline ? std::min(*deadline, intervalEnd) : intervalEnd;
    }
    return deadline;
}

} // namespace

QString serialPortDevicePath(int number) {
    if (number < 1)
        return {};
    const QString linked = programFolder() + QStringLiteral("/COM") + QString::number(number);
    // The entry itself counts, even when it points nowhere: a link to an unplugged
    // adapter must not fall back to some other port of the machine.
    struct stat entry {};
    if (::lstat(linked.toLocal8Bit().constData(), &entry) == 0)
        return linked;
    return QStringLiteral("/dev/ttyS") + QString::number(number - 1);
}

SerialOpening openSerialPort(int number) {
    const QString path = serialPortDevicePath(number);
    if (path.isEmpty())
        return {0, QStringLiteral("not chosen")};
    return openSerialDevice(path);
}

SerialOpening openSerialDevice(const QString& path) {
    const UnheldPort port = openUnheldPort(path);
    if (port.fd < 0)
        return {0, port.problem};
    if (!makeRaw(port.fd)) {
        releasePort(port.fd);
        return {0, QStringLiteral("refuses raw mode")};
    }
    // Bytes that came while the port was closed belong to no exchange of ours.
    ::tcflush(port.fd, TCIFLUSH);
    const SerialHandle handle = nextFreeHandle();
    openPorts[handle] = OpenPort{port.fd, {}};
    return {handle, {}};
}

bool serialPortIsFree(int number) {
    const QString path = serialPortDevicePath(number);
    if (path.isEmpty())
        return false;
    const UnheldPort port = openUnheldPort(path);
    if (port.fd < 0)
        return false;
    releasePort(port.fd);
    return true;
}

void closeSerialDevice(SerialHandle handle) {
    OpenPort* port = findPort(handle);
    if (!port)
        return;
    // Unread input would still be there at the next open on a pseudo-terminal,
    // which never happens on a real port.
    ::tcflush(port->fd, TCIFLUSH);
    releasePort(port->fd);
    openPorts.erase(handle);
}

std::optional<SerialLineSettings> readSerialLineSettings(SerialHandle handle) {
    const OpenPort* port = findPort(handle);
    termios current{};
    if (!port || ::tcgetattr(port->fd, &current) != 0)
        return std::nullopt;
    SerialLineSettings settings;
    settings.baudRate = speedRate(::cfgetospeed(&current));
    settings.dataBits = dataBitsOf(current.c_cflag);
    settings.stopBits = (current.c_cflag & CSTOPB) ? SerialStopBits::Two : SerialStopBits::One;
    settings.parity = parityOf(current.c_cflag);
    settings.endOfFileChar = current.c_cc[VEOF];
    return settings;
}

bool writeSerialLineSettings(SerialHandle handle, const SerialLineSettings& settings) {
    const OpenPort* port = findPort(handle);
    termios updated{};
    if (!port || ::tcgetattr(port->fd, &updated) != 0)
        return false;
    const auto speed = speedCode(settings.baudRate);
    const auto size = characterSize(settings.dataBits);
    // One and a half stop bits exist only on some UARTs and have no termios flag.
    if (!speed || !size || settings.stopBits == SerialStopBits::OneAndHalf ||
        !applyParity(updated, settings.parity))
        return false;
    ::cfsetispeed(&updated, *speed);
    ::cfsetospeed(&updated, *speed);
    updated.c_cflag = (updated.c_cflag & ~CSIZE) | *size;
    if (settings.stopBits == SerialStopBits::Two)
        updated.c_cflag |= CSTOPB;
    else
        updated.c_cflag &= ~CSTOPB;
    // Only line editing, which is off, would look at the end-of-file character.
    updated.c_cc[VEOF] = settings.endOfFileChar;
    return ::tcsetattr(port->fd, TCSANOW, &updated) == 0;
}

bool setSerialTimeouts(SerialHandle handle, const SerialTimeouts& timeouts) {
    OpenPort* port = findPort(handle);
    if (!port)
        return false;
    port->timeouts = timeouts;
    return true;
}

std::optional<SerialTimeouts> readSerialTimeouts(SerialHandle handle) {
    const OpenPort* port = findPort(handle);
    if (!port)
        return std::nullopt;
    return port->timeouts;
}

int readSerial(SerialHandle handle, std::span<std::uint8_t> buffer) {
    const OpenPort* port = findPort(handle);
    if (!port)
        return -1;
    const auto start = Clock::now();
    auto lastByte = start;
    std::size_t got = 0;
    bool failed = false;
    while (got < buffer.size() && !failed) {
        const auto deadline = readDeadline(port->timeouts, buffer.size(), start, got, lastByte);
        const auto wait = deadline ? *deadline - Clock::now() : Clock::duration::zero();
        const short events = waitFor(port->fd, POLLIN, wait);
        if (events & POLLIN) {
            const ssize_t n = ::read(port->fd, buffer.data() + got, buffer.size() - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                lastByte = Clock::now();
                continue;
            }
            // Readable but nothing there, or an I/O error: the device is gone.
            failed = n == 0 || (errno != EAGAIN && errno != EINTR);
        } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            failed = true;
        }
        if (wait <= Clock::duration::zero())
            break;
    }
    // Bytes that came before a failure are kept; the failure shows at the next read.
    if (got == 0 && failed)
        return -1;
    return static_cast<int>(got);
}

int writeSerial(SerialHandle handle, std::span<const std::uint8_t> bytes) {
    const OpenPort* port = findPort(handle);
    if (!port)
        return 0;
    const SerialTimeouts& t = port->timeouts;
    const std::uint64_t total =
        std::uint64_t{t.writeTotalMultiplier} * bytes.size() + t.writeTotalConstant;
    const auto deadline = Clock::now() + milliseconds(total);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(port->fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        const auto wait = deadline - Clock::now();
        if (wait <= Clock::duration::zero())
            break;
        if (waitFor(port->fd, POLLOUT, wait) & (POLLHUP | POLLERR | POLLNVAL))
            break;
    }
    return static_cast<int>(written);
}

TestSeam uucpLockFolderForTest(const QString& folder) {
    return replaceForTest(uucpLockFolder, folder);
}

} // namespace platform
