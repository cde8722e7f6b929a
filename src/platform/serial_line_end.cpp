#include "platform/serial_line_end.h"

#include "platform/raw_terminal.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal master reports a hang-up for as long as nobody has the other
// side open and gives no notice when someone opens it. That notice comes from a
// watch on the other side's device node; without one, the wait looks again after
// this pause instead of spinning.
constexpr auto kNobodyThereRetry = std::chrono::milliseconds(5);
constexpr auto kWriteLimit = std::chrono::seconds(1);

void rawSettings(termios& settings) {
    makeRawSettings(settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
}

int waitMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void pause(std::chrono::milliseconds duration) {
    const timespec ts{
        0,
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count())};
    ::ppoll(nullptr, 0, &ts, nullptr);
}

} // namespace

SerialLineEnd::SerialLineEnd(int fd, bool pseudoTerminal, QString peerPath)
    : fd(fd), pseudoTerminal(pseudoTerminal), peer(std::move(peerPath)) {
    if (!pseudoTerminal)
        return;
    openWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (openWatch >= 0 &&
        ::inotify_add_watch(openWatch, peer.toLocal8Bit().constData(), IN_OPEN) < 0) {
        ::close(openWatch);
        openWatch = -1;
    }
}

SerialLineEnd::~SerialLineEnd() {
    if (openWatch >= 0)
        ::close(openWatch);
    ::close(fd);
}

void SerialLineEnd::forgetOpenNotices() {
    char events[4096];
    while (openWatch >= 0 && ::read(openWatch, events, sizeof events) > 0) {
    }
}

void SerialLineEnd::waitUntilOpenedOrDeadline(Clock::time_point deadline) {
    if (openWatch < 0) {
        pause(std::min<std::chrono::milliseconds>(kNobodyThereRetry,
                                                  std::chrono::milliseconds(waitMs(deadline))));
        return;
    }
    // An open after the notices were last forgotten is still queued here.
    pollfd entry{openWatch, POLLIN, 0};
    ::poll(&entry, 1, waitMs(deadline));
}

std::unique_ptr<SerialLineEnd> SerialLineEnd::createPseudoTerminal() {
    int master = -1;
    int slave = -1;
    termios settings{};
    rawSettings(settings);
    if (::openpty(&master, &slave, nullptr, &settings, nullptr) != 0)
        return nullptr;
    char name[256] = {};
    const bool named = ::ttyname_r(slave, name, sizeof name) == 0;
    // The other side is left closed until a program opens it, so that bytes sent
    // while no program listens are lost, as they are on a real line.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    if (!named) {
        ::close(master);
        return nullptr;
    }
    return std::unique_ptr<SerialLineEnd>(
        new SerialLineEnd(master, true, QString::fromLocal8Bit(name)));
}

std::unique_ptr<SerialLineEnd> SerialLineEnd::openDevice(const QString& path) {
    const int fd =
        ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    termios settings{};
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        return nullptr;
    }
    rawSettings(settings);
    settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SerialLineEnd>(new SerialLineEnd(fd, false, QString()));
}

std::optional<std::vector<std::uint8_t>> SerialLineEnd::read(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        forgetOpenNotices();
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, waitMs(deadline));
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0)
            return std::vector<std::uint8_t>{}; // ran out, or a signal wants attention
        if (entry.revents & POLLIN) {
            std::vector<std::uint8_t> bytes(4096);
            const ssize_t n = ::read(fd, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.resize(static_cast<std::size_t>(n));
                return bytes;
            }
            if (n < 0 && errno == EAGAIN)
                continue;
            // A master whose other side was just closed reads EIO; for a device a
            // readable end without bytes means it is gone.
            if (!pseudoTerminal)
                return std::nullopt;
        } else if (!pseudoTerminal) {
            return std::nullopt;
        }
        if (Clock::now() >= deadline)
            return std::vector<std::uint8_t>{};
        waitUntilOpenedOrDeadline(deadline);
    }
}

bool SerialLineEnd::write(std::span<const std::uint8_t> bytes) {
    const auto deadline = Clock::now() + kWriteLimit;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, waitMs(deadline));
    }
    return true;
}

} // namespace platform
