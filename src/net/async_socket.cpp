/*
 * Implements AsyncSocket as a thin handle over a Core that holds the socket, the buffers, the host
 * lookups and the state. Each operation goes through inUse, which marks the core's lifetime as
 * running so that a handler destroying the owner cannot free the core under it. The socket
 * registry delivers notices to Core::WndProc, and raiseEvent turns them into the owner's events,
 * reporting whether the core was closed meanwhile. Errors in a caller's operation throw
 * SocketError; while a notice is handled, most errors reach the Error event, and any SocketError
 * thrown there ends in WndProc. TCP bytes are gathered in receiveBuffer, while UDP reads straight
 * from the socket one datagram at a time.
 */
#include "net/async_socket.h"

#include "net/socket_error.h"
#include "net/socket_registry.h"
#include "platform/callback_lifetime.h"
#include "platform/message_box.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <new>
#include <utility>

namespace {

namespace sockets = platform::sockets;
using modSocketRegistry::WinsockErrorText;

// What a host lookup was started for.
constexpr int purposeConnect = 0;

// A fixed number and text; raise throws them as a SocketError whose source is "AsyncSocket."
// followed by the operation.
struct FixedError {
    int number;
    const char* text;
};

constexpr FixedError wrongState{
    40006, "Wrong protocol or connection state for the requested transaction or request"};
// badArgument and invalidArgument share 40014. The first is used for numbers out of range, the
// second for an address that cannot be resolved.
constexpr FixedError badArgument{40014, "The argument passed to a function was not in the "
                                        "correct format or in the specified range."};
constexpr FixedError invalidArgument{40014, "Invalid argument"};
constexpr FixedError unsupportedType{40018, "Unsupported variant type."};
constexpr FixedError invalidOperation{40020, "Invalid operation at current state"};
constexpr FixedError outOfMemory{7, "Out of memory"};

QString sourceOf(const char* operation) {
    return QStringLiteral("AsyncSocket.") + QLatin1String(operation);
}

[[noreturn]] void raise(const FixedError& error, const char* operation) {
    throw SocketError(error.number, QString::fromLatin1(error.text), sourceOf(operation));
}

[[noreturn]] void raiseSystem(int number, const char* operation) {
    throw SocketError(number, WinsockErrorText(number), sourceOf(operation));
}

bool isPort(std::int64_t value) {
    return value >= 0 && value <= 65535;
}

// Counts above INT32_MAX are reported as INT32_MAX, so a 3 GiB buffer reports 2147483647.
std::int32_t clampedCount(qint64 count) {
    return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

// A host text as an address: a numeric address as it stands, a name looked up
// (blocking). An empty text is no address at all.
int resolveAddress(const QString& host, std::uint32_t& address) {
    if (host.isEmpty())
        return sockets::WSAEAFNOSUPPORT;
    const QByteArray name = host.toUtf8();
    // Numeric text is taken as it stands; only other text is looked up, which blocks.
    if (sockets::parseAddress(name, address))
        return 0;
    return sockets::resolveHost(name, address);
}

} // namespace

// What the object is: its socket, buffers, lookups and state. The owner's
// AsyncSocket hands every operation to it. It is closed when the owner destroys
// the AsyncSocket and freed once no code of it is running any more (the rule of
// platform/callback_lifetime.h): a handler may destroy the AsyncSocket it was
// called for, and the code that raised the event still finds the object there.
class AsyncSocket::Core {
  public:
    explicit Core(AsyncSocket* owner);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The owner is gone: the socket closes, its lookups and routes go, and the
    // object is freed now or as the last of its running code returns.
    void close();

    // Message entry, called by the socket registry only: 2048 answers a host
    // lookup, 2049 is a notice for the socket. Errors raised while handling them
    // end there.
    std::intptr_t WndProc(platform::MessageWindow* hwnd, unsigned uMsg, std::uintptr_t wParam,
                          std::intptr_t lParam);

    std::int32_t RemotePort() const { return remotePort; }
    void setRemotePort(std::int32_t port);
    QString RemoteHost() const { return remoteHost; }
    void setRemoteHost(const QString& host);
    QString RemoteHostIP() const { return remoteHostIP; }
    std::int32_t LocalPort() const;
    void setLocalPort(std::int32_t port);
    std::int32_t State() const { return state; }
    QString LocalHostName() const;
    QString LocalIP() const;
    std::int32_t BytesReceived() const;
    std::int32_t SocketHandle() const { return socketHandle; }
    QString Tag() const { return tag; }
    void setTag(const QString& text) { tag = text; }
    ProtocolConstants Protocol() const { return protocol; }
    void setProtocol(ProtocolConstants value);

    // The operations, as async_socket.h describes them.
    void CloseSck();
    void Connect(const QVariant& remoteHost, const QVariant& remotePort);
    void Bind(const QVariant& localPort, const QVariant& localIP);
    void SendData(const QVariant& data);
    void GetData(QVariant& data, std::optional<ValueType> varType, const QVariant& maxLen);
    void PeekData(QVariant& data, std::optional<ValueType> varType, const QVariant& maxLen);
    void Listen();
    void Accept(std::int32_t requestID);

  private:
    friend class AsyncSocket;
    enum class Reading { take, peek };

    bool SocketExists();
    void ProcessOptions();
    bool ResolveIfHostname(const QString& host, int purpose, std::uint32_t& address);
    void HostLookupDone(std::uintptr_t lookup, std::intptr_t lParam);
    void ConnectToIP(std::uint32_t address, int error);
    bool BindInternal(const QVariant& port = {}, const QVariant& address = {});
    void PostSocket(std::intptr_t lParam);
    void onReadNotice();
    void onAcceptNotice();
    void flushSendBuffer();
    void SendBufferedData();
    void SendBufferedDataUDP();
    void CancelLookups();
    int RecvDataToBuffer();
    void readData(QVariant& data, std::optional<ValueType> varType, const QVariant& maxLen,
                  Reading reading);
    void RecvData(QVariant& data, std::optional<ValueType> varType,
                  std::optional<std::int64_t> maxLen, Reading reading);
    QByteArray takeBytes(qsizetype count, Reading reading);
    void dropWaitingDatagram();
    void DestroySocket();
    QString GetLocalHostName() const;
    QString GetLocalIP() const;
    int waitingDatagramSize() const;
    void requireClosedState(const char* operation) const;

    // Raises one of the owner's events through a copy of its handler; false when
    // the object is closed, before or by the handler (the caller must then return
    // at once).
    template <typename Handler, typename... Args>
    bool raiseEvent(Handler Events::*event, Args&&... args);
    bool raiseErrorEvent(int number, const char* operation);

    // noHandle while no socket exists. SocketExists makes one when an operation first needs it.
    platform::sockets::Handle socketHandle = platform::sockets::noHandle;
    std::int32_t state = sckClosed;
    QString tag;
    QString remoteHost;
    std::int32_t remotePort = 0;
    QString remoteHostIP;
    std::int32_t requestedLocalPort = 0;
    // Set only when the system picked the port (the request was 0). LocalPort prefers it over
    // requestedLocalPort.
    std::int32_t boundLocalPort = 0;
    QString boundLocalAddress;
    ProtocolConstants protocol = sckTCPProtocol;
    std::unique_ptr<platform::sockets::HostEntryBuffer> hostEntry;
    // Read from the socket's options when it is made, and 0 until then; the send and receive code
    // uses at least 1.
    int sendChunkSize = 0;
    int receiveChunkSize = 0;
    QByteArray sendBuffer;
    QByteArray receiveBuffer;
    // Set on a core that took an accepted handle through its own Accept call. close then leaves
    // that socket open for the core that accepts it later.
    bool acceptedFlag = false;
    // Lookup id mapped to what the lookup was started for.
    std::map<unsigned, int> pendingLookups;

    // Datagrams taken by GetData; tells whether a DataArrival handler took the
    // datagram it was told about.
    unsigned datagramsTaken = 0;
    platform::CallbackLifetime lifetime;

    // The AsyncSocket this object serves: its events are raised, and its routes
    // name it. Null once closed.
    AsyncSocket* owner;
};

AsyncSocket::Core::Core(AsyncSocket* owner) : owner(owner) {
    // Paired with FinalizeProcesses in close.
    modSocketRegistry::InitiateProcesses();
}

void AsyncSocket::Core::close() {
    CancelLookups();
    // An accepted holder's handle belongs to the core that takes it over, so it is not closed
    // here.
    if (!acceptedFlag) {
        try {
            DestroySocket();
        } catch (const SocketError&) {
            // The owner is gone: there is nobody to report to.
        }
    }
    // Routes for this owner are dropped before owner is cleared, so no later notice can reach it.
    modSocketRegistry::forgetObject(owner);
    owner = nullptr;
    try {
        modSocketRegistry::FinalizeProcesses();
    } catch (const SocketError&) {
    }
    // Frees the core now if no code of it is running, otherwise when the last running call
    // returns.
    lifetime.close([this] { delete this; });
}

template <typename Handler, typename... Args>
bool AsyncSocket::Core::raiseEvent(Handler Events::*event, Args&&... args) {
    if (lifetime.closed())
        return false;
    // A copy: the handler may replace itself or destroy the owner.
    const Handler call = owner->events.*event;
    if (!call)
        return true;
    const platform::CallbackLifetime::InCallback running(lifetime);
    call(std::forward<Args>(args)...);
    // Tells whether close happened while the handler ran.
    return !running.closed();
}

bool AsyncSocket::Core::raiseErrorEvent(int number, const char* operation) {
    // Set before the handler runs, so the handler already sees the error state.
    state = sckError;
    QString description = WinsockErrorText(number);
    const QString source = sourceOf(operation);
    // The message box appears only when a handler sets cancelDisplay to false. With no handler, or
    // with the core closed, nothing is shown.
    bool cancelDisplay = true;
    const bool alive =
        raiseEvent(&Events::Error, number, description, 0, source, QString(), 0, cancelDisplay);
    if (!cancelDisplay)
        platform::messageBox(description, source);
    return alive;
}

std::intptr_t AsyncSocket::Core::WndProc(platform::MessageWindow*, unsigned uMsg,
                                         std::uintptr_t wParam, std::intptr_t lParam) {
    try {
        if (uMsg == modSocketRegistry::hostLookupMessage)
            HostLookupDone(wParam, lParam);
        else if (uMsg == modSocketRegistry::socketNoticeMessage)
            PostSocket(lParam);
    } catch (const SocketError&) {
        // Raised while handling a notice: there is no caller to hand it to.
    }
    return 0;
}

// --- Properties ---

void AsyncSocket::Core::requireClosedState(const char* operation) const {
    if (state != sckClosed)
        raise(invalidOperation, operation);
}

void AsyncSocket::Core::setRemotePort(std::int32_t port) {
    // A UDP socket may change its destination while open; a TCP socket only while closed.
    if (protocol == sckTCPProtocol)
        requireClosedState("RemotePort");
    if (!isPort(port))
        raise(badArgument, "RemotePort");
    remotePort = port;
}

void AsyncSocket::Core::setRemoteHost(const QString& host) {
    if (protocol == sckTCPProtocol)
        requireClosedState("RemoteHost");
    remoteHost = host;
}

std::int32_t AsyncSocket::Core::LocalPort() const {
    return boundLocalPort != 0 ? boundLocalPort : requestedLocalPort;
}

void AsyncSocket::Core::setLocalPort(std::int32_t port) {
    requireClosedState("LocalPort");
    if (!isPort(port))
        raise(badArgument, "LocalPort");
    requestedLocalPort = port;
}

QString AsyncSocket::Core::LocalHostName() const {
    return GetLocalHostName();
}

QString AsyncSocket::Core::LocalIP() const {
    // While open or listening, this is the address that was bound; otherwise the computer's
    // address is looked up now, which may throw.
    if (state == sckOpen || state == sckListening)
        return boundLocalAddress;
    return GetLocalIP();
}

std::int32_t AsyncSocket::Core::BytesReceived() const {
    if (protocol == sckTCPProtocol)
        return clampedCount(receiveBuffer.size());
    // For UDP, the size of the waiting datagram, or 0 when none waits.
    return waitingDatagramSize();
}

void AsyncSocket::Core::setProtocol(ProtocolConstants value) {
    requireClosedState("Protocol");
    protocol = value;
}

// --- Making and closing the socket ---

bool AsyncSocket::Core::SocketExists() {
    if (socketHandle != sockets::noHandle)
        return true;
    const auto kind = protocol == sckUDPProtocol ? sockets::Kind::datagram : sockets::Kind::stream;
    sockets::Handle created = sockets::noHandle;
    if (const int error = sockets::createSocket(kind, created)) {
        // The Error event reports the failure; callers return on false without changing state.
        raiseErrorEvent(error, "SocketExists");
        return false;
    }
    socketHandle = created;
    // Chunk sizes are read before the socket is registered, so notices are routed only for a
    // socket that is set up.
    ProcessOptions();
    modSocketRegistry::RegisterSocket(socketHandle, owner, true);
    return true;
}

void AsyncSocket::Core::ProcessOptions() {
    int error = 0;
    if (protocol == sckTCPProtocol) {
        error =
            sockets::getOption(socketHandle, sockets::Option::receiveBufferSize, receiveChunkSize);
        if (!error)
            error =
                sockets::getOption(socketHandle, sockets::Option::sendBufferSize, sendChunkSize);
    } else {
        // UDP sockets may broadcast, and the largest message size bounds both sending and
        // receiving.
        error = sockets::setOption(socketHandle, sockets::Option::broadcast, 1);
        if (!error)
            error = sockets::getOption(socketHandle, sockets::Option::largestMessageSize,
                                       receiveChunkSize);
        sendChunkSize = receiveChunkSize;
    }
    if (error)
        raiseSystem(error, "ProcessOptions");
}

void AsyncSocket::Core::CloseSck() {
    if (socketHandle == sockets::noHandle) {
        // A socket that could not even be made leaves the error state without
        // one; closing must still let the owner start again.
        if (state == sckError)
            state = sckClosed;
        return;
    }
    // If DestroySocket throws, state is left at sckError and the fields below keep their values.
    state = sckClosing;
    CancelLookups();
    DestroySocket();
    boundLocalPort = 0;
    remoteHostIP.clear();
    receiveBuffer.clear();
    sendBuffer.clear();
    sendChunkSize = 0;
    receiveChunkSize = 0;
    state = sckClosed;
}

void AsyncSocket::Core::DestroySocket() {
    if (socketHandle == sockets::noHandle)
        return;
    if (const int error = sockets::closeSocket(socketHandle)) {
        state = sckError;
        raiseSystem(error, "DestroySocket");
    }
    // The registration goes only after the system closed the socket.
    modSocketRegistry::DropSocketRegistration(socketHandle);
    socketHandle = sockets::noHandle;
}

void AsyncSocket::Core::CancelLookups() {
    // Each lookup is cancelled and its route removed, so no late answer reaches this core.
    for (const auto& [lookup, purpose] : pendingLookups) {
        sockets::cancelHostLookup(lookup);
        modSocketRegistry::removeLookupRoute(lookup);
    }
    pendingLookups.clear();
    // The buffer handed to the lookups is freed only after all of them are cancelled.
    hostEntry.reset();
}

// --- Connecting ---

void AsyncSocket::Core::Connect(const QVariant& host, const QVariant& port) {
    requireClosedState("Connect");
    // An invalid variant keeps the earlier host or port. Here the port must be 1 to 65535, while
    // setRemotePort also accepts 0.
    if (host.isValid())
        remoteHost = host.toString();
    if (port.isValid()) {
        const auto number = socket_value::numberOf(port);
        if (!number)
            raise(unsupportedType, "Connect");
        if (*number < 1 || *number > 65535)
            raise(badArgument, "Connect");
        remotePort = static_cast<std::int32_t>(*number);
    }
    if (!SocketExists())
        return;
    // A UDP Connect only binds and opens; no packet is sent.
    if (protocol == sckUDPProtocol) {
        if (BindInternal())
            state = sckOpen;
        return;
    }
    std::uint32_t address = 0;
    // True only for a numeric address. For a name, the connection continues in HostLookupDone once
    // the answer arrives.
    if (ResolveIfHostname(remoteHost, purposeConnect, address))
        ConnectToIP(address, 0);
}

bool AsyncSocket::Core::ResolveIfHostname(const QString& host, int purpose,
                                          std::uint32_t& address) {
    // A numeric address returns at once, leaving the state unchanged.
    if (sockets::parseAddress(host.toUtf8(), address))
        return true;
    state = sckResolvingHost;
    hostEntry.reset(new (std::nothrow) sockets::HostEntryBuffer);
    if (!hostEntry) {
        state = sckError;
        raise(outOfMemory, "ResolveIfHostname");
    }
    int error = 0;
    // A lookup id of 0 means the lookup did not start and error holds the reason.
    const unsigned lookup = modSocketRegistry::StartHostLookup(host, hostEntry.get(), owner, error);
    if (lookup != 0) {
        pendingLookups[lookup] = purpose;
        return false;
    }
    hostEntry.reset();
    raiseErrorEvent(error, "ResolveIfHostname");
    return false;
}

void AsyncSocket::Core::HostLookupDone(std::uintptr_t lookup, std::intptr_t lParam) {
    // Answers that arrive when no lookup is expected, for example after CloseSck, are ignored.
    if (state != sckResolvingHost)
        return;
    const auto found = pendingLookups.find(static_cast<unsigned>(lookup));
    if (found == pendingLookups.end())
        return;
    const int purpose = found->second;
    pendingLookups.erase(found);
    // The answer has arrived: nothing more can come for this lookup.
    modSocketRegistry::removeLookupRoute(static_cast<unsigned>(lookup));
    // The lookup's error comes in the high word of lParam.
    int error = static_cast<int>(platform::highWord(lParam));
    std::uint32_t address = 0;
    if (error == 0) {
        state = sckHostResolved;
        // A successful answer that holds no address is reported as WSANO_DATA.
        if (!hostEntry || !sockets::firstAddressOfHostEntry(*hostEntry, address))
            error = sockets::WSANO_DATA;
    }
    hostEntry.reset();
    if (purpose == purposeConnect)
        ConnectToIP(address, error);
}

void AsyncSocket::Core::ConnectToIP(std::uint32_t address, int error) {
    if (error) {
        raiseErrorEvent(error, "ConnectToIP");
        return;
    }
    // The local end takes the requested local port on any local address: the
    // system then sends from the address of the interface that reaches the
    // server, which on a computer with several networks need not be its first.
    if (!BindInternal({}, QStringLiteral("0.0.0.0")))
        return;
    state = sckConnecting;
    const int result =
        sockets::connectSocket(socketHandle, {address, static_cast<std::uint16_t>(remotePort)});
    // WSAEWOULDBLOCK means the connection is under way; it finishes with a connect notice.
    if (result == 0 || result == sockets::WSAEWOULDBLOCK)
        return;
    // An unavailable address is thrown to the caller; every other error goes to the Error event.
    if (result == sockets::WSAEADDRNOTAVAIL)
        raiseSystem(result, "ConnectToIP");
    raiseErrorEvent(result, "ConnectToIP");
}

// --- Binding and listening ---

void AsyncSocket::Core::Bind(const QVariant& localPort, const QVariant& localIP) {
    requireClosedState("Bind");
    if (BindInternal(localPort, localIP))
        state = sckOpen;
}

bool AsyncSocket::Core::BindInternal(const QVariant& port, const QVariant& address) {
    // A UDP socket bound earlier stays as it is.
    if (state == sckOpen)
        return true;
    // Port 0 lets the system choose one.
    std::int64_t localPort = requestedLocalPort;
    if (port.isValid()) {
        const auto number = socket_value::numberOf(port);
        if (!number)
            raise(unsupportedType, "BindInternal");
        if (!isPort(*number))
            raise(badArgument, "BindInternal");
        localPort = *number;
    }
    QString host = address.isValid() ? address.toString() : QString();
    if (host.isEmpty())
        host = GetLocalIP();
    std::uint32_t resolved = 0;
    // The address is checked before the socket is made, so a bad address creates no socket.
    if (resolveAddress(host, resolved) != 0)
        raise(invalidArgument, "BindInternal");
    if (!SocketExists())
        return false;
    const auto portNumber = static_cast<std::uint16_t>(localPort);
    if (const int error = sockets::bindSocket(socketHandle, {resolved, portNumber}))
        raiseSystem(error, "BindInternal");
    boundLocalAddress = sockets::addressText(resolved);
    // A requested port is kept as requested. Only for port 0 is the system asked which port it
    // gave: for example 50123, which LocalPort then reports.
    if (localPort != 0) {
        requestedLocalPort = static_cast<std::int32_t>(localPort);
        return true;
    }
    sockets::Endpoint local;
    if (const int error = sockets::localEndpoint(socketHandle, local))
        raiseSystem(error, "BindInternal");
    boundLocalPort = local.port;
    return true;
}

void AsyncSocket::Core::Listen() {
    if (state != sckClosed && state != sckOpen)
        raise(invalidOperation, "Listen");
    if (!SocketExists() || !BindInternal())
        return;
    // Up to 5 connections may wait to be accepted.
    if (const int error = sockets::listenSocket(socketHandle, 5))
        raiseSystem(error, "Listen");
    state = sckListening;
}

void AsyncSocket::Core::Accept(std::int32_t requestID) {
    requireClosedState("Accept");
    // The two paths are told apart by whether the handle is parked. A handle registered to another
    // object and not parked is refused.
    const bool parked = modSocketRegistry::AcceptIsHeld(requestID);
    // A connection some other object owns is refused before this object takes
    // its handle (and would close it on the way out).
    if (!parked && modSocketRegistry::SocketIsRegistered(requestID))
        raise(wrongState, "Accept");
    // An accepted connection is always TCP.
    protocol = sckTCPProtocol;
    socketHandle = requestID;
    try {
        ProcessOptions();
    } catch (const SocketError&) {
        // The handle is dropped again so that this core does not close a handle it did not take.
        socketHandle = sockets::noHandle;
        throw;
    }
    if (!parked) {
        // The holder's own call: it parks the connection until its owner comes.
        acceptedFlag = true;
        state = sckConnected;
        modSocketRegistry::RegisterSocket(requestID, owner, false);
        return;
    }
    // From here this core takes over a parked connection from its holder.
    std::unique_ptr<AsyncSocket> holder = modSocketRegistry::takeAcceptHolder(requestID);
    sockets::Endpoint local;
    if (sockets::localEndpoint(socketHandle, local) == 0) {
        boundLocalPort = local.port;
        boundLocalAddress = sockets::addressText(local.address);
    }
    sockets::Endpoint peer;
    if (sockets::peerEndpoint(socketHandle, peer) == 0) {
        remotePort = peer.port;
        remoteHostIP = sockets::addressText(peer.address);
    }
    remoteHost.clear();
    state = sckConnected;
    // Bytes that arrived while the connection was parked move to this core in order.
    receiveBuffer.append(std::exchange(holder->core->receiveBuffer, {}));
    // The route changes before the holder goes. The holder's acceptedFlag keeps its close from
    // closing the socket.
    modSocketRegistry::changeSocketRoute(requestID, owner);
    // A close notice received while parked left the holder in sckClosing; it is replayed below
    // after the data.
    const bool peerClosed = holder->core->state == sckClosing;
    holder.reset();
    // DataArrival comes before CloseSck. If the handler closed this object, nothing more is
    // raised.
    if (!receiveBuffer.isEmpty() &&
        !raiseEvent(&Events::DataArrival, clampedCount(receiveBuffer.size())))
        return;
    if (peerClosed) {
        state = sckClosing;
        raiseEvent(&Events::CloseSck);
    }
}

// --- Notices ---

void AsyncSocket::Core::PostSocket(std::intptr_t lParam) {
    // The notice kind is in the low word of lParam and the error in the high word.
    const unsigned notice = platform::lowWord(lParam);
    const unsigned error = platform::highWord(lParam);
    if (error) {
        raiseErrorEvent(static_cast<int>(error), "PostSocket");
        return;
    }
    switch (notice) {
    case sockets::noticeConnect:
        // A connect notice counts only while connecting; the peer's address is read for
        // RemoteHostIP and RemotePort.
        if (state == sckConnecting) {
            sockets::Endpoint peer;
            if (sockets::peerEndpoint(socketHandle, peer) == 0) {
                remotePort = peer.port;
                remoteHostIP = sockets::addressText(peer.address);
            }
            state = sckConnected;
            raiseEvent(&Events::Connect);
        }
        return;
    case sockets::noticeRead:
        onReadNotice();
        return;
    case sockets::noticeWrite:
        // A write notice resumes the bytes that WOULDBLOCK left waiting.
        if (state == sckConnected && !sendBuffer.isEmpty())
            SendBufferedData();
        return;
    case sockets::noticeAccept:
        if (state == sckListening)
            onAcceptNotice();
        return;
    case sockets::noticeClose:
        // The socket stays open in sckClosing until the owner calls CloseSck.
        if (state == sckConnected) {
            state = sckClosing;
            raiseEvent(&Events::CloseSck);
        }
        return;
    default:
        return;
    }
}

void AsyncSocket::Core::onReadNotice() {
    if (protocol == sckTCPProtocol) {
        // DataArrival gives the whole unread total, not just the new bytes: 10 unread plus 20 new
        // report 30.
        if (state == sckConnected && RecvDataToBuffer() > 0)
            raiseEvent(&Events::DataArrival, clampedCount(receiveBuffer.size()));
        return;
    }
    if (state != sckOpen)
        return;
    const int size = waitingDatagramSize();
    // If GetData runs in the handler, it raises the counter, and the datagram is not dropped a
    // second time.
    const unsigned takenBefore = datagramsTaken;
    if (size > 0 && !raiseEvent(&Events::DataArrival, size))
        return;
    // The datagram told about goes, unless the handler has taken it already, so
    // that the next notice tells of the next datagram.
    if (datagramsTaken == takenBefore && state == sckOpen)
        dropWaitingDatagram();
}

void AsyncSocket::Core::onAcceptNotice() {
    sockets::Handle accepted = sockets::noHandle;
    sockets::Endpoint peer;
    // The error is thrown and ends in WndProc.
    if (const int error = sockets::acceptConnection(socketHandle, accepted, peer))
        raiseSystem(error, "PostSocket");
    try {
        modSocketRegistry::HoldAcceptedSocket(accepted);
    } catch (const SocketError&) {
        // The accepted handle is closed here because nothing else holds it.
        sockets::closeSocket(accepted);
        throw;
    }
    // During ConnectionRequest, RemotePort, RemoteHostIP and RemoteHost describe the caller. They
    // are restored afterwards if the object still listens.
    const std::int32_t savedPort = remotePort;
    const QString savedHostIP = remoteHostIP;
    const QString savedHost = remoteHost;
    remotePort = peer.port;
    remoteHostIP = sockets::addressText(peer.address);
    remoteHost.clear();
    const bool alive = raiseEvent(&Events::ConnectionRequest, accepted);
    if (alive && state == sckListening) {
        remotePort = savedPort;
        remoteHostIP = savedHostIP;
        remoteHost = savedHost;
    }
    // Nobody took the connection: it goes.
    if (modSocketRegistry::AcceptIsHeld(accepted)) {
        sockets::closeSocket(accepted);
        modSocketRegistry::DropSocketRegistration(accepted);
        modSocketRegistry::ReleaseAcceptHolder(accepted);
    }
}

// --- Sending ---

void AsyncSocket::Core::SendData(const QVariant& data) {
    if (protocol == sckTCPProtocol) {
        // Sending over TCP needs a connection.
        if (state != sckConnected)
            raise(wrongState, "SendData");
    } else {
        // Sending over UDP binds on demand and opens the socket.
        if (!SocketExists() || !BindInternal())
            return;
        state = sckOpen;
    }
    QByteArray bytes;
    if (!socket_value::appendBytes(data, bytes))
        raise(unsupportedType, "SendData");
    // Only a send into an empty buffer starts writing.
    const bool wasEmpty = sendBuffer.isEmpty();
    sendBuffer.append(bytes);
    // Otherwise the bytes wait behind the ones already waiting for a write notice.
    if (wasEmpty && !sendBuffer.isEmpty())
        flushSendBuffer();
}

void AsyncSocket::Core::flushSendBuffer() {
    if (protocol == sckTCPProtocol)
        SendBufferedData();
    else
        SendBufferedDataUDP();
}

void AsyncSocket::Core::SendBufferedData() {
    qint64 total = 0;
    while (!sendBuffer.isEmpty()) {
        // Each piece is at most the socket's send size, and at least 1 byte.
        const int piece =
            static_cast<int>(std::min<qsizetype>(sendBuffer.size(), std::max(sendChunkSize, 1)));
        int sent = 0;
        const int error = sockets::sendBytes(socketHandle, sendBuffer.constData(), piece, sent);
        // The rest waits for a write notice. Example: 100000 bytes with a send size of 65536; the
        // first piece goes and the second would block, giving SendProgress(65536, 34464).
        if (error == sockets::WSAEWOULDBLOCK) {
            if (total > 0)
                raiseEvent(&Events::SendProgress, clampedCount(total),
                           clampedCount(sendBuffer.size()));
            return;
        }
        if (error) {
            raiseErrorEvent(error, "SendBufferedData");
            return;
        }
        total += sent;
        // When everything has gone, SendProgress(total, 0) is raised, then SendComplete unless the
        // handler closed the object.
        if (sent >= sendBuffer.size()) {
            sendBuffer.clear();
            if (raiseEvent(&Events::SendProgress, clampedCount(total), 0))
                raiseEvent(&Events::SendComplete);
            return;
        }
        sendBuffer.remove(0, sent);
    }
}

void AsyncSocket::Core::SendBufferedDataUDP() {
    std::uint32_t address = 0;
    // The destination is resolved at each send. On failure the buffer is emptied; an empty host
    // throws WSAEAFNOSUPPORT, any other throws invalidArgument.
    if (resolveAddress(remoteHost, address) != 0) {
        sendBuffer.clear();
        if (remoteHost.isEmpty())
            raiseSystem(sockets::WSAEAFNOSUPPORT, "SendBufferedDataUDP");
        raise(invalidArgument, "SendBufferedDataUDP");
    }
    // The whole buffer becomes one datagram, and the buffer is emptied before sending.
    const QByteArray datagram = std::exchange(sendBuffer, {});
    // A buffer longer than INT_MAX is reported as WSAEMSGSIZE instead of being sent.
    if (datagram.size() > INT_MAX) {
        raiseErrorEvent(sockets::WSAEMSGSIZE, "SendBufferedDataUDP");
        return;
    }
    const int error =
        sockets::sendDatagram(socketHandle, datagram.constData(), static_cast<int>(datagram.size()),
                              {address, static_cast<std::uint16_t>(remotePort)});
    if (error)
        raiseErrorEvent(error, "SendBufferedDataUDP");
}

// --- Receiving ---

int AsyncSocket::Core::RecvDataToBuffer() {
    const qsizetype before = receiveBuffer.size();
    // Receives up to one chunk into the end of the buffer, grown first and then cut to what
    // arrived.
    const int room = std::max(receiveChunkSize, 1);
    receiveBuffer.resize(before + room);
    int received = 0;
    const int error = sockets::receiveBytes(socketHandle, receiveBuffer.data() + before, room,
                                            sockets::Peek::no, received);
    // On error the buffer goes back to its earlier size.
    receiveBuffer.resize(before + (error ? 0 : received));
    if (error) {
        state = sckError;
        raiseSystem(error, "RecvDataToBuffer");
    }
    return received;
}

void AsyncSocket::Core::GetData(QVariant& data, std::optional<ValueType> varType,
                                const QVariant& maxLen) {
    readData(data, varType, maxLen, Reading::take);
}

void AsyncSocket::Core::PeekData(QVariant& data, std::optional<ValueType> varType,
                                 const QVariant& maxLen) {
    readData(data, varType, maxLen, Reading::peek);
}

void AsyncSocket::Core::readData(QVariant& data, std::optional<ValueType> varType,
                                 const QVariant& maxLen, Reading reading) {
    const char* operation = reading == Reading::take ? "GetData" : "PeekData";
    if (protocol == sckTCPProtocol) {
        // A core that took its handle through its own Accept call may also take data.
        const bool allowed = state == sckConnected || (reading == Reading::take && acceptedFlag);
        if (!allowed)
            raise(wrongState, operation);
    } else {
        if (state != sckOpen)
            raise(wrongState, operation);
        // With no datagram waiting, data is left untouched.
        if (waitingDatagramSize() <= 0)
            return;
    }
    // A maxLen that gives no number means no limit; a negative one is refused.
    const auto limit = socket_value::numberOf(maxLen);
    if (limit && *limit < 0)
        raise(badArgument, operation);
    RecvData(data, varType, limit, reading);
}

void AsyncSocket::Core::RecvData(QVariant& data, std::optional<ValueType> varType,
                                 std::optional<std::int64_t> maxLen, Reading reading) {
    const bool datagram = protocol == sckUDPProtocol;
    const qsizetype available = datagram ? waitingDatagramSize() : receiveBuffer.size();
    ValueType type = ValueType::ByteArray;
    // The type comes from the value data already holds, else from varType, else bytes.
    if (data.isValid())
        type = socket_value::typeOf(data);
    else if (varType)
        type = *varType;

    if (type == ValueType::String || type == ValueType::ByteArray) {
        qsizetype count = available;
        // A zero limit, or any limit with nothing available, gives empty bytes. For UDP the
        // waiting datagram is also dropped and WSAEMSGSIZE thrown.
        if (maxLen && (*maxLen == 0 || available == 0)) {
            data = QByteArray();
            if (datagram) {
                dropWaitingDatagram();
                raiseSystem(sockets::WSAEMSGSIZE, "RecvData");
            }
            return;
        }
        // Example: 30 bytes available and maxLen 10 give 10 bytes; over TCP the other 20 stay for
        // the next read.
        if (maxLen)
            count = static_cast<qsizetype>(std::min<std::int64_t>(available, *maxLen));
        if (count == 0) {
            data = QByteArray();
            return;
        }
        const QByteArray bytes = takeBytes(count, reading);
        // A string is decoded from UTF-8.
        data = type == ValueType::String ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
        return;
    }
    const int size = socket_value::fixedSizeOf(type);
    if (size == 0)
        raise(unsupportedType, "RecvData");
    // A fixed-size type needs all of its bytes; with fewer, nothing is taken and data stays as it
    // was.
    if (available < size)
        return;
    data = socket_value::fromFixedBytes(type, takeBytes(size, reading));
}

QByteArray AsyncSocket::Core::takeBytes(qsizetype count, Reading reading) {
    if (protocol == sckTCPProtocol) {
        // Take removes the bytes from the front of the buffer; peek only copies them.
        QByteArray bytes = receiveBuffer.left(count);
        if (reading == Reading::take)
            receiveBuffer.remove(0, count);
        return bytes;
    }
    QByteArray bytes(count, Qt::Uninitialized);
    int received = 0;
    sockets::Endpoint sender;
    const auto peek = reading == Reading::peek ? sockets::Peek::yes : sockets::Peek::no;
    // UDP reads straight from the socket; a peek leaves the datagram waiting.
    if (const int error = sockets::receiveDatagram(socketHandle, bytes.data(), clampedCount(count),
                                                   peek, received, sender))
        raiseSystem(error, "RecvData");
    // The counter onReadNotice compares.
    if (reading == Reading::take)
        ++datagramsTaken;
    // The sender of the datagram becomes the remote end.
    remotePort = sender.port;
    remoteHostIP = sockets::addressText(sender.address);
    remoteHost.clear();
    // The byte array is cut to what actually arrived.
    bytes.resize(received);
    return bytes;
}

void AsyncSocket::Core::dropWaitingDatagram() {
    // A one-byte read takes the whole datagram; the rest of it is discarded.
    char discarded = 0;
    int received = 0;
    sockets::Endpoint sender;
    sockets::receiveDatagram(socketHandle, &discarded, 1, sockets::Peek::no, received, sender);
}

int AsyncSocket::Core::waitingDatagramSize() const {
    int size = 0;
    // A failed query counts as no datagram.
    if (sockets::readableBytes(socketHandle, size) != 0)
        return 0;
    return size;
}

// --- Local names ---

QString AsyncSocket::Core::GetLocalHostName() const {
    QByteArray name;
    if (const int error = sockets::localHostName(name))
        raiseSystem(error, "GetLocalHostName");
    return QString::fromUtf8(name);
}

QString AsyncSocket::Core::GetLocalIP() const {
    std::uint32_t address = 0;
    if (const int error = sockets::computerAddress(address))
        raiseSystem(error, "GetLocalIP");
    return sockets::addressText(address);
}

// --- The owner's object ---

AsyncSocket::AsyncSocket() : core(new Core(this)) {}

AsyncSocket::~AsyncSocket() {
    // The core outlives this object while any of its code still runs.
    core->close();
}

template <typename Operation> decltype(auto) AsyncSocket::inUse(Operation operation) {
    // The core, not this object: a handler run by the operation may destroy this one.
    Core& used = *core;
    // The running mark keeps the core alive until the operation returns, even if a handler
    // destroys this object.
    const platform::CallbackLifetime::InCallback running(used.lifetime);
    return operation(used);
}

std::intptr_t AsyncSocket::WndProc(platform::MessageWindow* hwnd, unsigned uMsg,
                                   std::uintptr_t wParam, std::intptr_t lParam) {
    return inUse([&](Core& used) { return used.WndProc(hwnd, uMsg, wParam, lParam); });
}

std::int32_t AsyncSocket::RemotePort() const {
    return core->RemotePort();
}
void AsyncSocket::setRemotePort(std::int32_t port) {
    core->setRemotePort(port);
}
QString AsyncSocket::RemoteHost() const {
    return core->RemoteHost();
}
void AsyncSocket::setRemoteHost(const QString& host) {
    core->setRemoteHost(host);
}
QString AsyncSocket::RemoteHostIP() const {
    return core->RemoteHostIP();
}
std::int32_t AsyncSocket::LocalPort() const {
    return core->LocalPort();
}
void AsyncSocket::setLocalPort(std::int32_t port) {
    core->setLocalPort(port);
}
std::int32_t AsyncSocket::State() const {
    return core->State();
}
QString AsyncSocket::LocalHostName() const {
    return core->LocalHostName();
}
QString AsyncSocket::LocalIP() const {
    return core->LocalIP();
}
std::int32_t AsyncSocket::BytesReceived() const {
    return core->BytesReceived();
}
std::int32_t AsyncSocket::SocketHandle() const {
    return core->SocketHandle();
}
QString AsyncSocket::Tag() const {
    return core->Tag();
}
void AsyncSocket::setTag(const QString& text) {
    core->setTag(text);
}
AsyncSocket::ProtocolConstants AsyncSocket::Protocol() const {
    return core->Protocol();
}
void AsyncSocket::setProtocol(ProtocolConstants value) {
    core->setProtocol(value);
}

void AsyncSocket::CloseSck() {
    inUse([](Core& used) { used.CloseSck(); });
}
void AsyncSocket::Connect(const QVariant& remoteHost, const QVariant& remotePort) {
    inUse([&](Core& used) { used.Connect(remoteHost, remotePort); });
}
void AsyncSocket::Bind(const QVariant& localPort, const QVariant& localIP) {
    inUse([&](Core& used) { used.Bind(localPort, localIP); });
}
void AsyncSocket::SendData(const QVariant& data) {
    inUse([&](Core& used) { used.SendData(data); });
}
void AsyncSocket::GetData(QVariant& data, std::optional<ValueType> varType,
                          const QVariant& maxLen) {
    inUse([&](Core& used) { used.GetData(data, varType, maxLen); });
}
void AsyncSocket::PeekData(QVariant& data, std::optional<ValueType> varType,
                           const QVariant& maxLen) {
    inUse([&](Core& used) { used.PeekData(data, varType, maxLen); });
}
void AsyncSocket::Listen() {
    inUse([](Core& used) { used.Listen(); });
}
void AsyncSocket::Accept(std::int32_t requestID) {
    inUse([&](Core& used) { used.Accept(requestID); });
}
