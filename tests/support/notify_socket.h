#pragma once
// The service manager's end of the notification protocol, for tests: a datagram
// socket bound to a path, which a program finds in $NOTIFY_SOCKET.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class NotifySocket {
  public:
    struct Message {
        qint64 atMs; // since the socket was made
        QByteArray text;
    };

    explicit NotifySocket(const QString& path);
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool ready() const { return bound; }

    // Receives for `ms`, letting the test's own events run (the simulators' output).
    void receiveFor(int ms);
    // Gives the messages waiting now, without waiting for more.
    std::vector<Message> takeWaiting();
    // Receives until a message holds `assignment` (or `ms` passed); gives its index.
    std::optional<std::size_t> waitFor(const QByteArray& assignment, int ms, std::size_t from = 0);
    // The status lines sent, in order.
    QStringList statuses() const;
    // Every message, for a failure message.
    std::string dump() const;

    std::vector<Message> messages;

  private:
    std::optional<QByteArray> receiveOne(int waitMs);

    int fd = -1;
    bool bound = false;
    QElapsedTimer clock;
};

// Whether `message` holds the line `assignment` ("READY=1").
bool holds(const QByteArray& message, const QByteArray& assignment);
