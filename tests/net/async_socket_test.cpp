/*
 * These tests drive AsyncSocket against loopback peers: a PeerServer for TCP, a PeerDatagram for
 * UDP, or a second AsyncSocket that listens. Each test attaches an EventLog, which records every
 * event the socket raises as a text entry. It then starts an action and waits with waitUntil or
 * settle, which both let events run. Finally it checks the socket's state and properties, the
 * logged entries, any recorded message boxes and the registry's route tables. Every socket must be
 * gone or closed by the end, because the SocketTest fixture checks in TearDown that no object,
 * started library or message window is left.
 */
#include "net/async_socket.h"
#include "net/socket_registry.h"
#include "net/socket_test_support.h"
#include "platform/event_pump.h"
#include "support/loopback_peer.h"

#include <QPoint>
#include <memory>

namespace {

using loopback::PeerServer;
using loopback::waitUntil;

class AsyncSocketTest : public SocketTest {};

// Looks through the registry's lookup-route table, whose slots run from 1 to count, for a slot
// whose handle is not -1. It returns true while any host lookup still has a route to a socket
// object.
bool hasLookupRoute() {
    const auto& routes = modSocketRegistry::LookupRoute();
    for (int slot = 1; slot <= routes.count; ++slot) {
        if (routes.handleAt(slot) != -1)
            return true;
    }
    return false;
}

// A socket object connected to a peer server.
struct Connection {
    PeerServer server;
    // The log is declared before the socket, so the socket is destroyed first. Its handlers
    // capture the log, and this order means none of them can run after the log is gone.
    EventLog log;
    AsyncSocket socket;

    // The handlers are attached before anything else happens, so that the Connect event of open()
    // is already recorded.
    Connection() { log.attach(socket); }

    // Connecting needs both the server to accept and the socket's own Connect event to arrive. The
    // method returns false if either one times out.
    bool open() {
        socket.Connect(QStringLiteral("127.0.0.1"), server.port());
        return server.accept() &&
               waitUntil([&] { return socket.State() == AsyncSocket::sckConnected; });
    }
};

// --- Connecting ---

TEST_F(AsyncSocketTest, ConnectsByAddressAndByName) {
    // An address goes straight to connecting, while a name first passes through a host lookup.
    // Both paths must end in the same connected state.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        PeerServer server;
        EventLog log;
        AsyncSocket socket;
        log.attach(socket);
        // The port as a text, as the cashier client gives it.
        socket.Connect(host, QString::number(server.port()));
        // RemotePort is filled in at once from the port text, before any lookup or connect has
        // finished.
        EXPECT_EQ(socket.RemotePort(), server.port());
        EXPECT_EQ(socket.State(), host == QStringLiteral("localhost")
                                      ? AsyncSocket::sckResolvingHost
                                      : AsyncSocket::sckConnecting);
        ASSERT_TRUE(server.accept());
        ASSERT_TRUE(waitUntil([&] { return log.has("Connect"); }));
        EXPECT_EQ(socket.State(), AsyncSocket::sckConnected);
        EXPECT_EQ(socket.RemoteHostIP(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(socket.RemoteHost(), host);
        // Exactly one entry may be logged: no error or data event comes along with the connect.
        EXPECT_EQ(log.entries, std::vector<std::string>{"Connect"});
        // Once the lookup has answered, its route slot is freed.
        EXPECT_FALSE(hasLookupRoute()) << "an answered lookup keeps no route";
    }
}

// With the log's default handler, which leaves CancelDisplay true, the refusal arrives only as an
// Error event: no message box is shown and the state becomes sckError.
TEST_F(AsyncSocketTest, RefusedConnectionIsAnErrorEventWithoutABox) {
    EventLog log;
    AsyncSocket socket;
    log.attach(socket);
    socket.Connect(QStringLiteral("127.0.0.1"), loopback::unusedPort());
    ASSERT_TRUE(waitUntil([&] { return log.has("Error 10061"); }));
    EXPECT_EQ(log.lastErrorDescription, QStringLiteral("Connection refused."));
    EXPECT_EQ(socket.State(), AsyncSocket::sckError);
    // Events are run once more, so that a second error or event arriving late would still be
    // caught.
    loopback::settle();
    EXPECT_EQ(log.entries, std::vector<std::string>{"Error 10061"});
    EXPECT_TRUE(messageBoxes.isEmpty());

    // Closing after the error lets the owner try again. A handler that closes
    // the socket at once (as the cashier client does) and clears CancelDisplay
    // gets the box.
    socket.CloseSck();
    EXPECT_EQ(socket.State(), AsyncSocket::sckClosed);
    int errors = 0;
    // This handler replaces the log's Error handler. It clears CancelDisplay, so the box is shown,
    // and it closes the socket from inside the event.
    socket.events.Error = [&](int number, QString&, std::int32_t, const QString&, const QString&,
                              std::int32_t, bool& cancelDisplay) {
        EXPECT_EQ(number, 10061);
        ++errors;
        cancelDisplay = false;
        socket.CloseSck();
    };
    // Connect with no arguments reuses the host and port stored by the first call.
    socket.Connect();
    ASSERT_TRUE(waitUntil([&] { return errors == 1; }));
    EXPECT_EQ(messageBoxes, QStringList{QStringLiteral("Connection refused.")});
    EXPECT_EQ(socket.State(), AsyncSocket::sckClosed);
    // The handler's close removed the last registration, so the message window is gone as well.
    EXPECT_EQ(modSocketRegistry::messageWindow(), nullptr);
}

TEST_F(AsyncSocketTest, UnknownHostIsAnErrorEvent) {
    EventLog log;
    AsyncSocket socket;
    log.attach(socket);
    // An empty host name still starts a lookup. The lookup fails with 11001, and the error's
    // source is ConnectToIP, not Connect.
    socket.Connect(QString(), 80);
    EXPECT_EQ(socket.State(), AsyncSocket::sckResolvingHost);
    ASSERT_TRUE(waitUntil([&] { return log.has("Error 11001"); }));
    EXPECT_EQ(log.lastErrorDescription, QStringLiteral("Host not found."));
    EXPECT_EQ(log.lastErrorSource, QStringLiteral("AsyncSocket.ConnectToIP"));
    EXPECT_EQ(socket.State(), AsyncSocket::sckError);
}

TEST_F(AsyncSocketTest, ObjectDestroyedWhileItsLookupIsPendingIsNeverReached) {
    PeerServer server;
    // Keeps the registry and its window alive after the resolving object goes.
    AsyncSocket keeper;
    // Binding makes a registered socket, which keeps the window alive so that its message count
    // can be read after the resolving object is destroyed.
    keeper.Bind(0, QStringLiteral("127.0.0.1"));
    EventLog log;
    auto socket = std::make_unique<AsyncSocket>();
    log.attach(*socket);
    socket->Connect(QStringLiteral("localhost"), server.port());
    ASSERT_EQ(socket->State(), AsyncSocket::sckResolvingHost);
    ASSERT_TRUE(hasLookupRoute());
    socket.reset();
    // Destroying the object removes its lookup route at once, without waiting for the lookup to
    // answer.
    EXPECT_FALSE(hasLookupRoute());
    // The 300-unit settle gives a lookup that was not cancelled time to answer. The window's count
    // of messages it handled itself stays 0, so no answer arrived at all.
    loopback::settle(300);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(modSocketRegistry::messageWindow()->ownProcedureMessageCount(), 0)
        << "the answer of a cancelled lookup is never delivered";
}

// The handler destroys its own socket from inside Error. The socket's code must not touch the
// object after the handler returns, and no second error may follow.
TEST_F(AsyncSocketTest, HandlerMayDestroyItsObject) {
    auto socket = std::make_unique<AsyncSocket>();
    int errors = 0;
    socket->events.Error = [&](int, QString&, std::int32_t, const QString&, const QString&,
                               std::int32_t, bool&) {
        ++errors;
        socket.reset();
    };
    socket->Connect(QStringLiteral("127.0.0.1"), loopback::unusedPort());
    ASSERT_TRUE(waitUntil([&] { return socket == nullptr; }));
    loopback::settle();
    EXPECT_EQ(errors, 1);
}

// The socket destroyed inside its own event, while that handler lets events run
// (as the cashier window's state label does): it is closed at once, with no route
// or registration left and no further event, and the peer sees the close.
TEST_F(AsyncSocketTest, HandlerThatDestroysItsSocketClosesItAtOnce) {
    PeerServer server;
    auto socket = std::make_unique<AsyncSocket>();
    int events = 0;
    bool registeredAfterReset = true;
    socket->events.Connect = [&] {
        ++events;
        // The handle is read before the reset, because the object cannot be used afterwards.
        const auto handle = socket->SocketHandle();
        socket.reset();
        registeredAfterReset = modSocketRegistry::SocketIsRegistered(handle);
        // Pumping events here would deliver the pending "late" data if the destroyed socket were
        // still registered. Counting events therefore shows that nothing more arrives.
        platform::pumpEvents();
    };
    socket->events.DataArrival = [&](std::int32_t) { ++events; };
    socket->Connect(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(server.accept());
    // The data is sent before the Connect event runs, so it is already waiting when the handler
    // pumps events.
    ASSERT_TRUE(server.send("late"));
    ASSERT_TRUE(waitUntil([&] { return socket == nullptr; }));
    EXPECT_FALSE(registeredAfterReset);
    EXPECT_TRUE(waitUntil([&] { return server.peerHasClosed(); }));
    loopback::settle();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(modSocketRegistry::messageWindow(), nullptr);
}

// --- Sending and receiving ---

TEST_F(AsyncSocketTest, DataFlowsBothWays) {
    Connection c;
    ASSERT_TRUE(c.open());

    c.socket.SendData(QStringLiteral("ping"));
    EXPECT_EQ(c.server.receive(4), QByteArray("ping"));

    // Each arrival reports everything buffered so far, not only the new bytes.
    ASSERT_TRUE(c.server.send("abc"));
    // DataArrival carries the total number of bytes buffered: first 3, then 3 + 5 = 8.
    ASSERT_TRUE(waitUntil([&] { return c.log.has("DataArrival 3"); }));
    ASSERT_TRUE(c.server.send("defgh"));
    ASSERT_TRUE(waitUntil([&] { return c.log.has("DataArrival 8"); }));
    EXPECT_EQ(c.socket.BytesReceived(), 8);

    QVariant peeked;
    // PeekData reads the first 3 bytes as a string but leaves them in the buffer, so BytesReceived
    // stays 8.
    c.socket.PeekData(peeked, ValueType::String, 3);
    EXPECT_EQ(peeked, QVariant(QStringLiteral("abc")));
    EXPECT_EQ(c.socket.BytesReceived(), 8);

    QVariant taken;
    // GetData with an empty variant and no kind takes every buffered byte as a QByteArray and
    // empties the buffer.
    c.socket.GetData(taken);
    EXPECT_EQ(taken, QVariant(QByteArray("abcdefgh")));
    EXPECT_EQ(c.socket.BytesReceived(), 0);

    // Nothing left: an empty byte array.
    for (QVariant none : {QVariant(QStringLiteral("old")), QVariant()}) {
        c.socket.GetData(none);
        EXPECT_EQ(none.metaType(), QMetaType::fromType<QByteArray>());
        EXPECT_TRUE(none.toByteArray().isEmpty());
    }
}

// Each row pairs a value with its bytes on the wire. Numbers go out little-endian: -2 as 16 bits
// is fe ff, and 0x01020304 is 04 03 02 01. A currency of 12345 is 0x3039 in eight bytes, true is
// ffff, and text is UTF-8. The same bytes sent back must decode to the value.
TEST_F(AsyncSocketTest, ValuesBecomeBytesAndBytesBecomeValues) {
    struct Case {
        const char* name;
        QVariant value;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"16-bit", QVariant::fromValue<qint16>(-2), QByteArray::fromHex("feff")},
        {"32-bit", QVariant::fromValue<qint32>(0x01020304), QByteArray::fromHex("04030201")},
        {"single", QVariant::fromValue(1.5f), QByteArray::fromHex("0000c03f")},
        {"double", QVariant::fromValue(-2.0), QByteArray::fromHex("00000000000000c0")},
        {"currency", QVariant::fromValue(CurrencyValue{12345}),
         QByteArray::fromHex("3930000000000000")},
        {"date", QVariant::fromValue(DateValue{1.0}), QByteArray::fromHex("000000000000f03f")},
        {"boolean", QVariant(true), QByteArray::fromHex("ffff")},
        {"byte", QVariant::fromValue<uchar>(0xAB), QByteArray::fromHex("ab")},
        {"text", QVariant(QStringLiteral("房态")), QStringLiteral("房态").toUtf8()},
        {"bytes", QVariant(QByteArray::fromHex("00ff10")), QByteArray::fromHex("00ff10")},
    };
    Connection c;
    ASSERT_TRUE(c.open());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        c.socket.SendData(row.value);
        EXPECT_EQ(c.server.receive(row.bytes.size()), row.bytes);

        ASSERT_TRUE(c.server.send(row.bytes));
        // The test waits until the whole value is buffered, so GetData takes every byte of it and
        // leaves the buffer empty.
        ASSERT_TRUE(waitUntil([&] { return c.socket.BytesReceived() == row.bytes.size(); }));
        QVariant typed(row.value.metaType()); // holds a value of the kind, so its kind rules
        c.socket.GetData(typed);
        // Currency and date values are compared through their fields rather than as whole
        // variants.
        if (row.value.metaType() == QMetaType::fromType<CurrencyValue>())
            EXPECT_EQ(typed.value<CurrencyValue>().scaled, 12345);
        else if (row.value.metaType() == QMetaType::fromType<DateValue>())
            EXPECT_EQ(typed.value<DateValue>().serial, 1.0);
        else
            EXPECT_EQ(typed, row.value);
        EXPECT_EQ(c.socket.BytesReceived(), 0);
    }

    // Empty texts and arrays send nothing.
    c.socket.SendData(QString());
    c.socket.SendData(QByteArray());
    loopback::settle(50);
    // After a short settle the peer has nothing waiting, so neither empty send wrote any bytes.
    EXPECT_TRUE(c.server.receiveWaiting().isEmpty());

    // A fixed-size kind is taken only when all its bytes are there.
    ASSERT_TRUE(c.server.send("xyz"));
    ASSERT_TRUE(waitUntil([&] { return c.socket.BytesReceived() == 3; }));
    QVariant tooShort;
    // With only 3 bytes buffered, asking for ValueType::Long leaves the variant invalid and takes
    // no bytes.
    c.socket.GetData(tooShort, ValueType::Long);
    EXPECT_FALSE(tooShort.isValid());
    EXPECT_EQ(c.socket.BytesReceived(), 3);
}

TEST_F(AsyncSocketTest, LargeSendMeetsAFullBufferAndGoesOutWholeInOrder) {
    Connection c;
    ASSERT_TRUE(c.open());
    // More than the two ends' buffers hold while the peer does not read.
    QByteArray first(24 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>((i * 7 + i / 65536) & 0xFF);
    const QByteArray second("and the tail, sent while the first part waits");

    c.socket.SendData(first);
    // SendData returns with a partial progress entry already logged and no SendComplete. The rest
    // of the data is kept and sent later as events run.
    ASSERT_TRUE(c.log.has("SendProgress partial")) << "the send never met a full buffer";
    EXPECT_FALSE(c.log.has("SendComplete"));
    // The second part is queued behind what remains of the first. The peer must see the two parts
    // whole and in order.
    c.socket.SendData(second);

    const QByteArray received = c.server.receive(first.size() + second.size(), 20000);
    ASSERT_EQ(received.size(), first.size() + second.size());
    EXPECT_TRUE(received == first + second);
    ASSERT_TRUE(waitUntil([&] { return c.log.has("SendComplete"); }));
    // Two SendData calls produce exactly one SendComplete. It is the last entry, and just before
    // it comes a progress entry whose remaining count is 0.
    EXPECT_EQ(c.log.count("SendComplete"), 1);
    ASSERT_GE(c.log.entries.size(), 2u);
    EXPECT_EQ(c.log.entries.back(), "SendComplete");
    EXPECT_EQ(c.log.entries[c.log.entries.size() - 2].rfind("SendProgress done", 0), 0u);
}

// --- Closing ---

TEST_F(AsyncSocketTest, PeerCloseComesAfterItsLastData) {
    Connection c;
    ASSERT_TRUE(c.open());
    QByteArray answer;
    // The handler drains the buffer on every arrival, so the collected answer shows that all the
    // data came before the close.
    c.socket.events.DataArrival = [&](std::int32_t) {
        QVariant bytes;
        c.socket.GetData(bytes, ValueType::ByteArray);
        answer += bytes.toByteArray();
    };
    ASSERT_TRUE(c.server.send("last words"));
    c.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return c.log.has("CloseSck"); }));
    EXPECT_EQ(answer, QByteArray("last words"));
    // After the peer closes, the socket stays in sckClosing until its owner closes it; here the
    // Connection destroys it.
    EXPECT_EQ(c.socket.State(), AsyncSocket::sckClosing);
    loopback::settle();
    EXPECT_EQ(c.log.count("CloseSck"), 1);
}

TEST_F(AsyncSocketTest, CloseSckRaisesNoEventAndTheObjectCanConnectAgain) {
    Connection c;
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.server.send("unread"));
    ASSERT_TRUE(waitUntil([&] { return c.socket.BytesReceived() == 6; }));
    c.log.entries.clear();

    // Closing by the owner raises no event. It drops the handle and the unread bytes and clears
    // RemoteHostIP, but keeps RemoteHost and RemotePort for a later Connect().
    c.socket.CloseSck();
    EXPECT_EQ(c.socket.State(), AsyncSocket::sckClosed);
    EXPECT_EQ(c.socket.SocketHandle(), -1);
    EXPECT_EQ(c.socket.BytesReceived(), 0);
    EXPECT_TRUE(c.socket.RemoteHostIP().isEmpty());
    EXPECT_EQ(c.socket.RemoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.socket.RemotePort(), c.server.port());
    EXPECT_TRUE(waitUntil([&] { return c.server.peerHasClosed(); }));
    c.socket.CloseSck(); // no handle: nothing happens
    loopback::settle();
    EXPECT_TRUE(c.log.entries.empty());

    // Connect() with no arguments reconnects to the stored host and port.
    c.socket.Connect();
    ASSERT_TRUE(c.server.accept());
    ASSERT_TRUE(waitUntil([&] { return c.log.has("Connect"); }));
    c.socket.CloseSck();
}

// --- Listening ---

TEST_F(AsyncSocketTest, ListenerHandsConnectionsToTheObjectsThatAcceptThem) {
    AsyncSocket listener;
    // Listen with no arguments listens on a port other than 0, which the client then reads from
    // LocalPort.
    listener.Listen();
    ASSERT_EQ(listener.State(), AsyncSocket::sckListening);
    ASSERT_NE(listener.LocalPort(), 0);

    EventLog acceptedLog;
    std::unique_ptr<AsyncSocket> accepted;
    QString peerSeenDuringRequest;
    bool acceptNext = true;
    int requests = 0;
    // During the request, the listener's RemoteHostIP shows the peer. The handler accepts by
    // giving the request ID to a new object, which takes over the connection.
    listener.events.ConnectionRequest = [&](std::int32_t requestID) {
        ++requests;
        peerSeenDuringRequest = listener.RemoteHostIP();
        if (!acceptNext)
            return;
        accepted = std::make_unique<AsyncSocket>();
        acceptedLog.attach(*accepted);
        accepted->Accept(requestID);
    };

    EventLog clientLog;
    AsyncSocket client;
    clientLog.attach(client);
    client.Connect(listener.LocalIP(), listener.LocalPort());
    ASSERT_TRUE(waitUntil([&] { return accepted && clientLog.has("Connect"); }));
    EXPECT_EQ(accepted->State(), AsyncSocket::sckConnected);
    // The accepted connection keeps the listener's local port.
    EXPECT_EQ(accepted->LocalPort(), listener.LocalPort());
    EXPECT_FALSE(peerSeenDuringRequest.isEmpty());
    EXPECT_TRUE(listener.RemoteHostIP().isEmpty()) << "restored after the request";

    client.SendData(QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return acceptedLog.has("DataArrival 5"); }));
    accepted->SendData(QStringLiteral("welcome"));
    ASSERT_TRUE(waitUntil([&] { return clientLog.has("DataArrival 7"); }));
    accepted->CloseSck();
    ASSERT_TRUE(waitUntil([&] { return clientLog.has("CloseSck"); }));
    client.CloseSck();

    // A request nobody accepts is closed.
    acceptNext = false;
    client.Connect();
    ASSERT_TRUE(waitUntil([&] { return clientLog.count("CloseSck") == 2; }));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(listener.State(), AsyncSocket::sckListening);
}

// --- UDP ---

TEST_F(AsyncSocketTest, DatagramsGoToAndComeFromLoopback) {
    loopback::PeerDatagram peer;
    EventLog log;
    AsyncSocket socket;
    log.attach(socket);
    // With UDP there is no connect step. The first SendData opens the socket, and the peer sees it
    // sending from its LocalPort.
    socket.setProtocol(AsyncSocket::sckUDPProtocol);
    socket.setRemoteHost(QStringLiteral("127.0.0.1"));
    socket.setRemotePort(peer.port());

    socket.SendData(QStringLiteral("first"));
    EXPECT_EQ(socket.State(), AsyncSocket::sckOpen);
    platform::sockets::Endpoint sender;
    EXPECT_EQ(peer.receive(sender), QByteArray("first"));
    EXPECT_EQ(sender.port, socket.LocalPort());

    std::vector<QByteArray> arrived;
    socket.events.DataArrival = [&](std::int32_t size) {
        QVariant datagram;
        socket.GetData(datagram);
        // Each datagram arrives on its own, with its own size, so "one" and "three" are never
        // merged.
        EXPECT_EQ(datagram.toByteArray().size(), size);
        arrived.push_back(datagram.toByteArray());
    };
    ASSERT_TRUE(peer.sendTo("one", sender));
    ASSERT_TRUE(peer.sendTo("three", sender));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 2; }));
    EXPECT_EQ(arrived, (std::vector<QByteArray>{"one", "three"}));
    // After an arrival, RemoteHostIP and RemotePort show the sender, while RemoteHost stays empty.
    EXPECT_EQ(socket.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket.RemotePort(), peer.port());
    EXPECT_TRUE(socket.RemoteHost().isEmpty());

    // A datagram the owner does not take is dropped; the next one is still told.
    socket.events.DataArrival = [&](std::int32_t) { arrived.push_back("told"); };
    ASSERT_TRUE(peer.sendTo("ignored", sender));
    ASSERT_TRUE(peer.sendTo("also", sender));
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 4; }));
    loopback::settle(50);
    EXPECT_EQ(socket.BytesReceived(), 0);
    socket.CloseSck();
}

// --- Raised errors ---

TEST_F(AsyncSocketTest, WrongCallsRaiseErrors) {
    const QString wrongState = QStringLiteral(
        "Wrong protocol or connection state for the requested transaction or request");
    const QString badArgument = QStringLiteral(
        "The argument passed to a function was not in the correct format or in the specified "
        "range.");
    const QString invalidOperation = QStringLiteral("Invalid operation at current state");
    const QString unsupported = QStringLiteral("Unsupported variant type.");

    // A single closed socket serves every row, and each failing call must leave it closed.
    AsyncSocket closed;
    struct Case {
        const char* name;
        std::function<void()> call;
        int number;
        QString description;
        QString source;
    };
    QVariant data;
    // Ports must lie between 1 and 65535: 0, 70000 and 65536 raise 40014, and a port text that is
    // not a number raises 40018.
    const Case cases[] = {
        {"port 0", [&] { closed.Connect(QStringLiteral("127.0.0.1"), 0); }, 40014, badArgument,
         "AsyncSocket.Connect"},
        {"port 70000", [&] { closed.Connect(QStringLiteral("127.0.0.1"), 70000); }, 40014,
         badArgument, "AsyncSocket.Connect"},
        {"port not a number", [&] { closed.Connect(QStringLiteral("127.0.0.1"), "http"); }, 40018,
         unsupported, "AsyncSocket.Connect"},
        {"send unconnected", [&] { closed.SendData(QStringLiteral("x")); }, 40006, wrongState,
         "AsyncSocket.SendData"},
        {"get unconnected", [&] { closed.GetData(data); }, 40006, wrongState,
         "AsyncSocket.GetData"},
        {"RemotePort out of range", [&] { closed.setRemotePort(65536); }, 40014, badArgument,
         "AsyncSocket.RemotePort"},
        {"LocalPort below 0", [&] { closed.setLocalPort(-1); }, 40014, badArgument,
         "AsyncSocket.LocalPort"},
        {"Bind port not a number", [&] { closed.Bind(QStringLiteral("any")); }, 40018, unsupported,
         "AsyncSocket.BindInternal"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Raised raised = raisedBy(row.call);
        EXPECT_EQ(raised.number, row.number);
        EXPECT_EQ(raised.description, row.description);
        EXPECT_EQ(raised.source, row.source);
        EXPECT_EQ(closed.State(), AsyncSocket::sckClosed);
    }

    Connection c;
    ASSERT_TRUE(c.open());
    // On a connected socket, Connect, setRemotePort and Accept raise 40020. A QPoint value, a
    // negative length and ValueType::Other raise argument or kind errors, and the connection
    // survives every one of them.
    Raised raised = raisedBy([&] { c.socket.Connect(); });
    EXPECT_EQ(raised.number, 40020);
    EXPECT_EQ(raised.description, invalidOperation);
    EXPECT_EQ(raisedBy([&] { c.socket.setRemotePort(80); }).number, 40020);
    EXPECT_EQ(raisedBy([&] { c.socket.Accept(5); }).number, 40020);
    EXPECT_EQ(raisedBy([&] { c.socket.SendData(QPoint(1, 2)); }).number, 40018);
    EXPECT_EQ(raisedBy([&] { c.socket.GetData(data, {}, -1); }).number, 40014);
    EXPECT_EQ(raisedBy([&] { c.socket.GetData(data, ValueType::Other); }).number, 40018);
    EXPECT_EQ(c.socket.State(), AsyncSocket::sckConnected);
}

TEST_F(AsyncSocketTest, AcceptRefusesAConnectionAnotherObjectOwns) {
    Connection c;
    ASSERT_TRUE(c.open());
    {
        AsyncSocket intruder;
        // Accepting a handle that another object owns raises 40006 and leaves the intruder with no
        // handle.
        EXPECT_EQ(raisedBy([&] { intruder.Accept(c.socket.SocketHandle()); }).number, 40006);
        EXPECT_EQ(intruder.SocketHandle(), -1);
    }
    // The owner's connection is untouched by the intruder going away.
    ASSERT_TRUE(c.server.send("still here"));
    ASSERT_TRUE(waitUntil([&] { return c.log.has("DataArrival 10"); }));
}

} // namespace
