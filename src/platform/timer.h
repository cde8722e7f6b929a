#pragma once
// A window timer with the interval rules operators' windows rely on:
// interval 0 means stopped, any other interval ticks periodically, and setting the
// interval (even to the same value) restarts the count.

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

class Timer : public QObject {
  public:
    explicit Timer(QObject* parent = nullptr);

    void setInterval(int ms);
    int interval() const { return intervalMs; }
    bool isRunning() const { return qtTimer.isActive(); }

    // Called on each tick, from the event loop.
    std::function<void()> onTick;

  private:
    QTimer qtTimer;
    int intervalMs = 0;
};

} // namespace platform
