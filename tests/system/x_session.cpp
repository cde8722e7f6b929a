/*
 * Brings up a private X display for system tests and drives it with command-line X tools. The
 * constructor first checks that the four tools are on the path, then starts Xvfb, reads the
 * display number it prints, and starts openbox on that display; the first step that fails is
 * recorded in `why`, and the constructor stops there. Every later call (run, shownWindows,
 * clickIn, type) launches one short-lived tool process with DISPLAY set to this session, so they
 * only give useful results once unavailable() is empty. appendToFirstRoomName chains these calls
 * into the unlock sequence on the program's main window.
 */
#include "x_session.h"

#include "support/test_child.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

namespace {

// The constructor needs Xvfb and openbox itself; xdotool and xprop serve run() and the helpers
// built on it.
const QStringList kTools{QStringLiteral("Xvfb"), QStringLiteral("openbox"),
                         QStringLiteral("xdotool"), QStringLiteral("xprop")};

// Places on the main window, in pixels at 96 DPI.
const QPoint kStateLabel(12, 16);    // "房态"
// Both boxes lie on the same row and assume the main window is laid out at the 96 DPI that
// startServer passes to Xvfb.
const QPoint kPasswordBox(144, 615); // the password box in the room frame
const QPoint kRoomNameBox(344, 615); // the room name box beside it

} // namespace

QStringList XSession::missingTools() {
    QStringList missing;
    for (const QString& tool : kTools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    return missing;
}

XSession::XSession()
    : server(std::make_unique<QProcess>()), windowManager(std::make_unique<QProcess>()) {
    const QStringList missing = missingTools();
    if (!missing.isEmpty()) {
        why =
            missing.join(u' ') + QStringLiteral(" not installed (scripts/setup.sh installs them)");
        return;
    }
    // startServer leaves `name` empty on any failure, which is what the check below relies on.
    startServer();
    if (name.isEmpty()) {
        why = QStringLiteral("Xvfb did not start");
        return;
    }
    windowManager->setProcessEnvironment(environment());
    windowManager->start(QStringLiteral("openbox"), {});
    // waitForStarted only proves that openbox was launched; it counts as managing the display once
    // the root window carries _NET_SUPPORTING_WM_CHECK, which xprop then prints with a window id.
    const bool managed =
        windowManager->waitForStarted(5000) && waitFor([this] {
            return run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .value_or(QString())
                .contains(QStringLiteral("window id"));
        });
    if (!managed)
        why = QStringLiteral("the window manager did not start");
}

XSession::~XSession() {
    // The window manager, a client of the display, is stopped before the server it runs on.
    stopTestChild(*windowManager);
    stopTestChild(*server);
}

// Xvfb chooses a free display itself and prints its number.
void XSession::startServer() {
    // -displayfd 1 sends the number to standard output, read below; -nolisten tcp keeps the server
    // to local connections.
    server->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-dpi"),
                   QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server->waitForStarted(5000))
        return;
    QByteArray printed;
    QElapsedTimer timer;
    timer.start();
    // Reads until a newline, 10 s or Xvfb's exit; a printed "7\n" becomes the display name ":7".
    while (!printed.contains('\n') && timer.elapsed() < 10000 &&
           server->state() == QProcess::Running) {
        server->waitForReadyRead(500);
        printed += server->readAllStandardOutput();
    }
    if (printed.contains('\n'))
        name = u':' + QString::fromLatin1(printed.trimmed());
}

QProcessEnvironment XSession::environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    return env;
}

std::optional<QString> XSession::run(const QString& tool, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tool, arguments);
    // A tool that runs past 10 s or exits non-zero yields nullopt, so callers only test
    // has_value(); kill ends one still running.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        process.kill();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QList<qulonglong> XSession::shownWindows() const {
    QList<qulonglong> windows;
    const QString found =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--class"), QStringLiteral("roombridge")})
            .value_or(QString());
    // xdotool prints one decimal window id a line; a failed search leaves `found` empty and so
    // gives an empty list.
    for (const QString& id : found.split(u'\n', Qt::SkipEmptyParts))
        windows << id.toULongLong();
    return windows;
}

bool XSession::clickIn(qulonglong window, QPoint at, int times) const {
    // --sync waits until the pointer has arrived before clicking; --repeat with --delay 60 spaces
    // the presses 60 ms apart, so eleven presses take about 0.6 s, and the final 1 is the left
    // button.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                QString::number(window), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")})
        .has_value();
}

bool XSession::type(const QString& text) const {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text})
        .has_value();
}

bool XSession::waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any sleep, so one already true returns at once; otherwise it
    // is polled every 100 ms, about 150 times for the default 15000 ms.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

bool appendToFirstRoomName(const XSession& x, const QString& text) {
    QList<qulonglong> windows;
    // Exactly one shown window is required, so the sequence only starts with the main window alone
    // on screen.
    if (!XSession::waitFor([&] { return (windows = x.shownWindows()).size() == 1; }))
        return false;
    const qulonglong mainWindow = windows.first();
    if (!x.clickIn(mainWindow, kStateLabel, 11) || !x.clickIn(mainWindow, kPasswordBox) ||
        !x.type(QStringLiteral("3629")))
        return false;
    // The access code opens the settings window and shows the room editing row.
    if (!XSession::waitFor([&] { return x.shownWindows().size() == 2; }))
        return false;
    // The settings window stays open; the click goes to the main window's room name box, and End
    // puts the cursor after the existing name before `text` is typed.
    return x.clickIn(mainWindow, kRoomNameBox) &&
           x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("End")}) &&
           x.type(text);
}
