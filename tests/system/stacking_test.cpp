// The real program on a real X server (Xvfb) with a window manager, driven with
// real pointer and key events: the settings window stays above the main window
// when the operator clicks on the room grid, and a click on a list opens it and
// leaves it open (which the offscreen platform cannot show); Esc, the keyboard
// focus (also as a "Connection closed" box comes up) and the window manager's
// actions likewise. Skipped when the X tools are not
// installed (scripts/setup.sh installs them).

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "params/stored_values.h"
#include "support/cashier_sim_process.h"
#include "support/program_folder_fixture.h"
#include "support/shared_values_guard.h"
#include "support/test_child.h"
#include "x_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Places on the main window, in pixels at 96 DPI (its width then is 993 px).
constexpr int kMainWidth = 993;
const QPoint kStateLabel(12, 16);    // "房态"
const QPoint kPasswordBox(144, 615); // the password box in the room frame
const QPoint kRoomNameBox(344, 615); // "房间名称", shown once unlocked
const QPoint kFirstRoomButton(60, 67);
const QPoint kTcpIpLamp(856, 12); // "TCP/IP连接"
// The text of the room-count list in the settings window.
const QPoint kRoomCountList(220, 37);

// A background process that is stopped when the test ends.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Child() { stopTestChild(*process); }
};

// Each test on a session of its own, through the helpers of x_session.h.
class XServer : public ::testing::Test {
  protected:
    std::unique_ptr<XSession> session;
    QString display;

    void SetUp() override {
        const QStringList missing = XSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "no X server test: " << missing.join(u' ').toStdString()
                         << " not installed (scripts/setup.sh installs them)";
        session = std::make_unique<XSession>();
        ASSERT_TRUE(session->unavailable().isEmpty()) << session->unavailable().toStdString();
        display = session->display();
    }

    std::optional<QString> run(const QString& tool, const QStringList& arguments) const {
        return session->run(tool, arguments);
    }
    static bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
        return XSession::waitFor(condition, ms);
    }
    QList<qulonglong> shownWindows() const { return session->shownWindows(); }
    bool clickIn(qulonglong window, QPoint at, int times = 1) const {
        return session->clickIn(window, at, times);
    }
    bool typeKeys(const QString& keys) const { return session->type(keys); }

    // Waits for the program's main window, alone on the screen, and checks that it
    // has the width the places clicked assume.
    void waitForMainWindow(qulonglong& mainWindow) const {
        QList<qulonglong> windows;
        ASSERT_TRUE(waitFor([&] { return (windows = shownWindows()).size() == 1; }))
            << "the main window did not appear";
        mainWindow = windows.first();
        ASSERT_EQ(widthOf(mainWindow), kMainWidth) << "the places clicked assume 96 DPI";
    }

    // The managed windows from bottom to top, as the window manager stacks them.
    QList<qulonglong> stackingOrder() const {
        QList<qulonglong> order;
        const QString line =
            run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                .value_or(QString());
        const qsizetype hash = line.indexOf(u'#');
        if (hash < 0)
            return order;
        for (const QString& id : line.mid(hash + 1).split(u',', Qt::SkipEmptyParts))
            order << id.trimmed().toULongLong(nullptr, 16);
        return order;
    }

    bool pressKey(const QString& key) const {
        return run(QStringLiteral("xdotool"), {QStringLiteral("key"), key}).has_value();
    }

    // The window that has the keyboard, as the window manager says.
    qulonglong activeWindow() const {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
            .value_or(QString())
            .trimmed()
            .toULongLong();
    }

    int widthOf(qulonglong window) const {
        const QString geometry = run(QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowgeometry"), QString::number(window)})
                                     .value_or(QString());
        const qsizetype at = geometry.indexOf(QStringLiteral("Geometry: "));
        return at < 0 ? 0 : geometry.mid(at + 10).section(u'x', 0, 0).toInt();
    }
};

TEST_F(XServer, TheSettingsWindowStaysAboveTheMainWindowWhenTheGridIsClicked) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const Child program{folder.start(display)};
    ASSERT_EQ(program.process->state(), QProcess::Running);
    qulonglong mainWindow = 0;
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow(mainWindow));
    QList<qulonglong> windows;

    // Eleven presses on "房态" show the password box; the default password opens
    // the settings window.
    ASSERT_TRUE(clickIn(mainWindow, kStateLabel, 11));
    ASSERT_TRUE(clickIn(mainWindow, kPasswordBox));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                QStringLiteral("60"), QStringLiteral("3629")}));
    ASSERT_TRUE(waitFor([&] { return (windows = shownWindows()).size() == 2; }))
        << "the settings window did not open";
    const qulonglong settingsWindow =
        windows.first() == mainWindow ? windows.last() : windows.first();

    ASSERT_TRUE(clickIn(mainWindow, kFirstRoomButton));
    QThread::msleep(500);
    const QList<qulonglong> order = stackingOrder();
    ASSERT_TRUE(order.contains(mainWindow) && order.contains(settingsWindow))
        << "both windows are managed";
    EXPECT_GT(order.indexOf(settingsWindow), order.indexOf(mainWindow))
        << "the settings window went behind the main window";
    EXPECT_TRUE(shownWindows().contains(settingsWindow));

    // A click on a list's text opens the list (a window of its own) and leaves it
    // open.
    ASSERT_TRUE(clickIn(settingsWindow, kRoomCountList));
    QThread::msleep(500);
    EXPECT_EQ(shownWindows().size(), 3) << "the list is not open after the click";
}

// Keys as a desktop operator uses them, on a real window manager: the password
// box takes the keyboard as it appears (typed without a click), Esc closes the
// settings window and hides the "TCP/IP" window without ending the program, and
// the fixed-size main window offers no maximise.
TEST_F(XServer, EscClosesTheSettingsAndHidesTheHttpWindowAndThePasswordIsTypedAtOnce) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const Child program{folder.start(display)};
    qulonglong mainWindow = 0;
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow(mainWindow));
    const QString allowed =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(mainWindow),
                                      QStringLiteral("_NET_WM_ALLOWED_ACTIONS")})
            .value_or(QString());
    EXPECT_TRUE(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << allowed.toStdString();
    EXPECT_FALSE(allowed.contains(QStringLiteral("MAXIMIZE"))) << allowed.toStdString();

    ASSERT_TRUE(clickIn(mainWindow, kStateLabel, 11));
    ASSERT_TRUE(typeKeys(QStringLiteral("3629")));
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 2; }))
        << "the password typed without a click did not open the settings";
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return shownWindows().size() == 1; }))
        << "Esc did not close the settings window";

    ASSERT_TRUE(clickIn(mainWindow, kTcpIpLamp, 11));
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 2; }))
        << "the \"TCP/IP\" window did not open";
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return shownWindows().size() == 1; }))
        << "Esc did not hide the \"TCP/IP\" window";
    QThread::msleep(500);
    EXPECT_EQ(program.process->state(), QProcess::Running) << "Esc ended the program";
}

// Settings of a first start, with room 1 named "A" and a cashier asked every
// second at `cashier`.
void writeSettings(const QString& path, const QString& cashier) {
    const SharedValuesGuard fresh;
    M_房间::roomValues().RoomCount = 3;
    M_房间::roomValues().RoomName[1] = QStringLiteral("A");
    M_项目使用::projectValues().QueryInterval = 1;
    M_项目使用::projectValues().CashierHost = cashier;
    const auto bytes = M_参数保存::encodeParameters();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// The operator is typing a room name when the cashier server closes a
// connection: the "Connection closed" box comes up without taking the keyboard,
// the keys typed after it go on into the name, and as the server keeps closing,
// no second box joins the first.
TEST_F(XServer, ConnectionClosedLeavesTheKeyboardInTheBoxBeingTypedIn) {
    const QString cashier = QStringLiteral("127.0.21.1");
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const QString parameterFile = folder.filePath(QStringLiteral("Save.KP42"));
    writeSettings(parameterFile, cashier);
    const Child program{folder.start(display)};
    qulonglong mainWindow = 0;
    ASSERT_NO_FATAL_FAILURE(waitForMainWindow(mainWindow));

    // Unlocked (the settings window closed again), room 1's name box takes the
    // keys; nothing listens at the cashier's address yet, so no box comes.
    ASSERT_TRUE(clickIn(mainWindow, kStateLabel, 11));
    ASSERT_TRUE(typeKeys(QStringLiteral("3629")));
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 2; }))
        << "the settings window did not open";
    ASSERT_TRUE(pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 1; }));
    ASSERT_TRUE(clickIn(mainWindow, kRoomNameBox));
    ASSERT_TRUE(pressKey(QStringLiteral("End")));
    ASSERT_TRUE(typeKeys(QStringLiteral("bc")));

    // A server that closes every connection after its answer.
    CashierSim server({QStringLiteral("--address"), cashier, QStringLiteral("--close-after")});
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 2; }))
        << "no \"Connection closed\" box came";
    EXPECT_EQ(activeWindow(), mainWindow) << "the box took the keyboard";
    ASSERT_TRUE(typeKeys(QStringLiteral("de")));
    EXPECT_TRUE(
        waitFor([&] { return testing_params::roomNameIn(parameterFile, 1) == u"Abcde"; }, 5000))
        << "room 1 is saved as \"" << testing_params::roomNameIn(parameterFile, 1).toStdString()
        << '"';

    // Three more closes: still the one box.
    const qsizetype seen = server.requests().size();
    EXPECT_TRUE(waitFor([&] { return server.requests().size() >= seen + 3; }, 10000));
    EXPECT_EQ(shownWindows().size(), 2) << "boxes piled up (or the one box went)";
    EXPECT_EQ(program.process->state(), QProcess::Running);
}

} // namespace
