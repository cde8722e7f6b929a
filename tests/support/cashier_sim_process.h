#pragma once
// The cashier simulator (tools/cashier-sim) run as a real server for tests. Its
// waits let events run, so a window under test keeps working meanwhile.

#include "support/tool_process.h"

#include <QStringList>
#include <optional>

class CashierSim {
  public:
    // Starts it with these arguments and waits until it serves (or refuses).
    explicit CashierSim(const QStringList& arguments);

    bool ready() const { return serving; }
    // Every line it printed so far.
    QStringList lines() { return tool.lines(); }
    // The request lines it printed ("POST http://... HTTP/1.1"), in order.
    QStringList requests();
    // Waits until a line containing `text` is printed; gives it.
    std::optional<QString> waitForLine(const QString& text, int timeoutMs);
    // Stops it (as a service manager would) and gives its exit code.
    int stop() { return tool.stop(); }

  private:
    ToolProcess tool;
    bool serving = false;
};
