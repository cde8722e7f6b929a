// Long run: the real roombridge in a temporary program folder with both
// simulators for a set time, while the rooms change, the line is cut and the
// cashier stalls on a schedule. Prints the frames sent, the worst spacing of the
// frames, peak memory (VmHWM) and open files at the start and at the end.
//   bench_long_run [seconds]      (default 180; 3600 for an hour)
//
// Every minute: the rooms' states change every 5 s; at 20 s the controller line
// is cut for 5 s (the device vanishes, a new one comes behind the same COM3 link);
// at 40 s the cashier server stalls for 10 s (accepts, never answers, then closes).

#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "support/cashier_sim_process.h"
#include "support/line_and_process_figures.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kRooms = 10;
constexpr int kComPort = 3;
constexpr int kQueryIntervalS = 3;
const QString kCashierAddress = QStringLiteral("127.0.17.1");

// Rooms 101 to 110 (controllers 101 to 110), states 1 to 4 with scenes, state 3
// with a delay of 2 s.
bool writeSettings(const QString& path) {
    resetAllSharedValues();
    M_房间::roomValues().RoomCount = kRooms;
    M_房间::roomValues().RepeatCount = 1;
    for (int room = 1; room <= kRooms; ++room) {
        M_房间::roomValues().RoomName[room] = QString::number(100 + room);
        M_房间::roomValues().RoomAddress[room] = QStringLiteral("192.168.1.%1").arg(100 + room);
    }
    for (int state = 1; state <= 4; ++state)
        M_项目使用::projectValues().StateScene[state] = state + 1;
    M_项目使用::projectValues().StateDelay[3] = 2;
    M_项目使用::projectValues().QueryInterval = kQueryIntervalS;
    M_项目使用::projectValues().CashierHost = kCashierAddress;
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    MZ_alluse::serialValues().ComPort = kComPort;
    return !writeParameterFile(path).isEmpty();
}

void writeRandomRooms(const QString& path, std::mt19937& random) {
    QByteArray lines;
    for (int room = 1; room <= kRooms; ++room)
        lines += QByteArray::number(100 + room) + ' ' + QByteArray::number(random() % 5) + '\n';
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(lines);
}

class LongRun {
  public:
    bool start() {
        if (!folder.ready() || !writeSettings(folder.filePath(QStringLiteral("Save.KP42"))))
            return false;
        writeRandomRooms(roomsFile(), random);
        startCashier({});
        startLine();
        program = folder.start();
        return cashier->ready() && lines.back()->ready() && program->state() == QProcess::Running;
    }

    qint64 pid() const { return program->processId(); }
    bool running() const { return program->state() == QProcess::Running; }

    // One second of the schedule, `second` counted from the start.
    void step(int second) {
        const int inMinute = second % 60;
        if (inMinute % 5 == 0)
            writeRandomRooms(roomsFile(), random);
        if (inMinute == 20)
            cutLine();
        if (inMinute == 25)
            startLine();
        if (inMinute == 40)
            startCashier(
                {QStringLiteral("--hang"), QStringLiteral("--fault-for"), QStringLiteral("10000")});
        // Reading the simulators' output keeps their pipes from filling up.
        lines.back()->lines();
        cashier->lines();
        QThread::msleep(1000);
    }

    int stop() {
        program->terminate();
        program->waitForFinished(15000);
        return program->exitStatus() == QProcess::NormalExit ? program->exitCode() : -1;
    }

    // Frames and worst spacing over every line that was behind COM3.
    std::pair<std::size_t, int> frames() {
        std::size_t count = 0;
        int worst = 0;
        for (const auto& line : lines) {
            const auto frames = framesIn(line->lines());
            count += frames.size();
            worst = std::max(worst, worstGap(frames));
        }
        return {count, worst};
    }

    int lineCuts = 0;
    int cashierStalls = 0;

  private:
    QString roomsFile() const { return folder.filePath(QStringLiteral("rooms.txt")); }
    QString comLink() const { return folder.filePath(QStringLiteral("COM%1").arg(kComPort)); }

    void startCashier(const QStringList& faultOptions) {
        cashier.reset();
        cashierStalls += faultOptions.isEmpty() ? 0 : 1;
        cashier =
            std::make_unique<CashierSim>(QStringList{QStringLiteral("--address"), kCashierAddress,
                                                     QStringLiteral("--rooms"), roomsFile()} +
                                         faultOptions);
    }

    void startLine() {
        lines.push_back(
            std::make_unique<ControllerSim>(QStringList{QStringLiteral("--link"), comLink()}));
    }

    // Unplugged: the link points into the folder, where nothing is, and the
    // simulator behind it ends at once.
    void cutLine() {
        QFile::remove(comLink());
        QFile::link(folder.filePath(QStringLiteral("unplugged")), comLink());
        lines.back()->kill();
        ++lineCuts;
    }

    ProgramFolder folder;
    std::mt19937 random{20261212};
    std::unique_ptr<CashierSim> cashier;
    std::vector<std::unique_ptr<ControllerSim>> lines;
    std::unique_ptr<QProcess> program;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(30, std::atoi(argv[1])) : 180;
    LongRun run;
    if (!run.start()) {
        std::fprintf(stderr, "cannot start the program and the simulators\n");
        return 1;
    }
    QThread::sleep(3); // start-up is not part of the figures
    const long startKiB = peakMemoryKiB(run.pid());
    const int startFds = openFileCount(run.pid());
    for (int second = 3; second < seconds && run.running(); ++second)
        run.step(second);
    const bool running = run.running();
    const long endKiB = peakMemoryKiB(run.pid());
    const int endFds = openFileCount(run.pid());
    const int exitCode = running ? run.stop() : -1;
    const auto [frames, worst] = run.frames();

    std::printf(
        "long run of %d s: %d line cuts, %d cashier stalls; program %s\n", seconds, run.lineCuts,
        run.cashierStalls,
        running ? (exitCode == 0 ? "ran throughout and stopped cleanly" : "did not stop cleanly")
                : "ENDED EARLY");
    std::printf("frames sent: %zu; worst spacing while the line was there: %d ms\n", frames, worst);
    std::printf("VmHWM: %ld KiB at the start, %ld KiB at the end\n", startKiB, endKiB);
    std::printf("open files: %d at the start, %d at the end\n", startFds, endFds);
    return running && exitCode == 0 ? 0 : 1;
}
