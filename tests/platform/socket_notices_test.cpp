// The socket stand-in's notices and host lookups, seen from a message window.

#include "platform/message_window.h"
#include "platform/socket_api.h"
#include "support/loopback_peer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

namespace sockets = platform::sockets;
using loopback::settle;
using loopback::waitUntil;

// Two different message numbers, so socket notices and lookup answers can be told apart among the
// received messages.
constexpr unsigned noticeMessage = 2049;
constexpr unsigned lookupMessage = 2048;

// One call to the window procedure, kept as it arrived.
struct Message {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// A message window whose procedure records what reaches it.
struct RecordingWindow {
    platform::MessageWindow window{QStringLiteral("SOCKET_WINDOW")};
    std::vector<Message> received;

    RecordingWindow() {
        // Every message is appended in arrival order, and the procedure returns 0.
        window.setProcedure([this](platform::MessageWindow*, unsigned message,
                                   std::uintptr_t wParam, std::intptr_t lParam) {
            received.push_back({message, wParam, lParam});
            return std::intptr_t{0};
        });
    }

    // Counts messages by the low word of lParam, which carries the notice code. The high word
    // carries the error.
    int count(unsigned code) const {
        int found = 0;
        for (const Message& m : received)
            found += platform::lowWord(m.lParam) == code ? 1 : 0;
        return found;
    }
};

// A connected client socket whose notices go to the window, and its peer.
struct WatchedConnection {
    RecordingWindow recorder;
    loopback::PeerServer server;
    sockets::Handle client = sockets::noHandle;

    WatchedConnection() {
        sockets::createSocket(sockets::Kind::stream, client);
        // Notices are chosen before the connect, so the connect notice cannot be missed. 59 is the
        // notice mask used in every test here.
        sockets::selectNotices(client, &recorder.window, noticeMessage, 59);
        sockets::connectSocket(client, {loopback::address127_0_0_1, server.port()});
    }
    ~WatchedConnection() { sockets::closeSocket(client); }

    // Returns at most capacity bytes, trimmed to what arrived, or an empty array when receiveBytes
    // reports an error.
    QByteArray receive(int capacity) {
        QByteArray bytes(capacity, Qt::Uninitialized);
        int count = 0;
        if (sockets::receiveBytes(client, bytes.data(), capacity, sockets::Peek::no, count) != 0)
            return {};
        return bytes.left(count);
    }
};

TEST(SocketNotices, ConnectThenWriteAndOneReadNoticeUntilTheSocketIsRead) {
    WatchedConnection c;
    ASSERT_TRUE(c.server.accept());
    ASSERT_TRUE(waitUntil([&] { return c.recorder.count(sockets::noticeWrite) == 1; }));
    // Exactly two messages so far: the connect notice first, then the write notice.
    ASSERT_EQ(c.recorder.received.size(), 2u);
    EXPECT_EQ(c.recorder.received[0].message, noticeMessage);
    EXPECT_EQ(c.recorder.received[0].wParam, static_cast<std::uintptr_t>(c.client));
    // A zero high word means the connect succeeded.
    EXPECT_EQ(c.recorder.received[0].lParam, platform::packParam(sockets::noticeConnect, 0));

    ASSERT_TRUE(c.server.send("0123456789"));
    ASSERT_TRUE(waitUntil([&] { return c.recorder.count(sockets::noticeRead) == 1; }));
    settle();
    // After a pause, still only one read notice: it is not sent again while the data sits unread.
    EXPECT_EQ(c.recorder.count(sockets::noticeRead), 1) << "repeated before the socket was read";

    // Data left after a read brings the next notice; none once all is read.
    EXPECT_EQ(c.receive(4), QByteArray("0123"));
    ASSERT_TRUE(waitUntil([&] { return c.recorder.count(sockets::noticeRead) == 2; }));
    EXPECT_EQ(c.receive(100), QByteArray("456789"));
    settle();
    EXPECT_EQ(c.recorder.count(sockets::noticeRead), 2);
    EXPECT_EQ(c.recorder.count(sockets::noticeClose), 0);
}

TEST(SocketNotices, CloseComesOnceAndOnlyAfterTheLastDataIsRead) {
    WatchedConnection c;
    ASSERT_TRUE(c.server.accept());
    ASSERT_TRUE(c.server.send("bye"));
    c.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return c.recorder.count(sockets::noticeRead) == 1; }));
    settle();
    // The peer has closed, but the close notice waits while "bye" is unread.
    EXPECT_EQ(c.recorder.count(sockets::noticeClose), 0);

    EXPECT_EQ(c.receive(100), QByteArray("bye"));
    ASSERT_TRUE(waitUntil([&] { return c.recorder.count(sockets::noticeClose) == 1; }));
    // A zero high word on the close notice means the peer closed without error.
    EXPECT_EQ(platform::highWord(c.recorder.received.back().lParam), 0u);
    settle();
    EXPECT_EQ(c.recorder.count(sockets::noticeClose), 1);
}

TEST(SocketNotices, RefusedConnectCarriesTheErrorAndClosedSocketsAreForgotten) {
    RecordingWindow recorder;
    sockets::Handle refused = sockets::noHandle;
    sockets::createSocket(sockets::Kind::stream, refused);
    sockets::selectNotices(refused, &recorder.window, noticeMessage, 59);
    const int started =
        sockets::connectSocket(refused, {loopback::address127_0_0_1, loopback::unusedPort()});
    // The connect may be refused at once with 10061, or may start and report later.
    EXPECT_TRUE(started == sockets::WSAEWOULDBLOCK || started == 10061);
    if (started == sockets::WSAEWOULDBLOCK) {
        ASSERT_TRUE(waitUntil([&] { return !recorder.received.empty(); }));
        // Only a started connect reports its refusal through a connect notice carrying 10061.
        EXPECT_EQ(recorder.received[0].lParam, platform::packParam(sockets::noticeConnect, 10061));
    }
    // Closed before its notices ran: nothing of it arrives.
    sockets::Handle quiet = sockets::noHandle;
    sockets::createSocket(sockets::Kind::stream, quiet);
    sockets::selectNotices(quiet, &recorder.window, noticeMessage, 59);
    loopback::PeerServer server;
    sockets::connectSocket(quiet, {loopback::address127_0_0_1, server.port()});
    sockets::closeSocket(quiet);
    // Counted after closeSocket, so anything the closed socket still sends would raise the count.
    const size_t before = recorder.received.size();
    settle();
    EXPECT_EQ(recorder.received.size(), before);
    sockets::closeSocket(refused);
}

TEST(HostLookups, AnswerFillsTheBufferAndACancelledLookupNeverTouchesIt) {
    RecordingWindow recorder;
    sockets::HostEntryBuffer answered;
    sockets::HostEntryBuffer cancelled;
    // Filled with 0xAA, so any write into the cancelled lookup's buffer would show.
    std::memset(cancelled.bytes, 0xAA, sizeof cancelled.bytes);
    int error = 0;
    const unsigned lookup =
        sockets::startHostLookup("localhost", &answered, &recorder.window, lookupMessage, error);
    const unsigned dropped =
        sockets::startHostLookup("localhost", &cancelled, &recorder.window, lookupMessage, error);
    ASSERT_NE(lookup, 0u);
    ASSERT_NE(dropped, 0u);
    // Each lookup gets its own nonzero number. That number is what cancelHostLookup takes and what
    // arrives as wParam.
    EXPECT_NE(lookup, dropped);
    EXPECT_EQ(sockets::cancelHostLookup(dropped), 0);

    ASSERT_TRUE(waitUntil([&] { return !recorder.received.empty(); }));
    // The extra wait gives a cancelled answer time to arrive if one were coming.
    settle(200);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0].message, lookupMessage);
    EXPECT_EQ(recorder.received[0].wParam, lookup);
    EXPECT_EQ(platform::highWord(recorder.received[0].lParam), 0u);
    std::uint32_t address = 0;
    // The answered buffer holds localhost's first address, 127.0.0.1.
    ASSERT_TRUE(sockets::firstAddressOfHostEntry(answered, address));
    EXPECT_EQ(address, loopback::address127_0_0_1);
    for (std::byte b : cancelled.bytes)
        ASSERT_EQ(b, std::byte{0xAA});
}

TEST(HostLookups, NameThatCannotBeFoundAnswersWithHostNotFound) {
    RecordingWindow recorder;
    sockets::HostEntryBuffer buffer;
    int error = 0;
    // A NUL inside would make the system look up only the part before it.
    const QByteArray withNul("localhost\0.example", 18);
    for (const QByteArray& name : {QByteArray(), withNul}) {
        // Cleared, so the check below sees only this name's answer.
        recorder.received.clear();
        // Even a name that cannot be found starts a lookup, and the failure arrives later as a
        // message.
        ASSERT_NE(sockets::startHostLookup(name, &buffer, &recorder.window, lookupMessage, error),
                  0u);
        ASSERT_TRUE(waitUntil([&] { return !recorder.received.empty(); }));
        // The high word carries 11001 for host not found.
        EXPECT_EQ(platform::highWord(recorder.received[0].lParam), 11001u);
    }
}

} // namespace
