#include "platform/socket_errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <netdb.h>

namespace platform::sockets {
namespace {

// One row per number: the errno values and the resolver codes reported as it
// (0 fills the unused places; neither list ever holds a real 0) and its text.
struct ErrorRow {
    ErrorNumber number;
    std::array<int, 3> errnoValues;
    std::array<int, 2> resolverCodes;
    const char* text;
};

constexpr ErrorRow errorTable[] = {
    {WSAEINTR, {EINTR}, {}, "Interrupted function call."},
    {WSAEACCES, {EACCES, EPERM}, {}, "Permission denied."},
    {WSAEFAULT, {EFAULT}, {}, "Bad address."},
    {WSAEINVAL, {EINVAL}, {}, "Invalid argument."},
    {WSAEMFILE, {EMFILE, ENFILE}, {}, "Too many open files."},
    // A connect under way is reported as "would block", as the socket library
    // does; nothing is reported as "in progress".
    {WSAEWOULDBLOCK, {EAGAIN, EWOULDBLOCK, EINPROGRESS}, {}, "Resource temporarily unavailable."},
    {WSAEINPROGRESS, {}, {}, "Operation now in progress."},
    {WSAEALREADY, {EALREADY}, {}, "Operation already in progress."},
    {WSAENOTSOCK, {ENOTSOCK, EBADF}, {}, "Socket operation on nonsocket."},
    {WSAEDESTADDRREQ, {EDESTADDRREQ}, {}, "Destination address required."},
    {WSAEMSGSIZE, {EMSGSIZE}, {}, "Message too long."},
    {WSAEPROTOTYPE, {EPROTOTYPE}, {}, "Protocol wrong type for socket."},
    {WSAENOPROTOOPT, {ENOPROTOOPT}, {}, "Bad protocol option."},
    {WSAEPROTONOSUPPORT, {EPROTONOSUPPORT}, {}, "Protocol not supported."},
    {WSAESOCKTNOSUPPORT, {ESOCKTNOSUPPORT}, {}, "Socket type not supported."},
    {WSAEOPNOTSUPP, {EOPNOTSUPP}, {}, "Operation not supported."},
    {WSAEPFNOSUPPORT, {EPFNOSUPPORT}, {}, "Protocol family not supported."},
    {WSAEAFNOSUPPORT, {EAFNOSUPPORT}, {}, "Address family not supported by protocol family."},
    {WSAEADDRINUSE, {EADDRINUSE}, {}, "Address already in use."},
    {WSAEADDRNOTAVAIL, {EADDRNOTAVAIL}, {}, "Cannot assign requested address."},
    {WSAENETDOWN, {ENETDOWN}, {}, "Network is down."},
    {WSAENETUNREACH, {ENETUNREACH}, {}, "Network is unreachable."},
    {WSAENETRESET, {ENETRESET}, {}, "Network dropped connection on reset."},
    {WSAECONNABORTED, {ECONNABORTED}, {}, "Software caused connection abort."},
    // EPIPE: a send after the peer reset or closed the connection.
    {WSAECONNRESET, {ECONNRESET, EPIPE}, {}, "Connection reset by peer."},
    {WSAENOBUFS, {ENOBUFS, ENOMEM}, {EAI_MEMORY}, "No buffer space available."},
    {WSAEISCONN, {EISCONN}, {}, "Socket is already connected."},
    {WSAENOTCONN, {ENOTCONN}, {}, "Socket is not connected."},
    {WSAESHUTDOWN, {ESHUTDOWN}, {}, "Cannot send after socket shutdown."},
    {WSAETIMEDOUT, {ETIMEDOUT}, {}, "Connection timed out."},
    {WSAECONNREFUSED, {ECONNREFUSED}, {}, "Connection refused."},
    {WSAEHOSTUNREACH, {EHOSTUNREACH, EHOSTDOWN}, {}, "No route to host."},
    {WSAEPROCLIM, {}, {}, "Too many processes."},
    {WSASYSNOTREADY, {}, {}, "Network subsystem is unavailable."},
    {WSAVERNOTSUPPORTED, {}, {}, "Winsock.dll version out of range."},
    {WSANOTINITIALISED, {}, {}, "Successful WSAStartup not yet performed."},
    {WSAHOST_NOT_FOUND, {}, {EAI_NONAME}, "Host not found."},
    {WSATRY_AGAIN, {}, {EAI_AGAIN}, "Nonauthoritative host not found."},
    {WSANO_RECOVERY, {}, {EAI_FAIL}, "This is a nonrecoverable error."},
    // The name exists but has no IPv4 address.
    {WSANO_DATA, {}, {EAI_NODATA, EAI_ADDRFAMILY}, "Valid name, no data record of requested type."},
};

template <typename Matches> const ErrorRow* findRow(Matches matches) {
    const auto* found = std::ranges::find_if(errorTable, matches);
    return found == std::end(errorTable) ? nullptr : found;
}

template <std::size_t size> bool listHolds(const std::array<int, size>& list, int value) {
    return value != 0 && std::ranges::find(list, value) != list.end();
}

} // namespace

int errorFromErrno(int errnoValue) {
    if (errnoValue == 0)
        return 0;
    const ErrorRow* row =
        findRow([errnoValue](const ErrorRow& r) { return listHolds(r.errnoValues, errnoValue); });
    return row ? row->number : WSABASEERR;
}

int errorFromResolver(int resolverCode) {
    // The resolver leaves the reason of a system failure in errno; without one the
    // failure must still not read as success.
    if (resolverCode == EAI_SYSTEM && errno != 0)
        return errorFromErrno(errno);
    const ErrorRow* row = findRow(
        [resolverCode](const ErrorRow& r) { return listHolds(r.resolverCodes, resolverCode); });
    return row ? row->number : WSANO_RECOVERY;
}

QString errorText(int number) {
    const ErrorRow* row = findRow([number](const ErrorRow& r) { return r.number == number; });
    return row ? QString::fromLatin1(row->text) : QStringLiteral("Unknown error.");
}

} // namespace platform::sockets
