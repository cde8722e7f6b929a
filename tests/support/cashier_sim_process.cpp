#include "support/cashier_sim_process.h"

#include "support/loopback_peer.h"

#include <QCoreApplication>

CashierSim::CashierSim(const QStringList& arguments) {
    QString executable = qEnvironmentVariable("CASHIER_SIM_EXE");
    if (executable.isEmpty())
        executable = QStringLiteral(CASHIER_SIM_EXE_DEFAULT);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(executable, arguments);
    if (!process.waitForStarted(5000))
        return;
    serving = waitForLineWhere(
                  [](const QString& line) {
                      return line.contains(QStringLiteral("listening on")) ||
                             line.contains(QStringLiteral("refusing"));
                  },
                  10000)
                  .has_value();
}

CashierSim::~CashierSim() {
    stop();
}

int CashierSim::stop() {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    collect();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void CashierSim::collect() {
    partialLine += process.readAllStandardOutput();
    qsizetype end;
    while ((end = partialLine.indexOf('\n')) >= 0) {
        printed << QString::fromUtf8(partialLine.left(end));
        partialLine.remove(0, end + 1);
    }
}

QStringList CashierSim::lines() {
    QCoreApplication::processEvents(); // moves what it printed into the process's buffer
    collect();
    return printed;
}

QStringList CashierSim::requests() {
    QStringList found;
    const QString marker = QStringLiteral("request: ");
    for (const QString& line : lines()) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            found << line.mid(at + marker.size()).section(QStringLiteral(" body: "), 0, 0);
    }
    return found;
}

std::optional<QString> CashierSim::waitForLine(const QString& text, int timeoutMs) {
    return waitForLineWhere([&](const QString& line) { return line.contains(text); }, timeoutMs);
}

std::optional<QString>
CashierSim::waitForLineWhere(const std::function<bool(const QString&)>& wanted, int timeoutMs) {
    std::optional<QString> found;
    loopback::waitUntil(
        [&] {
            collect();
            for (const QString& line : printed) {
                if (wanted(line)) {
                    found = line;
                    return true;
                }
            }
            return process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}
