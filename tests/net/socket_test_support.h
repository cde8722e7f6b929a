#pragma once
// Shared by the socket tests: an event log that every handler of a socket
// object writes to, and a fixture that records message boxes and checks that
// each test leaves no socket object, route or window behind.

#include "net/async_socket.h"
#include "net/socket_error.h"
#include "platform/message_box.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct EventLog {
    std::vector<std::string> entries;
    int lastErrorNumber = 0;
    QString lastErrorDescription;
    QString lastErrorSource;
    // What the Error handler sets CancelDisplay to; true leaves it as it was given.
    bool cancelDisplay = true;

    void attach(AsyncSocket& socket);
    bool has(const std::string& entry) const;
    int count(const std::string& entry) const;
};

class SocketTest : public ::testing::Test {
  protected:
    void TearDown() override;

    QStringList messageBoxes;
    const platform::TestSeam recorder =
        platform::messageBoxRecorderForTest([this](const QString& text) { messageBoxes << text; });
};

// Runs `call` and returns the number, description and source it raised.
struct Raised {
    int number = 0;
    QString description;
    QString source;
};
template <typename Call> Raised raisedBy(Call call) {
    try {
        call();
    } catch (const SocketError& error) {
        return {error.Number, error.Description, error.Source};
    }
    return {};
}
