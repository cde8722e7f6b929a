/*
 * These tests check the module-wide state kept by modSocketRegistry. The library is started while
 * any AsyncSocket object exists. One message window lives while any socket is registered. A route
 * table maps handles to objects and reuses freed slots. Messages that match no route are handled
 * by the window itself. registerSocketOf makes and registers a socket by binding to port 0 on
 * loopback.
 */
#include "net/socket_registry.h"

#include "net/socket_test_support.h"
#include "platform/socket_api.h"
#include "support/loopback_peer.h"

#include <QPointer>

namespace {

using modSocketRegistry::messageWindow;
using modSocketRegistry::SocketRoute;

class SocketRegistryTest : public SocketTest {};

// A socket object whose socket is made and registered.
void registerSocketOf(AsyncSocket& socket) {
    socket.Bind(0, QStringLiteral("127.0.0.1"));
}

// The library starts as soon as the first object is constructed, even before it has a socket, and
// it stops only when the last object is destroyed.
TEST_F(SocketRegistryTest, LibraryStartsWithTheFirstObjectAndEndsAfterTheLast) {
    EXPECT_FALSE(modSocketRegistry::isStarted());
    auto first = std::make_unique<AsyncSocket>();
    EXPECT_TRUE(modSocketRegistry::isStarted());
    auto second = std::make_unique<AsyncSocket>();
    EXPECT_EQ(modSocketRegistry::objectCount(), 2);
    first.reset();
    EXPECT_TRUE(modSocketRegistry::isStarted());
    second.reset();
    EXPECT_FALSE(modSocketRegistry::isStarted());
}

TEST_F(SocketRegistryTest, WindowLivesFromTheFirstRegistrationToTheLast) {
    AsyncSocket a;
    AsyncSocket b;
    EXPECT_EQ(messageWindow(), nullptr) << "no window before a socket is registered";

    registerSocketOf(a);
    // QPointer becomes null when the window is destroyed, which shows whether closing the last
    // socket really destroyed it.
    QPointer<platform::MessageWindow> window = messageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("SOCKET_WINDOW"));
    registerSocketOf(b);
    EXPECT_EQ(messageWindow(), window);

    a.CloseSck();
    EXPECT_EQ(messageWindow(), window);
    b.CloseSck();
    EXPECT_EQ(messageWindow(), nullptr);
    EXPECT_TRUE(window.isNull()) << "the window is destroyed with the last registration";

    registerSocketOf(a);
    EXPECT_NE(messageWindow(), nullptr);
    a.CloseSck();
}

// Slots are counted from 1. Closing a clears slot 1 to handle -1 and a null object, and d then
// takes slot 1 while count stays 3.
TEST_F(SocketRegistryTest, FreedRouteSlotIsReusedBeforeTheTableGrows) {
    AsyncSocket a, b, c, d;
    for (AsyncSocket* socket : {&a, &b, &c})
        registerSocketOf(*socket);
    ASSERT_EQ(SocketRoute().count, 3);
    EXPECT_EQ(SocketRoute().handleAt(2), b.SocketHandle());

    a.CloseSck();
    EXPECT_EQ(SocketRoute().handleAt(1), -1);
    EXPECT_EQ(SocketRoute().objectAt(1), nullptr);

    registerSocketOf(d);
    EXPECT_EQ(SocketRoute().count, 3);
    EXPECT_EQ(SocketRoute().handleAt(1), d.SocketHandle());
    EXPECT_EQ(SocketRoute().objectAt(1), &d);
}

TEST_F(SocketRegistryTest, MessageWithoutARouteReachesTheWindowAndNoObject) {
    using platform::packParam;
    using platform::sockets::noticeRead;
    EventLog log;
    AsyncSocket owner;
    log.attach(owner);
    registerSocketOf(owner);
    AsyncSocket closed;
    registerSocketOf(closed);
    const auto closedHandle = static_cast<std::uintptr_t>(closed.SocketHandle());
    closed.CloseSck();

    platform::MessageWindow* window = messageWindow();
    const int ownBefore = window->ownProcedureMessageCount();
    // packParam combines a read notice with error 10054, as a notice for a handle would carry
    // them.
    const std::intptr_t failure = packParam(noticeRead, 10054);
    // The four posts are an unknown handle, a closed handle, a lookup ID with no route and an
    // unknown message number. Each one is counted by the window's own procedure and none reaches
    // an object.
    window->postMessage(modSocketRegistry::socketNoticeMessage, 999999, failure);
    window->postMessage(modSocketRegistry::socketNoticeMessage, closedHandle, failure);
    window->postMessage(modSocketRegistry::hostLookupMessage, 4242, packParam(0, 11001));
    window->postMessage(1234, static_cast<std::uintptr_t>(owner.SocketHandle()), failure);
    loopback::settle(50);
    EXPECT_EQ(window->ownProcedureMessageCount(), ownBefore + 4);
    EXPECT_TRUE(log.entries.empty());

    // The same notice for the owner's handle reaches the owner.
    window->postMessage(modSocketRegistry::socketNoticeMessage,
                        static_cast<std::uintptr_t>(owner.SocketHandle()), failure);
    // A routed notice raises Error 10054 on its owner with the source PostSocket, and the window's
    // own count stays unchanged.
    ASSERT_TRUE(loopback::waitUntil([&] { return log.has("Error 10054"); }));
    EXPECT_EQ(log.lastErrorSource, QStringLiteral("AsyncSocket.PostSocket"));
    EXPECT_EQ(window->ownProcedureMessageCount(), ownBefore + 4);
}

TEST(WinsockErrorText, KnownNumbersHaveTheirTextsAndOthersAreUnknown) {
    using modSocketRegistry::WinsockErrorText;
    EXPECT_EQ(WinsockErrorText(10061), QStringLiteral("Connection refused."));
    EXPECT_EQ(WinsockErrorText(10035), QStringLiteral("Resource temporarily unavailable."));
    EXPECT_EQ(WinsockErrorText(11004),
              QStringLiteral("Valid name, no data record of requested type."));
    // Numbers missing from the table, 0 among them, all give "Unknown error.".
    EXPECT_EQ(WinsockErrorText(10059), QStringLiteral("Unknown error."));
    EXPECT_EQ(WinsockErrorText(0), QStringLiteral("Unknown error."));
}

} // namespace
