/*
 * Serves as the test side of the cashier HTTP exchange. `CashierPeer` listens on port 9081 of a
 * given loopback address and collects incoming bytes until a whole request has arrived.
 * Completeness is judged from the header's end and its content length. All waits go through
 * `loopback::waitUntil`, so the program under test keeps running while the peer waits.
 */
#include "cashier/cashier_peer.h"

namespace cashier_test {

std::uint32_t loopbackAddress(std::uint8_t n) {
    // Puts n in the last address byte, so n=150 gives 127.0.7.150.
    return 0x7F000700u | n;
}

QString addressText(std::uint32_t address) {
    return platform::sockets::addressText(address);
}

QByteArray httpAnswer(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

CashierPeer::CashierPeer(std::uint32_t address) : PeerServer({address, 9081}) {}

namespace {
// Size of the whole request at the start of `bytes`, or 0 while it is incomplete.
qsizetype completeRequestSize(const QByteArray& bytes) {
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return 0;
    const QByteArray marker = "content-length: ";
    // The header is lower-cased before searching, so "Content-Length" matches in any letter case.
    // Without the header, the length is 0 and the request ends at the blank line.
    const qsizetype at = bytes.left(headerEnd).toLower().indexOf(marker);
    qsizetype length = 0;
    if (at >= 0) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        length = bytes.mid(at + marker.size(), end - at - marker.size()).toLongLong();
    }
    // For example, a blank line found at index 56 with content length 2 gives a total of 62. At 61
    // bytes received the request still counts as incomplete.
    const qsizetype total = headerEnd + 4 + length;
    return bytes.size() >= total ? total : 0;
}
} // namespace

QByteArray CashierPeer::receiveRequest(int timeoutMs) {
    QByteArray received;
    const bool whole = loopback::waitUntil(
        [&] {
            // Bytes are accumulated across polls, so a request sent in pieces is still read whole.
            received += receiveWaiting();
            return completeRequestSize(received) > 0;
        },
        timeoutMs);
    return whole ? received : QByteArray();
}

bool CashierPeer::waitForClose(int timeoutMs) {
    return loopback::waitUntil([&] { return peerHasClosed(); }, timeoutMs);
}

} // namespace cashier_test
