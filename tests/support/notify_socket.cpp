/*
 * Receives service-manager notifications on a Unix datagram socket and keeps them as timestamped
 * messages. receiveOne does a single poll and recv, and receiveFor, takeWaiting and waitFor append
 * what it gets to `messages`. statuses and dump then read that list. Timestamps count from
 * construction through `clock`.
 */
#include "support/notify_socket.h"

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NotifySocket::NotifySocket(const QString& path) {
    clock.start();
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The address is zeroed first, so a path shorter than sun_path stays zero-terminated; a longer
    // path or a failed socket leaves `bound` false.
    if (fd < 0 || name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

NotifySocket::~NotifySocket() {
    if (fd >= 0)
        ::close(fd);
}

std::optional<QByteArray> NotifySocket::receiveOne(int waitMs) {
    pollfd watched{fd, POLLIN, 0};
    // A timeout and a poll error both give nothing.
    if (::poll(&watched, 1, waitMs) <= 0)
        return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return std::nullopt;
    // A datagram longer than 4096 bytes is cut to the buffer's size by recv.
    return QByteArray(buffer, n);
}

void NotifySocket::receiveFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Events run before each poll of up to 50 ms, so the loop can run past `ms` by about one
        // poll.
        QCoreApplication::processEvents();
        if (auto text = receiveOne(50))
            messages.push_back({clock.elapsed(), *text});
    }
}

std::vector<NotifySocket::Message> NotifySocket::takeWaiting() {
    std::vector<Message> waiting;
    while (auto text = receiveOne(0))
        waiting.push_back({clock.elapsed(), *text});
    messages.insert(messages.end(), waiting.begin(), waiting.end());
    return waiting;
}

std::optional<std::size_t> NotifySocket::waitFor(const QByteArray& assignment, int ms,
                                                 std::size_t from) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (std::size_t i = from; i < messages.size(); ++i) {
            // Messages already held are searched first, from `from` on, so a caller can look only
            // past an index found earlier.
            if (holds(messages[i].text, assignment))
                return i;
        }
        if (timer.elapsed() > ms)
            return std::nullopt;
        receiveFor(100);
    }
}

QStringList NotifySocket::statuses() const {
    QStringList found;
    for (const Message& message : messages) {
        for (const QByteArray& line : message.text.split('\n')) {
            if (line.startsWith("STATUS="))
                found << QString::fromUtf8(line.mid(7));
        }
    }
    return found;
}

std::string NotifySocket::dump() const {
    std::string all;
    for (const Message& message : messages)
        all += std::to_string(message.atMs) + " ms: " + message.text.toStdString() + "\n";
    return all;
}

bool holds(const QByteArray& message, const QByteArray& assignment) {
    // The assignment must be a whole line: "READY=1" does not match a line "READY=10".
    return message.split('\n').contains(assignment);
}
