// Prints the round-trip time of the serial exchange over a pseudo-terminal with the
// controller simulator as the peer: the idle frame out, the simulator's reply in,
// the reply wait ended. Median and worst, next to the time the two frames would
// take on a real line at 115200 baud.
//   bench_serial_round_trip [exchanges]     (default 100)

#include "bench_app.h"
#include "params/serial_shared.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "serial/frame_protocol.h"
#include "serial/mz_alluse.h"
#include "serial/serial_exchange.h"
#include "serial/serial_port_api.h"
#include "spread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPort = 9;
constexpr double kBitsPerByte = 10.0; // start bit, 8 data bits, stop bit
constexpr double kBaud = 115200.0;

bool waitForLink(const QString& path, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo(path).isSymLink() && timer.elapsed() < ms)
        MZ_alluse::Fun_延时(10);
    return QFileInfo(path).isSymLink();
}

double elapsedMs(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    prepareBenchApplication();
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;

    QTemporaryDir folder;
    const auto folderSeam = platform::programFolderForTest(folder.path());
    const QString link = folder.filePath(QStringLiteral("COM%1").arg(kPort));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(CONTROLLER_SIM_EXE), {QStringLiteral("--link"), link});
    if (!sim.waitForStarted(5000) || !waitForLink(link, 10000)) {
        std::fprintf(stderr, "the controller simulator did not start\n");
        return 1;
    }

    using namespace MZ_alluse;
    SerialExchange form;
    serialValues().ComPort = kPort;
    const std::uint8_t idleByte[] = {0x20};
    std::vector<double> roundTrips;
    std::vector<double> wholeExchanges;
    int unanswered = 0;
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer whole;
        whole.start();
        form.Fun_强制打开串口();
        QElapsedTimer roundTrip;
        roundTrip.start();
        M_串口协议::Fun_串口帧发送(0xC6, idleByte);
        unanswered += form.Fun_串口接收delay(300) ? 0 : 1;
        roundTrips.push_back(elapsedMs(roundTrip));
        form.Fun_关闭串口();
        wholeExchanges.push_back(elapsedMs(whole));
    }
    sim.terminate();
    sim.waitForFinished(5000);

    const Spread trip = spread(roundTrips);
    const Spread exchange = spread(wholeExchanges);
    const double frameBytes = 9 + 9; // idle frame out, default reply in
    std::printf("serial exchange over a pseudo-terminal, %d exchanges, %d unanswered\n", exchanges,
                unanswered);
    std::printf("  frame out -> reply in -> wait ended: median %.2f ms, worst %.2f ms\n",
                trip.median, trip.worst);
    std::printf("  whole exchange (open, send, wait, close with its 20 ms settle): "
                "median %.2f ms, worst %.2f ms\n",
                exchange.median, exchange.worst);
    std::printf("  line time of the two frames at 115200 baud: %.2f ms\n",
                frameBytes * kBitsPerByte / kBaud * 1000.0);
    return unanswered == 0 ? 0 : 1;
}
