// Starts the real roombridge offscreen in a temporary program folder, with the
// controller simulator answering behind COM1 and no room due, lets it idle, and
// prints its CPU use (% of one core), its wake-ups (context switches of all its
// threads), the lines its event log gained, its peak memory, and the spacing of the
// idle frames on the line, which is the spacing of the 1000 ms slot.
//   bench_idle [seconds] [--no-log] [simulator options...]     (default 30 s)
// --no-log turns every roombridge.* category off, for comparison. Other options
// after the seconds go to the simulator, e.g. "bench_idle 60 --garbage 1" has it
// send a stray byte before every reply.

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "spread.h"
#include "support/tool_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

bool writeSettings(const QString& path) {
    M_房间::roomValues().RoomCount = 10;
    M_房间::roomValues().RepeatCount = 1;
    M_项目使用::projectValues().QueryInterval = 10;
    MZ_alluse::serialValues().ComPort = 1;
    const auto bytes = M_参数保存::encodeParameters();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// CPU time of all threads of a process, in nanoseconds (the scheduler's own count,
// far finer than the clock ticks of /proc/<pid>/stat).
double cpuNanoseconds(qint64 pid) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble();
    }
    return total;
}

QString statusField(const QString& statusPath, const char* name) {
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return QString::fromLatin1(line.mid(static_cast<qsizetype>(strlen(name)))).simplified();
    }
    return {};
}

QString statusField(qint64 pid, const char* name) {
    return statusField(QStringLiteral("/proc/%1/status").arg(pid), name);
}

// Context switches of all threads of a process: each one is a wake-up.
long long wakeUps(qint64 pid) {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = tasks.filePath(task + QStringLiteral("/status"));
        total += statusField(status, "voluntary_ctxt_switches:").toLongLong() +
                 statusField(status, "nonvoluntary_ctxt_switches:").toLongLong();
    }
    return total;
}

qsizetype logLines(const QString& path) {
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
}

std::vector<double> frameSpacings(const QStringList& lines) {
    std::vector<int> times;
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral(" rx ")))
            times.push_back(QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz"))
                                .msecsSinceStartOfDay());
    }
    std::vector<double> spacing;
    for (std::size_t i = 1; i < times.size(); ++i)
        spacing.push_back((times[i] - times[i - 1] + 86'400'000) % 86'400'000);
    return spacing;
}

// Idles for the given time while the simulator's output is taken in: a pipe left
// unread fills up after some minutes and blocks the simulator, which then stops
// answering.
void idleReadingOutput(ToolProcess& sim, int seconds) {
    const QDeadlineTimer end{std::chrono::seconds{seconds}};
    while (!end.hasExpired()) {
        const int step = static_cast<int>(std::min<qint64>(end.remainingTime(), 1000));
        if (sim.running())
            sim.waitForOutput(step, ToolProcess::Waiting::blocked);
        else
            QThread::msleep(static_cast<unsigned long>(step));
        sim.lines();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    const QStringList options = app.arguments().mid(2);
    const bool noLog = options.contains(QStringLiteral("--no-log"));
    QTemporaryDir folder;
    const QString exe = folder.filePath(QStringLiteral("roombridge"));
    if (!QFile::copy(QStringLiteral(ROOMBRIDGE_EXE), exe) ||
        !writeSettings(folder.filePath(QStringLiteral("Save.KP42")))) {
        std::fprintf(stderr, "cannot set up the program folder\n");
        return 1;
    }

    QStringList simArguments{QStringLiteral("--link"), folder.filePath(QStringLiteral("COM1"))};
    for (const QString& option : options) {
        if (option != QStringLiteral("--no-log"))
            simArguments << option;
    }
    ToolProcess sim(QStringLiteral(CONTROLLER_SIM_EXE), simArguments);
    sim.waitForOutput(5000, ToolProcess::Waiting::blocked);

    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (noLog)
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("roombridge.*=false"));
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(exe, {});
    if (!program.waitForStarted(5000)) {
        std::fprintf(stderr, "roombridge did not start\n");
        return 1;
    }
    QThread::sleep(3); // start-up is not part of the idle figure
    const qint64 pid = program.processId();
    const QString log = folder.filePath(QStringLiteral("roombridge.log"));
    const double before = cpuNanoseconds(pid);
    const long long wakeUpsBefore = wakeUps(pid);
    const qsizetype linesBefore = logLines(log);
    idleReadingOutput(sim, seconds);
    const double after = cpuNanoseconds(pid);
    const long long wakeUpsAfter = wakeUps(pid);
    const qsizetype linesAfter = logLines(log);
    const QString peak = statusField(pid, "VmHWM:");
    program.terminate();
    program.waitForFinished(5000);
    sim.stop();

    const double cpu = 100.0 * (after - before) / 1e9 / seconds;
    std::printf("idle CPU: %.2f %% of one core over %d s (controller simulator answering)\n", cpu,
                seconds);
    std::printf("wake-ups: %.1f per second\n",
                static_cast<double>(wakeUpsAfter - wakeUpsBefore) / seconds);
    std::printf("event log: %s, %lld lines while idle (%lld at start)\n",
                noLog ? "roombridge.* off" : "default level",
                static_cast<long long>(linesAfter - linesBefore),
                static_cast<long long>(linesBefore));
    std::printf("peak memory (VmHWM): %s\n", qPrintable(peak));
    const auto spacing = frameSpacings(sim.lines());
    if (spacing.empty()) {
        std::printf("no idle frames seen on the line\n");
        return 1;
    }
    std::printf("frames on the line: %zu, %.1f a minute\n", spacing.size() + 1,
                60.0 * static_cast<double>(spacing.size()) * 1000.0 /
                    std::accumulate(spacing.begin(), spacing.end(), 0.0));
    const Spread slot = spread(spacing);
    std::printf("1000 ms slot (idle frame spacing) over %zu runs: median %.0f ms, best %.0f ms, "
                "worst %.0f ms\n",
                spacing.size(), slot.median, *std::min_element(spacing.begin(), spacing.end()),
                slot.worst);
    return 0;
}
