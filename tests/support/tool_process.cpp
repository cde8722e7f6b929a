/*
 * Runs a tool as a test child and turns what it prints on standard output into whole lines.
 * collect drains the pipe into partialLine, moves each finished line into printed and keeps the
 * unfinished tail for the next call. lines, waitForLine, stop and kill all end up in collect, so
 * printed only grows and keeps every line from the start. Standard error is not read here: it goes
 * straight to the test's own output.
 */
#include "support/tool_process.h"

#include "platform/event_pump.h"
#include "support/test_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

ToolProcess::ToolProcess(const QString& executable, const QStringList& arguments) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Has to come before start, since the modifier it installs runs in the child between fork and
    // exec.
    startsAsTestChild(process);
    process.start(executable, arguments);
    wasStarted = process.waitForStarted(5000);
}

ToolProcess::~ToolProcess() {
    stop();
}

int ToolProcess::stop() {
    stopTestChild(process);
    // Reads what the tool printed before it ended, so lines stays complete after stop.
    collect();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void ToolProcess::kill() {
    if (running()) {
        process.kill();
        process.waitForFinished(5000);
    }
    collect();
}

void ToolProcess::collect() {
    partialLine += process.readAllStandardOutput();
    qsizetype end;
    // For example "ab\ncd" puts "ab" into printed and leaves "cd" waiting for its newline.
    while ((end = partialLine.indexOf('\n')) >= 0) {
        printed << QString::fromUtf8(partialLine.left(end));
        partialLine.remove(0, end + 1);
    }
}

QStringList ToolProcess::lines() {
    QCoreApplication::processEvents(); // moves what it printed into the process's buffer
    collect();
    return printed;
}

// The blocked wait returns as soon as any output arrives. The other wait takes no negative time: a
// negative ms becomes 0.
void ToolProcess::waitForOutput(int ms, Waiting waiting) {
    if (waiting == Waiting::blocked)
        process.waitForReadyRead(ms);
    else
        platform::waitForEvents(static_cast<std::uint32_t>(std::max(ms, 0)));
}

std::optional<QString> ToolProcess::waitForLine(const std::function<bool(const QString&)>& wanted,
                                                int timeoutMs, Waiting waiting) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        collect();
        // Every line printed so far is tested, so a line that came before this call is found at
        // once.
        for (const QString& line : printed) {
            if (wanted(line))
                return line;
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || !running())
            return std::nullopt;
        // At most 100 ms per pass, so the timeout and the child's end are checked often. For
        // example, with 250 ms left it waits 100.
        waitForOutput(static_cast<int>(std::min<qint64>(left, 100)), waiting);
    }
}
