/*
 * EventLog::attach replaces every handler of a socket with one that appends a text entry, such as
 * "DataArrival 8" or "Error 10061". has and count search those entries. SocketTest::TearDown
 * checks after each test that no socket object, started library or message window remains. The log
 * must outlive the socket, because each handler captures it.
 */
#include "net/socket_test_support.h"

#include "net/socket_registry.h"
#include "platform/message_box.h"
#include "support/loopback_peer.h"

#include <algorithm>

void EventLog::attach(AsyncSocket& socket) {
    socket.events.CloseSck = [this] { entries.push_back("CloseSck"); };
    socket.events.Connect = [this] { entries.push_back("Connect"); };
    socket.events.ConnectionRequest = [this](std::int32_t) {
        entries.push_back("ConnectionRequest");
    };
    socket.events.DataArrival = [this](std::int32_t total) {
        entries.push_back("DataArrival " + std::to_string(total));
    };
    // The handler checks that the fixed error fields are empty or zero and that CancelDisplay
    // arrives true. It then writes the log's cancelDisplay back, so a test can choose whether the
    // box appears.
    socket.events.Error = [this](int number, QString& description, std::int32_t sCode,
                                 const QString& source, const QString& helpFile,
                                 std::int32_t helpContext, bool& cancel) {
        EXPECT_EQ(sCode, 0);
        EXPECT_TRUE(helpFile.isEmpty());
        EXPECT_EQ(helpContext, 0);
        EXPECT_TRUE(cancel) << "CancelDisplay starts true";
        entries.push_back("Error " + std::to_string(number));
        lastErrorNumber = number;
        lastErrorDescription = description;
        lastErrorSource = source;
        cancel = cancelDisplay;
    };
    socket.events.SendComplete = [this] { entries.push_back("SendComplete"); };
    socket.events.SendProgress = [this](std::int32_t sent, std::int32_t remaining) {
        // A partial entry carries no numbers, so tests can match it whatever the byte counts were.
        entries.push_back(remaining == 0 ? "SendProgress done " + std::to_string(sent)
                                         : std::string("SendProgress partial"));
    };
}

bool EventLog::has(const std::string& entry) const {
    return count(entry) > 0;
}

int EventLog::count(const std::string& entry) const {
    return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
}

void SocketTest::TearDown() {
    // A message window or watcher that goes away later than its last socket is gone
    // once events have run.
    loopback::settle(20);
    EXPECT_EQ(modSocketRegistry::objectCount(), 0);
    EXPECT_FALSE(modSocketRegistry::isStarted());
    EXPECT_EQ(modSocketRegistry::messageWindow(), nullptr);
}
