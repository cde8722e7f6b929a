// Whether the display the toolkit will open answers, asked before the toolkit
// starts: the toolkit aborts when it cannot open any display, without a word the
// installer could act on. Each display the toolkit may try is probed by connecting
// to its socket the way the window system's client library does; the program
// starts as soon as one of them answers. A display this file cannot judge (a
// platform other than X or Wayland, an odd display name) is left to the toolkit.

#include "platform/window_system.h"

#include <QGuiApplication>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
bool seenByAnyone = true;

using Clock = std::chrono::steady_clock;

constexpr int kFirstXPort = 6000;
const QString kLocalXSockets = QStringLiteral("/tmp/.X11-unix/X");

// Empty when the display answered; otherwise why not, in a few words.
using Verdict = std::optional<QString>;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Connects a stream socket and closes it again: 0 when a server took the
// connection, else the error. A server too busy to take it at once (a full
// backlog) still answers.
int tryConnect(int family, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    int error = ::connect(fd, address, length) == 0 ? 0 : errno;
    if (error == EAGAIN)
        error = 0;
    if (error == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        do
            ready = ::poll(&waiting, 1, millisecondsLeft(deadline));
        while (ready < 0 && errno == EINTR);
        socklen_t size = sizeof error;
        if (ready != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = ETIMEDOUT;
    }
    ::close(fd);
    return error;
}

enum class UnixName { path, abstract };

int tryUnixSocket(const QByteArray& path, UnixName kind, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t skip = kind == UnixName::abstract ? 1 : 0; // an abstract name starts with NUL
    if (skip + static_cast<std::size_t>(path.size()) + 1 > sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path + skip, path.constData(), static_cast<std::size_t>(path.size()));
    // The name's bytes and one more: the ending NUL of a path, the leading one of an
    // abstract name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                               static_cast<std::size_t>(path.size()) + 1);
    return tryConnect(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

struct LookupAnswer {
    int status = 0;
    std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
};

LookupAnswer lookUp(const QByteArray& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    LookupAnswer answer;
    answer.status =
        ::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
        answer.addresses.emplace_back(address, entry->ai_addrlen);
    }
    if (found)
        ::freeaddrinfo(found);
    return answer;
}

// Connects to `host`:`port`, giving up at `deadline`. The name is looked up on a
// thread of its own, left behind when it takes too long: the resolver may wait
// far longer than a start should.
Verdict tryTcp(const QString& host, int port, Clock::time_point deadline) {
    auto promise = std::make_shared<std::promise<LookupAnswer>>();
    std::future<LookupAnswer> pending = promise->get_future();
    std::thread([promise, name = host.toUtf8(), port] {
        promise->set_value(lookUp(name, port));
    }).detach();
    if (pending.wait_until(deadline) != std::future_status::ready)
        return QStringLiteral("cannot look up %1 in time").arg(host);
    const LookupAnswer answer = pending.get();
    if (answer.status != 0)
        return QStringLiteral("cannot look up %1: %2")
            .arg(host, QString::fromLocal8Bit(::gai_strerror(answer.status)));
    int error = EHOSTUNREACH;
    for (const auto& [address, length] : answer.addresses) {
        error = tryConnect(address.ss_family, reinterpret_cast<const sockaddr*>(&address), length,
                           deadline);
        if (error == 0)
            return std::nullopt;
    }
    return QStringLiteral("%1 port %2: %3").arg(host).arg(port).arg(errorText(error));
}

// An X display name: [protocol/][host]:number[.screen].
struct XDisplayName {
    QString protocol;
    QString host;
    int number = 0;
};

enum class XNameKind { valid, invalid, notJudged };

XNameKind parseXDisplay(const QString& text, XDisplayName& name) {
    // A path before the number, or a DECnet name ("host::0"), is left to the toolkit.
    if (text.startsWith(u'/'))
        return XNameKind::notJudged;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return XNameKind::invalid;
    QString where = text.left(colon);
    if (where.endsWith(u':'))
        return XNameKind::notJudged;
    if (const qsizetype slash = where.indexOf(u'/'); slash >= 0) {
        name.protocol = where.left(slash);
        where = where.mid(slash + 1);
    }
    if (where.startsWith(u'[') && where.endsWith(u']'))
        where = where.mid(1, where.size() - 2);
    name.host = where;
    const QString number = text.mid(colon + 1).section(u'.', 0, 0);
    bool isNumber = false;
    name.number = number.toInt(&isNumber);
    const bool digitsOnly =
        !number.isEmpty() && !number.startsWith(u'+') && !number.startsWith(u'-');
    if (!isNumber || !digitsOnly || name.number > 65535 - kFirstXPort)
        return XNameKind::invalid;
    const bool knownProtocol = name.protocol.isEmpty() || name.protocol == u"unix" ||
                               name.protocol == u"tcp" || name.protocol == u"inet" ||
                               name.protocol == u"inet6";
    return knownProtocol ? XNameKind::valid : XNameKind::notJudged;
}

// A local display answers on the abstract socket or the socket file of its
// number, and, when no protocol is named, on TCP at localhost as a last resort.
Verdict tryLocalX(const XDisplayName& name, Clock::time_point deadline) {
    const QByteArray path = (kLocalXSockets + QString::number(name.number)).toUtf8();
    if (tryUnixSocket(path, UnixName::abstract, deadline) == 0)
        return std::nullopt;
    const int error = tryUnixSocket(path, UnixName::path, deadline);
    if (error == 0)
        return std::nullopt;
    if (name.protocol.isEmpty() && name.host.isEmpty() &&
        !tryTcp(QStringLiteral("localhost"), kFirstXPort + name.number, deadline))
        return std::nullopt;
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(path), errorText(error));
}

Verdict tryX(const QString& display, Clock::time_point deadline) {
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    XDisplayName name;
    switch (parseXDisplay(display, name)) {
    case XNameKind::notJudged:
        return std::nullopt;
    case XNameKind::invalid:
        return QStringLiteral("DISPLAY=%1 is not a display name").arg(display);
    case XNameKind::valid:
        break;
    }
    const bool local = name.protocol == u"unix" ||
                       (name.protocol.isEmpty() && (name.host.isEmpty() || name.host == u"unix"));
    const QString host = name.host.isEmpty() ? QStringLiteral("localhost") : name.host;
    const Verdict why =
        local ? tryLocalX(name, deadline) : tryTcp(host, kFirstXPort + name.number, deadline);
    if (!why)
        return std::nullopt;
    return QStringLiteral("no X server answers at DISPLAY=%1 (%2)").arg(display, *why);
}

Verdict tryWayland(const DisplayEnvironment& environment, Clock::time_point deadline) {
    const QString name = environment.waylandDisplay.isEmpty() ? QStringLiteral("wayland-0")
                                                              : environment.waylandDisplay;
    if (!name.startsWith(u'/') && environment.runtimeFolder.isEmpty())
        return QStringLiteral("no Wayland compositor: XDG_RUNTIME_DIR is not set");
    const QString path = name.startsWith(u'/') ? name : environment.runtimeFolder + u'/' + name;
    const int error = tryUnixSocket(path.toUtf8(), UnixName::path, deadline);
    if (error == 0)
        return std::nullopt;
    return QStringLiteral("no Wayland compositor answers at %1 (%2)").arg(path, errorText(error));
}

enum class Candidate { x, wayland, notJudged };

// The displays the toolkit may try, in its order. QT_QPA_PLATFORM names them (a
// list separated by ';', each with optional ":arguments"); without it the toolkit
// opens X, or first Wayland in a Wayland session. Wayland is taken whenever it is
// named at all, so that a display the toolkit could use is never refused.
QList<Candidate> candidates(const DisplayEnvironment& environment) {
    QList<Candidate> found;
    if (!environment.platform.isEmpty()) {
        for (const QString& entry : environment.platform.split(u';', Qt::SkipEmptyParts)) {
            const QString plugin = entry.section(u':', 0, 0).trimmed();
            found << (plugin == u"xcb"                               ? Candidate::x
                      : plugin.startsWith(QStringLiteral("wayland")) ? Candidate::wayland
                                                                     : Candidate::notJudged);
        }
        return found;
    }
    if (!environment.waylandDisplay.isEmpty() || environment.sessionType == u"wayland")
        found << Candidate::wayland;
    found << Candidate::x;
    return found;
}

} // namespace

DisplayEnvironment DisplayEnvironment::ofThisProcess() {
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"),
            qEnvironmentVariable("XDG_SESSION_TYPE")};
}

QString missingDisplayAdvice(const DisplayEnvironment& environment,
                             std::chrono::milliseconds bound) {
    if (environment.platform.isEmpty() && environment.display.isEmpty() &&
        environment.waylandDisplay.isEmpty())
        return QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are not set); to run "
                              "without a screen, start it with QT_QPA_PLATFORM=offscreen");
    const Clock::time_point deadline = Clock::now() + bound;
    QStringList reasons;
    for (const Candidate candidate : candidates(environment)) {
        const Verdict why = candidate == Candidate::x         ? tryX(environment.display, deadline)
                            : candidate == Candidate::wayland ? tryWayland(environment, deadline)
                                                              : std::nullopt;
        if (!why)
            return {};
        reasons << *why;
    }
    return QStringLiteral("cannot reach a display: %1; start it where its display runs, or with "
                          "QT_QPA_PLATFORM=offscreen to run without a screen")
        .arg(reasons.join(QStringLiteral("; ")));
}

QString missingDisplayAdvice() {
    return missingDisplayAdvice(DisplayEnvironment::ofThisProcess());
}

bool windowsCanBeSeenOn(const QString& platformName) {
    if (qEnvironmentVariable("ROOMBRIDGE_WINDOWS_SEEN") == QLatin1String("1"))
        return true;
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

bool windowsCanBeSeen() {
    return windowsCanBeSeenOn(QGuiApplication::platformName());
}

bool windowsSeen() {
    return seenByAnyone;
}

void setWindowsSeen(bool seen) {
    seenByAnyone = seen;
}

TestSeam windowsSeenForTest(bool seen) {
    return replaceForTest(seenByAnyone, seen);
}

} // namespace platform
