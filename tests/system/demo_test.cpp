// The demonstration (scripts/demo.sh) as a newcomer runs it, without a display: it
// says it runs offscreen, the controllers receive scene commands for the demo
// rooms, a room changes state by itself and its state's scene reaches the line,
// and Ctrl-C leaves nothing running.

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "rooms/room_address.h"
#include "support/program_folder_fixture.h"
#include "support/tool_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const QString kCashierAddress = QStringLiteral("127.0.8.1");
constexpr int kStartMs = 30000;
// A room change reaches the line within a query interval, a turn of the rotation
// over the six states and the longest state delay; twice that as slack.
constexpr int kChangeToLineMs = 2 * (2 + 6 + 5) * 1000;

struct DemoSettings {
    std::map<QString, int> controllerOfRoom;
    std::map<int, int> sceneOfState;
};

// The demo's parameter file, read with the program's own reader.
DemoSettings readDemoSettings(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    M_参数保存::decodeParameters(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           static_cast<std::size_t>(bytes.size())));
    DemoSettings settings;
    const auto& rooms = M_房间::roomValues();
    for (int room = 1; room <= rooms.RoomCount; ++room)
        settings.controllerOfRoom[rooms.RoomName[room]] =
            MZ_alluse::Fun_IP末段(rooms.RoomAddress[room]);
    for (int state = 1; state <= M_项目使用::kStateCount; ++state)
        settings.sceneOfState[state] = M_项目使用::projectValues().StateScene[state];
    return settings;
}

// The first line printed after the first `from` lines that `wanted` accepts.
std::optional<std::pair<qsizetype, QString>>
waitForLineAfter(ToolProcess& demo, qsizetype from,
                 const std::function<bool(const QString&)>& wanted, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QStringList lines = demo.lines();
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (wanted(lines[i]))
                return std::pair(i, lines[i]);
        }
        if (timer.elapsed() > timeoutMs || !demo.running())
            return std::nullopt;
        demo.waitForOutput(200, ToolProcess::Waiting::blocked);
    }
}

std::set<int> controllersIn(const QString& sceneLine) {
    static const QRegularExpression list(QStringLiteral("controllers=([0-9,]*)"));
    std::set<int> controllers;
    for (const QString& number : list.match(sceneLine).captured(1).split(u',', Qt::SkipEmptyParts))
        controllers.insert(number.toInt());
    return controllers;
}

// Processes whose command line names the folder (the program, the simulators,
// the terminal's followers of their logs).
QStringList processesNaming(const QString& folder) {
    QStringList found;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
        if (text.contains(folder))
            found << pid + u' ' + text;
    }
    return found;
}

TEST(Demo, RoomsChangeByThemselvesTheirScenesReachTheLineAndCtrlCEndsEverything) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        qunsetenv(name);
    ToolProcess demo(QStringLiteral("bash"),
                     {QStringLiteral(ROOMBRIDGE_SOURCE_DIR "/scripts/demo.sh"),
                      qEnvironmentVariable("ROOMBRIDGE_BUILD_DIR"), folder.path(),
                      kCashierAddress});
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(waitForLineAfter(
        demo, 0, [](const QString& l) { return l.contains(QStringLiteral("runs offscreen")); },
        kStartMs));
    const DemoSettings settings = readDemoSettings(folder.filePath(QStringLiteral("Save.KP42")));
    ASSERT_EQ(settings.controllerOfRoom.size(), 12u);
    std::set<int> demoControllers;
    for (const auto& [room, controller] : settings.controllerOfRoom)
        demoControllers.insert(controller);

    // Scene commands for the demo rooms, as soon as the first room states arrived.
    const auto isScene = [](const QString& l) {
        return l.contains(QStringLiteral("controllers received: scene "));
    };
    const auto first = waitForLineAfter(demo, 0, isScene, kStartMs);
    ASSERT_TRUE(first) << demo.lines().join(u'\n').toStdString();
    const std::set<int> firstControllers = controllersIn(first->second);
    EXPECT_FALSE(firstControllers.empty());
    for (int controller : firstControllers)
        EXPECT_TRUE(demoControllers.contains(controller)) << first->second.toStdString();
    QFile controllerLog(folder.filePath(QStringLiteral("controller-sim.log")));
    ASSERT_TRUE(controllerLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(controllerLog.readAll())
            .contains(QRegularExpression(QStringLiteral("rx AA 55 78 7A \\S\\S \\S\\S 20 "))));

    // A room moves to a commanded state by itself; that state's scene then names its
    // controller.
    static const QRegularExpression change(
        QStringLiteral("cashier server: room (.+) state -?[0-9]+ -> ([0-9]+)$"));
    const auto moved = waitForLineAfter(
        demo, 0,
        [](const QString& l) {
            const int state = change.match(l).captured(2).toInt();
            return state >= 1 && state <= 10;
        },
        kStartMs);
    ASSERT_TRUE(moved) << demo.lines().join(u'\n').toStdString();
    const auto match = change.match(moved->second);
    const int controller = settings.controllerOfRoom.at(match.captured(1));
    const int scene = settings.sceneOfState.at(match.captured(2).toInt());
    const auto commanded = waitForLineAfter(
        demo, moved->first,
        [&](const QString& l) {
            return isScene(l) && l.contains(QStringLiteral(" scene=%1 ").arg(scene)) &&
                   controllersIn(l).contains(controller);
        },
        kChangeToLineMs);
    EXPECT_TRUE(commanded) << moved->second.toStdString() << "\n"
                           << demo.lines().join(u'\n').toStdString();

    // Ctrl-C: the script and everything it started end.
    ::kill(static_cast<pid_t>(demo.processId()), SIGINT);
    QElapsedTimer timer;
    timer.start();
    while (demo.running() && timer.elapsed() < 15000)
        demo.waitForOutput(200, ToolProcess::Waiting::blocked);
    EXPECT_FALSE(demo.running());
    EXPECT_EQ(demo.stop(), 130);
    EXPECT_FALSE(QFileInfo(folder.filePath(QStringLiteral("COM1"))).isSymLink());
    EXPECT_FALSE(folder.instanceLockHeld());
    QStringList left = processesNaming(folder.path());
    for (timer.start(); !left.isEmpty() && timer.elapsed() < 3000;
         left = processesNaming(folder.path()))
        QThread::msleep(100);
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
}

} // namespace
