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
// socket is then closed at once, and what is left of the object goes once the
// code that raised the event has returned (platform/callback_lifetime.h).

#include "net/socket_value.h"
#include "platform/message_window.h"
#include "platform/socket_api.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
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

    std::int32_t RemotePort() const;
    void setRemotePort(std::int32_t port);
    QString RemoteHost() const;
    void setRemoteHost(const QString& host);
    QString RemoteHostIP() const;
    std::int32_t LocalPort() const;
    void setLocalPort(std::int32_t port);
    std::int32_t State() const;
    QString LocalHostName() const;
    QString LocalIP() const;
    std::int32_t BytesReceived() const;
    std::int32_t SocketHandle() const;
    QString Tag() const;
    void setTag(const QString& text);
    ProtocolConstants Protocol() const;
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
    class Core;
    // Runs `operation` on the core as code of the object in use: a handler that
    // destroys this AsyncSocket meanwhile leaves the core until the operation
    // returns.
    template <typename Operation> decltype(auto) inUse(Operation operation);

    // Freed by itself under the close rule, never by this object.
    Core* core;
};
