/*
 * Runs the cashier simulator as a child process through ToolProcess and reads the lines it prints.
 * The executable is named by the CASHIER_SIM_EXE environment variable, or by the build-time
 * default when that is unset or empty. The constructor's wait decides what ready() reports, and
 * every wait lets events run.
 */
#include "support/cashier_sim_process.h"

namespace {
QString cashierSimExecutable() {
    const QString chosen = qEnvironmentVariable("CASHIER_SIM_EXE");
    return chosen.isEmpty() ? QStringLiteral(CASHIER_SIM_EXE_DEFAULT) : chosen;
}
} // namespace

CashierSim::CashierSim(const QStringList& arguments) : tool(cashierSimExecutable(), arguments) {
    if (!tool.started())
        return;
    // Serving becomes true once a printed line says either "listening on" or "refusing" within 10
    // s, so a refusal also counts as ready.
    serving = tool.waitForLine(
                      [](const QString& line) {
                          return line.contains(QStringLiteral("listening on")) ||
                                 line.contains(QStringLiteral("refusing"));
                      },
                      10000, ToolProcess::Waiting::lettingEventsRun)
                  .has_value();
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
    return tool.waitForLine([&](const QString& line) { return line.contains(text); }, timeoutMs,
                            ToolProcess::Waiting::lettingEventsRun);
}
