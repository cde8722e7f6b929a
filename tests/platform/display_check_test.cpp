// The display check made before the toolkit starts: a display that answers lets the
// program start, one that is gone or misnamed gives one line that says which and
// why, a platform it cannot judge is left to the toolkit, and a display that never
// answers costs no more than the bound.

#include "platform/window_system.h"
#include "support/x_display_stand_in.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::DisplayEnvironment;
using platform::missingDisplayAdvice;

// A Wayland compositor's socket in `folder`, listening.
class WaylandStandIn {
  public:
    explicit WaylandStandIn(const QString& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toUtf8();
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        listening = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 4) == 0;
    }
    ~WaylandStandIn() { ::close(fd); }
    const int fd;
    bool listening = false;
};

TEST(DisplayCheck, StartsWhenOneDisplayAnswersAndSaysWhyWhenNoneDoes) {
    const XDisplayStandIn answers(XDisplayStandIn::Answers::yes);
    const XDisplayStandIn gone(XDisplayStandIn::Answers::no);
    ASSERT_TRUE(answers.ready() && gone.ready());
    QTemporaryDir runtime;
    const WaylandStandIn compositor(runtime.filePath(QStringLiteral("wayland-7")));
    ASSERT_TRUE(compositor.listening);
    const QString up = QString::number(answers.number());
    const QString down = QString::number(gone.number());
    const QString missingWayland = runtime.filePath(QStringLiteral("wayland-9"));

    struct Case {
        DisplayEnvironment environment;
        QString says; // empty: the program starts
    };
    const Case cases[] = {
        {{.display = u':' + up}, {}},
        {{.display = u':' + up + QStringLiteral(".0")}, {}},
        {{.display = QStringLiteral("unix:") + up}, {}},
        {{.display = QStringLiteral("127.0.0.1:") + up}, {}},
        {{.display = QStringLiteral("tcp/127.0.0.1:") + up}, {}},
        {{.display = QStringLiteral("tcp/:") + up}, {}},
        {{.display = QStringLiteral("[127.0.0.1]:") + up + QStringLiteral(".1")}, {}},
        {{.display = u':' + down},
         QStringLiteral("no X server answers at DISPLAY=:%1 (/tmp/.X11-unix/X%1: ").arg(down)},
        {{.display = QStringLiteral("127.0.0.1:") + down},
         QStringLiteral("(127.0.0.1 port %1: Connection refused)").arg(6000 + gone.number())},
        {{.display = QStringLiteral("screen")},
         QStringLiteral("DISPLAY=screen is not a display name")},
        {{.display = QStringLiteral(":-1")}, QStringLiteral("DISPLAY=:-1 is not a display name")},
        {{.display = QStringLiteral(":70000")}, QStringLiteral("is not a display name")},
        {{.display = QStringLiteral("name.invalid:0")},
         QStringLiteral("cannot look up name.invalid")},
        // Names this check cannot judge are the toolkit's to try.
        {{.display = QStringLiteral("node::0")}, {}},
        {{.platform = QStringLiteral("offscreen"), .display = u':' + down}, {}},
        {{.platform = QStringLiteral("vnc:size=800x600")}, {}},
        // X named without a display.
        {{.platform = QStringLiteral("xcb")}, QStringLiteral("DISPLAY is not set")},
        // Wayland: the compositor's socket in the runtime folder, or a path.
        {{.display = u':' + down,
          .waylandDisplay = QStringLiteral("wayland-7"),
          .runtimeFolder = runtime.path()},
         {}},
        {{.platform = QStringLiteral("wayland;xcb"),
          .display = u':' + up,
          .waylandDisplay = missingWayland},
         {}},
        {{.display = u':' + down, .waylandDisplay = missingWayland},
         QStringLiteral("no Wayland compositor answers at %1 (No such file or directory); no X "
                        "server answers at DISPLAY=:%2")
             .arg(missingWayland, down)},
        {{.platform = QStringLiteral("wayland"), .waylandDisplay = QStringLiteral("wayland-7")},
         QStringLiteral("XDG_RUNTIME_DIR is not set")},
        // Nothing named at all.
        {{}, QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are not set)")},
    };
    for (const Case& c : cases) {
        const QString line = missingDisplayAdvice(c.environment, std::chrono::seconds(2));
        SCOPED_TRACE(line.toStdString());
        SCOPED_TRACE(c.environment.platform.toStdString() + " / " +
                     c.environment.display.toStdString() + " / " +
                     c.environment.waylandDisplay.toStdString());
        if (c.says.isEmpty()) {
            EXPECT_TRUE(line.isEmpty());
            continue;
        }
        EXPECT_TRUE(line.contains(c.says));
        EXPECT_TRUE(line.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen")));
        EXPECT_FALSE(line.contains(u'\n'));
    }
}

// A server that takes no more connections (its queue full, as a stopped X server's
// soon is) never answers: the check gives up at its bound.
TEST(DisplayCheck, ADisplayThatNeverAnswersCostsNoMoreThanTheBound) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(server, 0), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) { // fills the queue; later ones are not answered
        waiting.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(waiting.back(), reinterpret_cast<const sockaddr*>(&address), size);
    }
    const int number = ntohs(address.sin_port) - 6000;
    if (number < 0)
        GTEST_SKIP() << "the system gave a port below 6000";

    const QString line = missingDisplayAdvice(
        {.display = QStringLiteral("127.0.0.1:%1").arg(number)}, std::chrono::milliseconds(300));
    EXPECT_TRUE(line.contains(QStringLiteral("Connection timed out"))) << line.toStdString();
    for (const int fd : waiting)
        ::close(fd);
    ::close(server);
}

} // namespace
