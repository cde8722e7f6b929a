#pragma once
// A real X server (Xvfb) with a window manager, for system tests that drive the
// real program with pointer and key events as an operator would.

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class XSession {
  public:
    // Starts the server and the window manager; see unavailable().
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The X tools a session needs that are not installed.
    static QStringList missingTools();

    // Why no session runs (tools missing or a start that failed); empty when it runs.
    QString unavailable() const { return why; }
    QString display() const { return name; }

    // Runs an X tool to its end (bounded); gives what it printed, or nothing when
    // it failed.
    std::optional<QString> run(const QString& tool, const QStringList& arguments) const;
    // The shown windows of the program, as X window numbers.
    QList<qulonglong> shownWindows() const;
    // Clicks `times` times at `at` inside `window`.
    bool clickIn(qulonglong window, QPoint at, int times = 1) const;
    // Types the text into the window that has the keyboard.
    bool type(const QString& text) const;

    static bool waitFor(const std::function<bool()>& condition, int ms = 15000);

  private:
    void startServer();
    QProcessEnvironment environment() const;

    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> windowManager;
    QString name;
    QString why;
};

// Opens the main window's room editing row the way an installer does (eleven
// presses on "房态", the access code in the password box) and types `text` at the
// end of room 1's name. False when a step did not work.
bool appendToFirstRoomName(const XSession& x, const QString& text);
