#pragma once
// The system's sockets, as the socket layer above expects them: IPv4 TCP and UDP
// sockets that never block, error numbers in the socket library's numbering
// (platform/socket_errors.h), notices of readiness
// delivered as window messages, and host-name lookups answered as a window
// message into a fixed 1024-byte host-entry buffer.
//
// Every function returns 0 or an error number; results come back through the
// reference arguments.

#include "platform/message_window.h"
#include "platform/socket_errors.h"
#include "platform/test_seam.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::sockets {

using Handle = int;
constexpr Handle noHandle = -1;

// Notice codes: the low 16 bits of a notice message's lParam.
enum Notice : unsigned {
    noticeRead = 1,
    noticeWrite = 2,
    noticeAccept = 8,
    noticeConnect = 16,
    noticeClose = 32,
};

enum class Kind { stream, datagram };
enum class Peek { no, yes };
enum class Option {
    receiveBufferSize,
    sendBufferSize,
    largestMessageSize,
    broadcast,
    reuseAddress
};

// An IPv4 address (host byte order) and a port.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Start-up and clean-up of the socket library. Clean-up also forgets every host
// lookup still under way.
int startup();
int cleanup();

int createSocket(Kind kind, Handle& handle);
int closeSocket(Handle handle);
int bindSocket(Handle handle, Endpoint local);
int listenSocket(Handle handle, int backlog);
// The accepted socket inherits the listener's notices.
int acceptConnection(Handle listener, Handle& accepted, Endpoint& peer);
// 0 when connected at once, WSAEWOULDBLOCK when under way (a connect notice follows).
int connectSocket(Handle handle, Endpoint remote);
int sendBytes(Handle handle, const char* data, int length, int& sent);
int sendDatagram(Handle handle, const char* data, int length, Endpoint remote);
int receiveBytes(Handle handle, char* buffer, int capacity, Peek peek, int& received);
int receiveDatagram(Handle handle, char* buffer, int capacity, Peek peek, int& received,
                    Endpoint& sender);
// Bytes ready to read; for UDP the size of the next datagram.
int readableBytes(Handle handle, int& count);
int getOption(Handle handle, Option option, int& value);
int setOption(Handle handle, Option option, int value);
int localEndpoint(Handle handle, Endpoint& local);
int peerEndpoint(Handle handle, Endpoint& peer);

// --- Names and addresses ---

// Parses a numeric IPv4 address ("192.168.1.5", also the short forms "127.1").
bool parseAddress(const QByteArray& text, std::uint32_t& address);
// Four decimal numbers joined by ".".
QString addressText(std::uint32_t address);
int localHostName(QByteArray& name);
// First IPv4 address of a host name or numeric address; blocks while it looks.
int resolveHost(const QByteArray& name, std::uint32_t& address);
// The computer's own address on the network.
int computerAddress(std::uint32_t& address);

// --- Notices ---

// From now on the socket's readiness reaches `window` as message `message`
// (wParam the socket handle, lParam the notice code and error), for the codes
// in `mask`. Like the socket library it stands in for: a read (or accept) notice
// is not repeated until the socket has been read (or accepted from); a write
// notice comes after a connect and after a send that would block; a close notice
// comes once, when the peer has closed and everything before it has been read.
// A notice of a socket closed before it was delivered is dropped.
int selectNotices(Handle handle, MessageWindow* window, unsigned message, unsigned mask);

// --- Host lookups ---

constexpr int hostEntrySize = 1024;
struct HostEntryBuffer {
    alignas(8) std::byte bytes[hostEntrySize];
};

// Looks the name up away from the caller's thread. The answer arrives as
// `message` to `window` (wParam the lookup handle, the error in the high 16 bits
// of lParam) after the host entry has been written into `buffer`. Returns the
// lookup handle, 0 when the lookup could not start (`error` says why). The
// buffer must stay until the answer or until the lookup is cancelled.
unsigned startHostLookup(const QByteArray& name, HostEntryBuffer* buffer, MessageWindow* window,
                         unsigned message, int& error);
// After this the lookup's buffer is never written and its answer never arrives.
int cancelHostLookup(unsigned lookup);
// First address of an answered host entry; false when it holds none.
bool firstAddressOfHostEntry(const HostEntryBuffer& buffer, std::uint32_t& address);

// The system's resolver, replaced for the lookups started while the seam lives:
// a test can make a lookup fail or hang without a name server. The stand-in runs
// on the lookup's thread and returns 0 or a socket error number, as the resolver.
using HostResolver =
    std::function<int(const QByteArray& name, std::vector<std::uint32_t>& addresses)>;
TestSeam hostResolverForTest(HostResolver resolver);

} // namespace platform::sockets
