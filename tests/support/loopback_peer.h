#pragma once
// The other end of the tests' connections: plain non-blocking sockets of the
// platform layer on 127.0.0.1, with waits that let the event loop run, so that
// the socket object under test keeps working while the peer waits.

#include "platform/socket_api.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace loopback {

// Lets events run until `done` is true or `timeoutMs` have passed; true when done.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Lets events run for a while (to show that something does not happen).
void settle(int ms = 150);

constexpr std::uint32_t address127_0_0_1 = 0x7F000001;

// A port on 127.0.0.1 where nothing listens.
std::uint16_t unusedPort();

// A TCP listener with one accepted connection at a time: on 127.0.0.1 at a port
// the system chooses, or at a given address and port.
class PeerServer {
  public:
    PeerServer();
    explicit PeerServer(platform::sockets::Endpoint at);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    std::uint16_t port() const { return listenPort; }
    // Waits for a connection and accepts it.
    bool accept(int timeoutMs = 5000);
    bool send(const QByteArray& bytes);
    // Waits until `count` bytes have come (or the time is up) and returns them.
    QByteArray receive(qsizetype count, int timeoutMs = 5000);
    // Reads what is there now.
    QByteArray receiveWaiting();
    // True once the connection has ended from the other side.
    bool peerHasClosed();
    void closeConnection();

  private:
    platform::sockets::Handle listener = platform::sockets::noHandle;
    platform::sockets::Handle connection = platform::sockets::noHandle;
    std::uint16_t listenPort = 0;
};

// A UDP socket on 127.0.0.1.
class PeerDatagram {
  public:
    PeerDatagram();
    ~PeerDatagram();
    PeerDatagram(const PeerDatagram&) = delete;
    PeerDatagram& operator=(const PeerDatagram&) = delete;

    std::uint16_t port() const { return boundPort; }
    bool sendTo(const QByteArray& bytes, platform::sockets::Endpoint to);
    // Waits for one datagram; empty when none came.
    QByteArray receive(platform::sockets::Endpoint& sender, int timeoutMs = 5000);

  private:
    platform::sockets::Handle handle = platform::sockets::noHandle;
    std::uint16_t boundPort = 0;
};

} // namespace loopback
