/*
 * Maps the socket layer's calls onto Linux IPv4 sockets. Each function makes one system call,
 * turns a failing errno into the socket library's number through errorFromErrno, and hands results
 * back through its reference arguments. Addresses cross the boundary in host byte order and are
 * converted to network order only inside sockaddr_in. After calls that change what a socket can do
 * next (listen, accept, connect, receive, a blocked send, close), the matching noticesAfter… hook
 * or forgetNotices is told, so that the readiness notices follow the socket's life. Name lookups
 * go through lookUpAddresses.
 */
#include "platform/socket_api.h"

#include "platform/socket_internals.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::sockets {
namespace {

// IPv4 over UDP carries at most 65535 - 20 (IP header) - 8 (UDP header) bytes.
constexpr int largestDatagram = 65507;

// Must run right after the failing call, before anything else can overwrite errno.
int lastError() {
    return errorFromErrno(errno);
}

sockaddr_in toSockaddr(Endpoint endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

Endpoint fromSockaddr(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

bool isLoopback(std::uint32_t address) {
    return (address >> 24) == 127;
}

// Sockets are made non-blocking and close-on-exec, and never raise SIGPIPE.
int makeNonBlocking(Handle handle) {
    // The current flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0)
        return lastError();
    return 0;
}

// largestMessageSize has no SOL_SOCKET name and gives -1; getOption and setOption handle it before
// they would call this.
int socketLevelName(Option option) {
    switch (option) {
    case Option::receiveBufferSize:
        return SO_RCVBUF;
    case Option::sendBufferSize:
        return SO_SNDBUF;
    case Option::broadcast:
        return SO_BROADCAST;
    case Option::reuseAddress:
        return SO_REUSEADDR;
    case Option::largestMessageSize:
        break;
    }
    return -1;
}

// Negative lengths are refused with WSAEINVAL before the cast to size_t, where -1 would turn into
// a huge count.
bool validLength(int length) {
    return length >= 0;
}

} // namespace

// Linux sockets need no library start-up, so this always succeeds.
int startup() {
    return 0;
}

// Only host lookups are dropped; open sockets and their notice watchers stay as they are.
int cleanup() {
    forgetHostLookups();
    return 0;
}

int createSocket(Kind kind, Handle& handle) {
    const int type = kind == Kind::stream ? SOCK_STREAM : SOCK_DGRAM;
    // SOCK_CLOEXEC is set in the same call that creates the socket, so no program started in
    // between can inherit the descriptor.
    const int created = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (created < 0)
        return lastError();
    // A socket that cannot be made non-blocking is closed again, so a failed create leaves no
    // descriptor behind and `handle` untouched.
    if (const int error = makeNonBlocking(created)) {
        ::close(created);
        return error;
    }
    handle = created;
    return 0;
}

int closeSocket(Handle handle) {
    // The watcher goes before the close, because once closed the system may give the same number
    // to the next socket.
    forgetNotices(handle);
    // Linux releases the descriptor even when close reports a failure; only a
    // number that was no descriptor at all is an error worth keeping the handle for.
    if (::close(handle) == 0 || errno != EBADF)
        return 0;
    return lastError();
}

int bindSocket(Handle handle, Endpoint local) {
    const sockaddr_in address = toSockaddr(local);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return lastError();
    return 0;
}

int listenSocket(Handle handle, int backlog) {
    if (::listen(handle, backlog) != 0)
        return lastError();
    // Reached only after listen succeeded; a failed listen leaves the watcher's phase as it was.
    noticesAfterListen(handle);
    return 0;
}

int acceptConnection(Handle listener, Handle& accepted, Endpoint& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // accept4 gives the new socket non-blocking and close-on-exec in one step, as createSocket
    // does.
    const int created = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC);
    // errno is captured before the hook, which itself makes system calls; the hook runs even on
    // failure so that the listener's accept notice is re-armed either way.
    const int error = created < 0 ? lastError() : 0;
    noticesAfterAccept(listener, created);
    if (error)
        return error;
    accepted = created;
    peer = fromSockaddr(address);
    return 0;
}

int connectSocket(Handle handle, Endpoint remote) {
    const sockaddr_in address = toSockaddr(remote);
    int error = 0;
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = lastError();
    // A non-blocking connect that has started fails with EINPROGRESS, which errorFromErrno reports
    // as WSAEWOULDBLOCK; only that or an immediate success changes the notices, any other failure
    // leaves them alone.
    if (error == 0 || error == WSAEWOULDBLOCK)
        noticesAfterConnectStarted(handle, error == 0);
    return error;
}

int sendBytes(Handle handle, const char* data, int length, int& sent) {
    if (!validLength(length))
        return WSAEINVAL;
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE (reported as WSAECONNRESET) instead of
    // a SIGPIPE; `sent` may end up smaller than `length`.
    const ssize_t count = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (count < 0) {
        const int error = lastError();
        // The write notice is re-armed only when the send would block; it arrives once the socket
        // has room again.
        if (error == WSAEWOULDBLOCK)
            noticesAfterSendBlocked(handle);
        return error;
    }
    sent = static_cast<int>(count);
    return 0;
}

int sendDatagram(Handle handle, const char* data, int length, Endpoint remote) {
    if (!validLength(length))
        return WSAEINVAL;
    const sockaddr_in address = toSockaddr(remote);
    const ssize_t count = ::sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (count < 0) {
        const int error = lastError();
        if (error == WSAEWOULDBLOCK)
            noticesAfterSendBlocked(handle);
        return error;
    }
    return 0;
}

int receiveBytes(Handle handle, char* buffer, int capacity, Peek peek, int& received) {
    if (!validLength(capacity))
        return WSAEINVAL;
    const int flags = peek == Peek::yes ? MSG_PEEK : 0;
    // A count of 0 on a stream socket is the peer's end and is returned as success with `received`
    // 0.
    const ssize_t count = ::recv(handle, buffer, static_cast<size_t>(capacity), flags);
    const int error = count < 0 ? lastError() : 0;
    // Called after every receive, failed or not, so that the read notice is re-armed and data
    // arriving later raises a new one.
    noticesAfterReceive(handle);
    if (error)
        return error;
    received = static_cast<int>(count);
    return 0;
}

int receiveDatagram(Handle handle, char* buffer, int capacity, Peek peek, int& received,
                    Endpoint& sender) {
    if (!validLength(capacity))
        return WSAEINVAL;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // With MSG_PEEK the datagram stays queued and the next receive gets it again.
    const int flags = peek == Peek::yes ? MSG_PEEK : 0;
    const ssize_t count = ::recvfrom(handle, buffer, static_cast<size_t>(capacity), flags,
                                     reinterpret_cast<sockaddr*>(&address), &length);
    const int error = count < 0 ? lastError() : 0;
    noticesAfterReceive(handle);
    if (error)
        return error;
    received = static_cast<int>(count);
    sender = fromSockaddr(address);
    return 0;
}

int readableBytes(Handle handle, int& count) {
    int available = 0;
    if (::ioctl(handle, FIONREAD, &available) != 0)
        return lastError();
    count = available;
    return 0;
}

int getOption(Handle handle, Option option, int& value) {
    if (option == Option::largestMessageSize) {
        // Linux has no such option; the limit is the one of IPv4 itself.
        value = largestDatagram;
        return 0;
    }
    int stored = 0;
    socklen_t length = sizeof stored;
    // Any option other than largestMessageSize reaches the system under its SOL_SOCKET name.
    if (::getsockopt(handle, SOL_SOCKET, socketLevelName(option), &stored, &length) != 0)
        return lastError();
    value = stored;
    return 0;
}

int setOption(Handle handle, Option option, int value) {
    if (option == Option::largestMessageSize)
        return WSAENOPROTOOPT;
    if (::setsockopt(handle, SOL_SOCKET, socketLevelName(option), &value, sizeof value) != 0)
        return lastError();
    return 0;
}

int localEndpoint(Handle handle, Endpoint& local) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return lastError();
    local = fromSockaddr(address);
    return 0;
}

int peerEndpoint(Handle handle, Endpoint& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return lastError();
    peer = fromSockaddr(address);
    return 0;
}

bool parseAddress(const QByteArray& text, std::uint32_t& address) {
    in_addr parsed{};
    // A text with a NUL inside is not an address (the system would read only its
    // first part).
    if (text.contains('\0') || ::inet_aton(text.constData(), &parsed) == 0)
        return false;
    // inet_aton leaves the address in network order; callers get host order.
    address = ntohl(parsed.s_addr);
    return true;
}

QString addressText(std::uint32_t address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

int localHostName(QByteArray& name) {
    // Zeroed and one byte larger than what gethostname may fill, so the name keeps its terminating
    // NUL even when it is cut short.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return lastError();
    name = QByteArray(buffer);
    return 0;
}

int resolveHost(const QByteArray& name, std::uint32_t& address) {
    std::vector<std::uint32_t> addresses;
    if (const int error = lookUpAddresses(name, addresses))
        return error;
    // The first of the addresses that lookUpAddresses returned.
    address = addresses.front();
    return 0;
}

int computerAddress(std::uint32_t& address) {
    // The computer's address is the first address of its own host name. Linux
    // installations often list the host name as a loopback address (127.0.1.1),
    // which no other computer can reach; the address of the first network
    // interface that is up stands in for it then.
    std::vector<std::uint32_t> named;
    QByteArray name;
    // A failure to get or look up the host name is kept in `error` but does not stop the search;
    // it is reported only when no address turns up at all.
    int error = localHostName(name);
    if (error == 0)
        error = lookUpAddresses(name, named);
    for (std::uint32_t candidate : named) {
        if (!isLoopback(candidate)) {
            address = candidate;
            return 0;
        }
    }
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        bool found = false;
        // Stops at the first entry that has an IPv4 address, is up and is not loopback; entries
        // without an address are skipped.
        for (ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
                !(entry->ifa_flags & IFF_UP))
                continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            const std::uint32_t candidate = ntohl(ipv4->sin_addr.s_addr);
            if (!isLoopback(candidate)) {
                address = candidate;
                found = true;
            }
        }
        ::freeifaddrs(interfaces);
        if (found)
            return 0;
    }
    if (!named.empty()) {
        address = named.front();
        return 0;
    }
    // Reached only when the host name gave no address: its own error if it failed, otherwise host
    // not found.
    return error ? error : WSAHOST_NOT_FOUND;
}

} // namespace platform::sockets
