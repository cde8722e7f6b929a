#include "support/loopback_peer.h"

#include "platform/event_pump.h"

#include <chrono>

namespace loopback {
namespace sockets = platform::sockets;

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // The condition is tried before the deadline, so one that already holds returns true even
        // with a zero timeout.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        platform::waitForEvents(5);
    }
    return true;
}

void settle(int ms) {
    // A condition that never holds makes the wait a plain pause of `ms` that still serves events.
    waitUntil([] { return false; }, ms);
}

std::uint16_t unusedPort() {
    sockets::Handle probe = sockets::noHandle;
    sockets::createSocket(sockets::Kind::stream, probe);
    // Binding to port 0 lets the system pick a free port; once the probe is closed nothing holds
    // that port any more.
    sockets::bindSocket(probe, {address127_0_0_1, 0});
    sockets::Endpoint local;
    sockets::localEndpoint(probe, local);
    sockets::closeSocket(probe);
    return local.port;
}

PeerServer::PeerServer() : PeerServer(sockets::Endpoint{address127_0_0_1, 0}) {}

PeerServer::PeerServer(sockets::Endpoint at) {
    sockets::createSocket(sockets::Kind::stream, listener);
    // A fixed address and port stays usable while closed connections linger.
    sockets::setOption(listener, sockets::Option::reuseAddress, 1);
    sockets::bindSocket(listener, at);
    sockets::listenSocket(listener, 5);
    sockets::Endpoint local;
    // Reading the bound endpoint back gives the port the system chose when `at` asked for port 0.
    sockets::localEndpoint(listener, local);
    listenPort = local.port;
}

PeerServer::~PeerServer() {
    closeConnection();
    sockets::closeSocket(listener);
}

bool PeerServer::accept(int timeoutMs) {
    // Any earlier connection is closed first, so there is never more than one accepted connection.
    closeConnection();
    sockets::Endpoint peer;
    return waitUntil([&] { return sockets::acceptConnection(listener, connection, peer) == 0; },
                     timeoutMs);
}

bool PeerServer::send(const QByteArray& bytes) {
    qsizetype done = 0;
    // Uses the default 5000 ms timeout. A partial send moves `done` forward, and a failed call is
    // simply tried again next round until every byte has gone.
    return waitUntil([&] {
        int sent = 0;
        const int chunk = static_cast<int>(bytes.size() - done);
        if (sockets::sendBytes(connection, bytes.constData() + done, chunk, sent) == 0)
            done += sent;
        return done == bytes.size();
    });
}

QByteArray PeerServer::receive(qsizetype count, int timeoutMs) {
    QByteArray received;
    waitUntil(
        [&] {
            // Each round appends whatever is waiting, so the result can be longer than `count`, or
            // shorter when time runs out.
            received += receiveWaiting();
            return received.size() >= count;
        },
        timeoutMs);
    return received;
}

QByteArray PeerServer::receiveWaiting() {
    QByteArray received;
    char buffer[65536];
    int count = 0;
    // Drains the connection in 64 KiB chunks, stopping at the first call that fails or reads
    // nothing.
    while (sockets::receiveBytes(connection, buffer, sizeof buffer, sockets::Peek::no, count) ==
               0 &&
           count > 0)
        received.append(buffer, count);
    return received;
}

bool PeerServer::peerHasClosed() {
    char byte = 0;
    int count = -1;
    // Peeking leaves any data in place; only a successful read of zero bytes counts as the other
    // side having closed.
    return sockets::receiveBytes(connection, &byte, 1, sockets::Peek::yes, count) == 0 &&
           count == 0;
}

void PeerServer::closeConnection() {
    if (connection != sockets::noHandle)
        sockets::closeSocket(connection);
    connection = sockets::noHandle;
}

PeerDatagram::PeerDatagram() {
    sockets::createSocket(sockets::Kind::datagram, handle);
    sockets::bindSocket(handle, {address127_0_0_1, 0});
    sockets::Endpoint local;
    sockets::localEndpoint(handle, local);
    boundPort = local.port;
}

PeerDatagram::~PeerDatagram() {
    sockets::closeSocket(handle);
}

bool PeerDatagram::sendTo(const QByteArray& bytes, sockets::Endpoint to) {
    return sockets::sendDatagram(handle, bytes.constData(), static_cast<int>(bytes.size()), to) ==
           0;
}

QByteArray PeerDatagram::receive(sockets::Endpoint& sender, int timeoutMs) {
    QByteArray datagram(65536, Qt::Uninitialized);
    int count = -1;
    const bool came = waitUntil(
        [&] {
            return sockets::receiveDatagram(handle, datagram.data(),
                                            static_cast<int>(datagram.size()), sockets::Peek::no,
                                            count, sender) == 0;
        },
        timeoutMs);
    // The 64 KiB buffer is cut down to the datagram's length; on a timeout the result is empty and
    // `sender` is not meaningful.
    return came ? datagram.left(count) : QByteArray();
}

} // namespace loopback
