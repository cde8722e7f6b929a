/*
 * Takes a display number from 400 to 999 by binding both its abstract socket and its loopback TCP
 * port. A number whose socket file exists on disk is skipped. So is a number where either bind
 * fails, and its abstract socket is closed when only the TCP bind failed. Bound sockets refuse
 * connections; listening ones accept them into a backlog.
 */
#include "support/x_display_stand_in.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Far above the numbers the tests' own X servers choose (they take the lowest free).
constexpr int kFirstNumber = 400;
constexpr int kLastNumber = 999;

// The name is copied from sun_path[1], so the zeroed first byte makes it an abstract address. The
// length counts only the name bytes, with no terminator. For 400 the name "/tmp/.X11-unix/X400"
// has 19 bytes, so the length is the offset plus 20.
int bindAbstract(int number) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int bindTcp(int number) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // For example, number 400 binds port 6400.
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool socketFileExists(int number) {
    struct stat st {};
    return ::stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &st) == 0;
}

} // namespace

XDisplayStandIn::XDisplayStandIn(Answers answers) {
    // The loop stops at the first number where both binds succeed.
    for (int number = kFirstNumber; number <= kLastNumber && number_ < 0; ++number) {
        if (socketFileExists(number))
            continue;
        local_ = bindAbstract(number);
        tcp_ = local_ >= 0 ? bindTcp(number) : -1;
        if (tcp_ >= 0)
            number_ = number;
        else if (local_ >= 0)
            ::close(local_);
    }
    // Without listen, a client's connect is refused, which stands for a display that is gone.
    if (number_ >= 0 && answers == Answers::yes) {
        ::listen(local_, 4);
        ::listen(tcp_, 4);
    }
}

// On failure no socket is left open, so there is nothing to close.
XDisplayStandIn::~XDisplayStandIn() {
    if (number_ >= 0) {
        ::close(local_);
        ::close(tcp_);
    }
}
