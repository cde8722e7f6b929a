#pragma once
// Telling a service manager (systemd) how the program is doing: that it is ready,
// that it is stopping, that its loop still runs (the watchdog's keep-alive) and a
// one-line status. Without $NOTIFY_SOCKET (a desktop start, the tests) nobody
// listens and nothing is sent.

#include <QByteArray>
#include <cstdint>

namespace platform {

// Whether a service manager asked to be told ($NOTIFY_SOCKET is set).
bool serviceManagerListens();

// Sends one message of newline-separated assignments ("READY=1",
// "WATCHDOG=1\nSTATUS=…"). False when nobody listens or it could not be sent.
bool notifyServiceManager(const QByteArray& message);

// The interval within which the service manager wants a keep-alive, in ms; 0 when
// it watches nothing ($WATCHDOG_USEC unset, or meant for another process).
std::uint32_t watchdogIntervalMs();

} // namespace platform
