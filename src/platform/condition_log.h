#pragma once
// A condition that may last (a missing port, a silent server) is logged once when
// it starts and once when it ends, with how long it lasted and how often it was
// seen meanwhile, instead of once per try.

#include <QLoggingCategory>
#include <QString>
#include <cstdint>
#include <vector>

namespace platform {

class ConditionLog {
  public:
    explicit ConditionLog(const QLoggingCategory& category);
    ~ConditionLog();
    ConditionLog(const ConditionLog&) = delete;
    ConditionLog& operator=(const ConditionLog&) = delete;

    // `what` is seen now. Logged as a warning when no condition is in force; a
    // different `what` ends the one in force first; the same one is only counted.
    // `begunMsAgo`: how long it had lasted already when it was found (a time-out).
    void seen(const QString& what, std::uint32_t begunMsAgo = 0);

    // Whatever condition is in force is over; logged once. Nothing when none is.
    void over();

    bool inForce() const { return !current_.isEmpty(); }
    // The condition in force; empty when none is.
    const QString& what() const { return current_; }
    const char* categoryName() const { return category_.categoryName(); }

    // Every condition log of the process, oldest first, so that a summary of what
    // is in force (the service's status line) can be made from them.
    static const std::vector<const ConditionLog*>& all();
    // Grows whenever any condition starts, changes or ends: a summary made earlier
    // is out of date when this moved.
    static std::uint64_t changes();

  private:
    const QLoggingCategory& category_;
    QString current_;
    std::uint32_t startedMs_ = 0;
    std::int64_t times_ = 0;
};

} // namespace platform
