#pragma once
// What the program tells a service manager that starts it: that it is ready once
// the scheduler loop has made its first pass, that it is stopping when the stop
// begins, that the loop still runs (a keep-alive sent from the passes themselves,
// so a loop that hangs or is stopped gets the service restarted), and a one-line
// status whenever a condition changes. Nothing is sent when no service manager
// listens.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace M_00_main {

// What the status line is made of.
struct ServiceStatusFacts {
    int comPort = 0;
    QStringList lineTroubles; // conditions of the serial line in force
    QString cashierHost;      // empty: no address set
    QStringList cashierTroubles;
    std::optional<std::uint32_t> secondsSinceAnswer; // none before the cashier's first answer
    int rooms = 0;
    int roomsWithState = 0;
    QStringList otherTroubles; // the settings file not saved, …
};

// One line for `systemctl status`: the line to the controllers, the cashier, the
// rooms in use, and any other trouble in force.
QString serviceStatusLine(const ServiceStatusFacts& facts);

// The facts of this moment, from the shared values and the conditions in force.
ServiceStatusFacts currentServiceStatusFacts(std::uint32_t nowMs);

class ServiceSupervision {
  public:
    // Reads whether a service manager listens and how often it wants a keep-alive.
    ServiceSupervision();

    // Called after every pass of the loop: the first one sends the ready message;
    // a keep-alive goes out when half the service manager's interval has passed
    // since the last one, and the status when it changed.
    void afterPass(std::uint32_t nowMs);

    // The orderly stop has begun.
    void stopping();

  private:
    // The cheap part of the facts: when it moves, the status line is made again.
    struct Key {
        std::uint64_t conditionChanges = 0;
        bool answered = false;
        QString cashierHost;
        int comPort = 0;
        int rooms = 0;
        int roomsWithState = 0;
        bool operator==(const Key&) const = default;
    };
    static Key currentKey();

    bool listens_;
    std::uint32_t keepAliveEveryMs_;
    bool readySent_ = false;
    std::uint32_t lastKeepAliveMs_ = 0;
    std::optional<Key> lastKey_;
    QString lastStatus_;
};

} // namespace M_00_main
