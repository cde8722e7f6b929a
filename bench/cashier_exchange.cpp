// Prints what one cashier exchange costs with cashier-sim as the server: the time
// from the poll to the rooms being updated (two 200 ms waits are part of it), the
// CPU time per exchange with the HTTP window hidden and shown, and the time to
// read a room-state answer.
//   bench_cashier_exchange [exchanges] [rooms]     (defaults: 20, 254)

#include "cashier/cashier_exchange.h"
#include "bench_app.h"
#include "cashier/form_tcpip.h"
#include "cashier/json_texts.h"
#include "params/shared_values.h"
#include "platform/event_pump.h"
#include "spread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString kAddress = QStringLiteral("127.0.7.240");

double cpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Rooms R001, R002, ... with states 1 to 10 in turn, in the table and in the
// simulator's file.
bool setUpRooms(const QString& file, int rooms) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    M_房间::roomValues().RoomCount = rooms;
    for (int room = 1; room <= rooms; ++room) {
        const QString name = QStringLiteral("R%1").arg(room, 3, 10, QChar(u'0'));
        M_房间::roomValues().RoomName[room] = name;
        out.write(QStringLiteral("%1 %2\n").arg(name).arg(room % 10 + 1).toUtf8());
    }
    return true;
}

// One poll, timed until its exchange has ended.
double timedExchange(CashierExchange& exchange) {
    QElapsedTimer timer;
    timer.start();
    exchange.Fun_房态Web循环发送();
    // Sleeps until something happens, as the scheduler loop does between passes.
    while (exchange.webState() != 0 && timer.elapsed() < 25000)
        platform::waitForEvents(25);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    prepareBenchApplication();
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int rooms = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, M_房间::kMaxRooms) : 254;

    QTemporaryDir folder;
    const QString roomsFile = folder.filePath(QStringLiteral("rooms.txt"));
    if (!setUpRooms(roomsFile, rooms))
        return 1;
    QProcess sim;
    sim.start(QStringLiteral(CASHIER_SIM_EXE),
              {QStringLiteral("--address"), kAddress, QStringLiteral("--rooms"), roomsFile});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the cashier simulator did not start\n");
        return 1;
    }

    M_项目使用::projectValues().CashierHost = kAddress;
    M_项目使用::projectValues().QueryInterval = 1;
    CashierExchange exchange;
    Form_TCPIP form(exchange);
    timedExchange(exchange); // the token
    if (M_项目使用::projectValues().AccessToken.isEmpty()) {
        std::fprintf(stderr, "no token from the cashier simulator\n");
        return 1;
    }

    std::vector<double> times;
    auto cpuPerExchange = [&] {
        const double cpuBefore = cpuMs();
        for (int i = 0; i < exchanges; ++i)
            times.push_back(timedExchange(exchange));
        return (cpuMs() - cpuBefore) / exchanges;
    };
    const double cpuHidden = cpuPerExchange();
    form.show();
    const double cpuShown = cpuPerExchange();
    const bool updated = M_房间::roomValues().RoomState[1] == 2;

    const QString answer = exchange.answerText();
    constexpr int kReads = 100;
    QElapsedTimer reading;
    reading.start();
    for (int i = 0; i < kReads; ++i)
        exchange.Fun_Json解析Token(M_Json_解析::Fun_Json转键值行(answer));
    const double readMs = reading.nsecsElapsed() / 1e6 / kReads;

    const Spread spent = spread(times);
    std::printf("room-state exchanges: 2 x %d, %d rooms, answer %lld bytes%s\n", exchanges, rooms,
                static_cast<long long>(answer.toUtf8().size()), updated ? "" : " (NOT applied)");
    std::printf(
        "poll to rooms updated: median %.1f ms, worst %.1f ms (includes 2 x 200 ms waits)\n",
        spent.median, spent.worst);
    std::printf("CPU per exchange: %.2f ms with the HTTP window hidden, %.2f ms shown\n", cpuHidden,
                cpuShown);
    std::printf("reading one answer (normalise + lines + rooms): %.3f ms\n", readMs);
    sim.terminate();
    sim.waitForFinished(5000);
    return updated ? 0 : 1;
}
