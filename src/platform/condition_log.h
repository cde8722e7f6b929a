#pragma once
// A condition that may last (a missing port, a silent server) is logged once when
// it starts and once when it ends, with how long it lasted and how often it was
// seen meanwhile, instead of once per try.

#include <QLoggingCategory>
#include <QString>
#include <cstdint>

namespace platform {

class ConditionLog {
  public:
    explicit ConditionLog(const QLoggingCategory& category) : category_(category) {}

    // `what` is seen now. Logged as a warning when no condition is in force; a
    // different `what` ends the one in force first; the same one is only counted.
    // `begunMsAgo`: how long it had lasted already when it was found (a time-out).
    void seen(const QString& what, std::uint32_t begunMsAgo = 0);

    // Whatever condition is in force is over; logged once. Nothing when none is.
    void over();

    bool inForce() const { return !current_.isEmpty(); }

  private:
    const QLoggingCategory& category_;
    QString current_;
    std::uint32_t startedMs_ = 0;
    std::int64_t times_ = 0;
};

} // namespace platform
