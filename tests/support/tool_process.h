#pragma once
// A simulator from tools/ run as a child process for tests, and the lines it
// prints.

#include <QProcess>
#include <QStringList>
#include <functional>
#include <optional>

class ToolProcess {
  public:
    // How a wait for more output passes the time: blocked on the child's output,
    // or letting this process's events run (a window under test keeps working).
    enum class Waiting { blocked, lettingEventsRun };

    // Starts `executable` with the arguments; its errors go to the test's output.
    ToolProcess(const QString& executable, const QStringList& arguments);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return wasStarted; }
    bool running() const { return process.state() != QProcess::NotRunning; }
    qint64 processId() const { return process.processId(); }

    // Every line it printed so far.
    QStringList lines();
    // Waits until a printed line satisfies `wanted` or `timeoutMs` passed; gives it.
    std::optional<QString> waitForLine(const std::function<bool(const QString&)>& wanted,
                                       int timeoutMs, Waiting waiting);
    // Waits up to `ms` for more output.
    void waitForOutput(int ms, Waiting waiting);
    // Stops it (as a service manager would) and gives its exit code (-1 when it
    // did not end normally).
    int stop();
    // Ends it at once (SIGKILL): nothing of its own clean-up runs.
    void kill();

  private:
    void collect();

    QProcess process;
    QStringList printed;
    QByteArray partialLine;
    bool wasStarted = false;
};
