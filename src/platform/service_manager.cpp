#include "platform/service_manager.h"

#include <QtGlobal>
#include <algorithm>
#include <limits>
#include <systemd/sd-daemon.h>

namespace platform {

bool serviceManagerListens() {
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

bool notifyServiceManager(const QByteArray& message) {
    if (!serviceManagerListens())
        return false;
    // The environment stays as it is: the watchdog's settings are read again later.
    return sd_notify(0, message.constData()) > 0;
}

std::uint32_t watchdogIntervalMs() {
    std::uint64_t microseconds = 0;
    if (sd_watchdog_enabled(0, &microseconds) <= 0)
        return 0;
    const std::uint64_t ms = microseconds / 1000;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace platform
