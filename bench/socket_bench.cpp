// Prints what the socket layer costs over loopback: the rate of one large send
// from one socket object to another, and the CPU used while a connection idles.
//   bench_socket [megabytes] [idle seconds]     (defaults: 64, 5)

#include "net/async_socket.h"
#include "platform/event_pump.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event pump until `done` holds or the deadline passes, then asks `done` once more, so a
// condition met during the last wait still counts as met.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < deadline)
        platform::waitForEvents(1000);
    return done();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    platform::chooseLeanEventDispatcher();
    QCoreApplication app(argc, argv);
    // `atoi` reads a non-number as 0, which `max` raises to 1: "abc" gives 1 MiB.
    const qsizetype megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const double idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    AsyncSocket listener;
    std::unique_ptr<AsyncSocket> server;
    qsizetype received = 0;
    // The accepted connection lives in `server`, which the handlers reach by reference; each
    // arrival adds its byte count to `received`.
    listener.events.ConnectionRequest = [&](std::int32_t requestID) {
        server = std::make_unique<AsyncSocket>();
        server->events.DataArrival = [&](std::int32_t) {
            QVariant bytes;
            server->GetData(bytes);
            received += bytes.toByteArray().size();
        };
        server->Accept(requestID);
    };
    listener.Listen();

    AsyncSocket client;
    client.Connect(listener.LocalIP(), listener.LocalPort());
    // Both ends must be ready before timing starts: the accepted socket exists and the client
    // reports connected, within 10 s.
    if (!waitUntil([&] { return server && client.State() == AsyncSocket::sckConnected; }, 10)) {
        std::printf("no connection over loopback\n");
        return 1;
    }

    // 64 MiB is 64 × 1024 × 1024 = 67,108,864 bytes of 'x'.
    const QByteArray payload(megabytes * 1024 * 1024, 'x');
    const auto sendStart = Clock::now();
    client.SendData(payload);
    waitUntil([&] { return received == payload.size(); }, 120);
    const double sendSeconds = secondsSince(sendStart);
    std::printf("send of %lld MiB: %.2f s, %.0f MiB/s\n", static_cast<long long>(megabytes),
                sendSeconds, static_cast<double>(megabytes) / sendSeconds);

    const std::clock_t cpuBefore = std::clock();
    const auto idleStart = Clock::now();
    // A condition that never holds makes this a plain event pump for the whole idle time.
    waitUntil([] { return false; }, idleSeconds);
    const double cpuSeconds = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    // `std::clock` counts process CPU time: 0.05 s of CPU over 5 s of wall time prints 1 %.
    std::printf("idle connection: %.2f %% of one core over %.1f s\n",
                100.0 * cpuSeconds / secondsSince(idleStart), secondsSince(idleStart));
    return 0;
}
