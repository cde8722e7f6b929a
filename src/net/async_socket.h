#pragma once
// One TCP or UDP endpoint driven by notices: every operation returns at once,
// and connecting, arriving data, sending progress, closing and failures are
// reported through the handlers in `events`. Runs on the user-interface thread;
// the socket registry delivers the socket's notices to WndProc.
//
// Failures come two ways. An operation called wrongly (bad state, bad argument)
// or a system call that fails at once raises a SocketError to its caller. A
// failure that arrives later, or that ends a connection attempt, sets state 9
// and calls the Error handler; a message box then shows it only if the handler
// cleared CancelDisplay.
//
// An event handler may call back into the object, and may destroy it: the
// object stops its own work as soon as it finds itself gone.

#include "net/socket_value.h"
#include "platform/message_window.h"
#include "platform/socket_api.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AsyncSocket {
  public:
    enum ProtocolConstants : std::int32_t { sckTCPProtocol = 0, sckUDPProtocol = 1 };

    enum StateConstants : std::int32_t {
        sckClosed = 0,
        sckOpen = 1,
        sckListening = 2,
        sckResolvingHost = 4,
        sckHostResolved = 5,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };

    // The events, set by the owner. An empty handler is skipped.
    struct Events {
        std::function<void()> CloseSck;
        std::function<void()> Connect;
        std::function<void(std::int32_t requestID)> ConnectionRequest;
        std::function<void(std::int32_t bytesTotal)> DataArrival;
        std::function<void(int Number, QString& Description, std::int32_t sCode,
                           const QString& Source, const QString& HelpFile, std::int32_t HelpContext,
                           bool& CancelDisplay)>
            Error;
        std::function<void()> SendComplete;
        std::function<void(std::int32_t bytesSent, std::int32_t bytesRemaining)> SendProgress;
    };
    Events events;

    AsyncSocket();
    ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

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

    // Closes the socket without raising an event; the object can be used again.
    void CloseSck();
    // Arguments left empty keep RemoteHost and RemotePort as they are.
    void Connect(const QVariant& remoteHost = {}, const QVariant& remotePort = {});
    void Bind(const QVariant& localPort = {}, const QVariant& localIP = {});
    void SendData(const QVariant& data);
    // Takes received data as the kind `data` already holds, else as `varType`,
    // else as a byte array; `maxLen` limits texts and byte arrays.
    void GetData(QVariant& data, std::optional<ValueType> varType = {},
                 const QVariant& maxLen = {});
    // As GetData, but the data stays to be read again.
    void PeekData(QVariant& data, std::optional<ValueType> varType = {},
                  const QVariant& maxLen = {});
    void Listen();
    void Accept(std::int32_t requestID);

  private:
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

    // Raises the event through a copy of the handler; false when the handler
    // destroyed this object (the caller must then return at once).
    template <typename Handler, typename... Args>
    bool raiseEvent(const Handler& handler, Args&&... args);
    bool raiseErrorEvent(int number, const char* operation);

    platform::sockets::Handle socketHandle = platform::sockets::noHandle;
    std::int32_t state = sckClosed;
    QString tag;
    QString remoteHost;
    std::int32_t remotePort = 0;
    QString remoteHostIP;
    std::int32_t requestedLocalPort = 0;
    std::int32_t boundLocalPort = 0;
    QString boundLocalAddress;
    ProtocolConstants protocol = sckTCPProtocol;
    std::unique_ptr<platform::sockets::HostEntryBuffer> hostEntry;
    int sendChunkSize = 0;
    int receiveChunkSize = 0;
    QByteArray sendBuffer;
    QByteArray receiveBuffer;
    bool acceptedFlag = false;
    std::map<unsigned, int> pendingLookups;

    // Datagrams taken by GetData; tells whether a DataArrival handler took the
    // datagram it was told about.
    unsigned datagramsTaken = 0;
    // Expires when the object is destroyed; event raisers watch it.
    std::shared_ptr<char> lifeToken = std::make_shared<char>();
};
