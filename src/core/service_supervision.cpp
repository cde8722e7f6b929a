/*
 * Builds the one-line status and sends the messages a service manager expects.
 * currentServiceStatusFacts gathers the facts from the shared values and from every condition log
 * in force, sorting each log by its category into line, cashier or other troubles.
 * serviceStatusLine joins the parts with "; ". After each loop pass, ServiceSupervision::afterPass
 * sends READY once, a keep-alive every keepAliveEveryMs_, and STATUS when the cheap Key moved or a
 * keep-alive is due and the text differs from the last one sent. Everything one pass needs goes
 * out in a single notification.
 */
#include "core/service_supervision.h"

#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/clock.h"
#include "platform/condition_log.h"
#include "platform/log_categories.h"
#include "platform/service_manager.h"

#include <algorithm>
#include <cstring>

namespace M_00_main {
namespace {

QString lineText(const ServiceStatusFacts& facts) {
    if (!facts.lineTroubles.isEmpty())
        return facts.lineTroubles.join(QStringLiteral(", "));
    // With no serial condition in force, the controllers are reported as answering.
    return QStringLiteral("controllers answering on COM%1").arg(facts.comPort);
}

QString cashierText(const ServiceStatusFacts& facts) {
    if (facts.cashierHost.isEmpty())
        return QStringLiteral("cashier: no address");
    if (!facts.cashierTroubles.isEmpty())
        return facts.cashierTroubles.join(QStringLiteral(", "));
    // Before the first answer there is no age to give.
    if (!facts.secondsSinceAnswer)
        return QStringLiteral("cashier %1 not answered yet").arg(facts.cashierHost);
    return QStringLiteral("cashier %1 answered %2 s ago")
        .arg(facts.cashierHost)
        .arg(*facts.secondsSinceAnswer);
}

bool isCategory(const platform::ConditionLog& log, const QLoggingCategory& category) {
    return std::strcmp(log.categoryName(), category.categoryName()) == 0;
}

int roomsInUse() {
    // RoomCount is clamped to 0..kMaxRooms so that roomsWithState cannot read past the states; a
    // RoomCount of -3 counts as 0 rooms.
    return std::clamp(M_房间::roomValues().RoomCount, 0, M_房间::kMaxRooms);
}

int roomsWithState() {
    const auto& states = M_房间::roomValues().RoomState;
    const int rooms = roomsInUse();
    // Entries 1 to rooms are counted and entry 0 never is. A room counts when its state is not 0.
    return static_cast<int>(std::count_if(states.begin() + 1, states.begin() + 1 + rooms,
                                          [](std::int32_t state) { return state != 0; }));
}

} // namespace

QString serviceStatusLine(const ServiceStatusFacts& facts) {
    QStringList parts{
        lineText(facts), cashierText(facts),
        QStringLiteral("%1 of %2 rooms in use").arg(facts.roomsWithState).arg(facts.rooms)};
    parts += facts.otherTroubles;
    return parts.join(QStringLiteral("; "));
}

ServiceStatusFacts currentServiceStatusFacts(std::uint32_t nowMs) {
    ServiceStatusFacts facts;
    facts.comPort = MZ_alluse::serialValues().ComPort;
    const auto& project = M_项目使用::projectValues();
    facts.cashierHost = project.CashierHost.trimmed();
    if (project.lastAnswerMs)
        facts.secondsSinceAnswer = platform::elapsedMs(nowMs, *project.lastAnswerMs) / 1000;
    facts.rooms = roomsInUse();
    facts.roomsWithState = roomsWithState();
    // Each log in force lands in exactly one list. Categories are compared by their name text.
    for (const platform::ConditionLog* log : platform::ConditionLog::all()) {
        if (!log->inForce())
            continue;
        if (isCategory(*log, logSerial()))
            facts.lineTroubles << log->what();
        else if (isCategory(*log, logCashier()))
            facts.cashierTroubles << log->what();
        else
            facts.otherTroubles << log->what();
    }
    return facts;
}

ServiceSupervision::ServiceSupervision()
    : listens_(platform::serviceManagerListens()),
      // Half the interval, so that a keep-alive is never late however the passes fall.
      keepAliveEveryMs_(platform::watchdogIntervalMs() / 2) {}

ServiceSupervision::Key ServiceSupervision::currentKey() {
    const auto& project = M_项目使用::projectValues();
    return {platform::ConditionLog::changes(),
            project.lastAnswerMs.has_value(),
            project.CashierHost,
            MZ_alluse::serialValues().ComPort,
            roomsInUse(),
            roomsWithState()};
}

void ServiceSupervision::afterPass(std::uint32_t nowMs) {
    if (!listens_)
        return;
    QByteArrayList assignments;
    const bool first = !readySent_;
    if (first) {
        assignments << "READY=1";
        readySent_ = true;
    }
    // On the first pass the keep-alive goes out with READY, whatever lastKeepAliveMs_ holds.
    const bool keepAliveDue =
        keepAliveEveryMs_ > 0 &&
        (first || platform::elapsedMs(nowMs, lastKeepAliveMs_) >= keepAliveEveryMs_);
    if (keepAliveDue) {
        assignments << "WATCHDOG=1";
        lastKeepAliveMs_ = nowMs;
    }
    // The line is made again when a condition moved, and with each keep-alive so
    // that the age of the cashier's answer stays near the truth.
    Key key = currentKey();
    // lastKey_ starts empty, so the first pass always builds the line.
    if (key != lastKey_ || keepAliveDue) {
        lastKey_ = std::move(key);
        QString status = serviceStatusLine(currentServiceStatusFacts(nowMs));
        // A key that moved does not always produce a message: STATUS is sent only when the text
        // differs. The age in seconds changes the text at keep-alives.
        if (status != lastStatus_) {
            assignments << "STATUS=" + status.toUtf8();
            lastStatus_ = std::move(status);
        }
    }
    if (!assignments.isEmpty())
        platform::notifyServiceManager(assignments.join('\n'));
}

void ServiceSupervision::stopping() {
    // Sent whether or not READY went out before.
    if (listens_)
        platform::notifyServiceManager("STOPPING=1\nSTATUS=stopping");
}

} // namespace M_00_main
