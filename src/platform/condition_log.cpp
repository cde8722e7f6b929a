/*
 * Logs each lasting condition once at its start and once at its end, and keeps a process-wide list
 * of logs plus a change count. seen() only counts a repeat; a different text ends the old one
 * through over() first, then logs a warning.
 */
#include "platform/condition_log.h"

#include "platform/clock.h"

#include <algorithm>

namespace platform {
namespace {
std::vector<const ConditionLog*> logs;
std::uint64_t changeCount = 0;
} // namespace

ConditionLog::ConditionLog(const QLoggingCategory& category) : category_(category) {
    logs.push_back(this);
}

ConditionLog::~ConditionLog() {
    std::erase(logs, this);
    // Its condition leaves the summary with it.
    if (inForce())
        ++changeCount;
}

const std::vector<const ConditionLog*>& ConditionLog::all() {
    return logs;
}

std::uint64_t ConditionLog::changes() {
    return changeCount;
}

void ConditionLog::seen(const QString& what, std::uint32_t begunMsAgo) {
    if (what == current_) {
        ++times_;
        return;
    }
    over();
    ++changeCount;
    current_ = what;
    // Backdated, so a 2000 ms time-out found at clock 10000 starts at 8000.
    startedMs_ = timeGetTime() - begunMsAgo;
    times_ = 1;
    qCWarning(category_).noquote() << what;
}

void ConditionLog::over() {
    if (current_.isEmpty())
        return;
    const double seconds = elapsedMs(timeGetTime(), startedMs_) / 1000.0;
    const QString times =
        times_ == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(times_);
    qCInfo(category_).noquote() << QStringLiteral("over after %1 s (seen %2): %3")
                                       .arg(seconds, 0, 'f', 1)
                                       .arg(times, current_);
    current_.clear();
    ++changeCount;
}

} // namespace platform
