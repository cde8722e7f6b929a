// Faults on both lines, with the real executable in a temporary program folder,
// the cashier simulator on a loopback address of the scenario's own and the
// controller simulator behind COM3. Each scenario runs as a ctest entry of its
// own (see CMakeLists.txt), so they run side by side.
//
// Every scenario: the program is started and settles; a fault is put on one side
// for a few seconds and then taken away; afterwards
// - the program is still running and stops cleanly when asked;
// - the frames on the line were a second apart while the controller answered
//   (worst gap 1.35 s), and no further apart than an unanswered exchange allows
//   while it did not;
// - its peak memory grew by less than 5 MiB from the settled state;
// - it recovered: a room state that changed during the fault reaches the line
//   within the query interval after the fault (two when the token had to be
//   fetched anew), and an answering controller is answered again at the first
//   exchange after the fault;
// - the parameter file is byte for byte what it was.

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "support/cashier_sim_process.h"
#include "support/line_and_process_figures.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kComPort = 3;
constexpr int kQueryIntervalS = 2;
constexpr int kFaultMs = 6000;

// One frame a second while the controller answers.
constexpr int kAnsweredGapMs = 1350;
// Without a valid reply an exchange waits out its 300 receive passes, each a read
// of up to 20 bytes (1 ms, and 1 ms a byte, when nothing comes) and a wait of
// more than 1 ms, and the next frame follows in the next run of the 1000 ms slot.
// Half as much again for a busy machine and the sanitizers: the bound is there to
// catch an exchange that does not end, not to time one.
constexpr int kUnansweredGapMs = 1000 + 300 * (21 + 2) * 3 / 2;
// Slot runs are a second apart while the controller answers: an exchange with
// the cashier (connect, 200 ms, answer, 200 ms) and the next frame follow the
// query interval.
constexpr int kExchangeAndFrameMs = 600 + kAnsweredGapMs;

constexpr long kMaxGrowthKiB = 5 * 1024;

enum class Side { cashier, controller, device };

struct Scenario {
    const char* name;
    Side side;
    QStringList faultOptions;   // of the simulator on that side
    int intervalsToRecover = 1; // query intervals until the rooms are read again
    bool repliesTaken = false;  // the controller's replies are taken despite the fault
    bool tokenRenewed = false;  // a token request follows each refused room-state request
    // The answers during the fault are read: the room that changed is commanded
    // before the fault is over.
    bool readDuringFault = false;
    // A text the event log must hold afterwards.
    const char* logged = nullptr;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

const Scenario kScenarios[] = {
    {"cashier_refuses", Side::cashier, {"--refuse"}},
    {"cashier_never_answers", Side::cashier, {"--hang"}},
    {"cashier_one_byte_a_second", Side::cashier, {"--trickle", "1000"}},
    {"cashier_closes_mid_answer", Side::cashier, {"--cut-at", "120"}},
    {"cashier_sends_50_mb", Side::cashier, {"--flood", "52428800"}},
    {"cashier_sends_random_bytes", Side::cashier, {"--random", "65536"}},
    {"cashier_refuses_the_token", Side::cashier, {"--errcode", "40001"}, 2, false, true},
    {"cashier_answers_in_40_byte_chunks",
     Side::cashier,
     {"--chunked", "40"},
     1,
     false,
     false,
     true},
    {"cashier_answers_gzip",
     Side::cashier,
     {"--gzip"},
     1,
     false,
     false,
     false,
     "answered a body encoded as gzip, not its JSON: \"HTTP/1.1 200 OK\""},
    {"cashier_redirects",
     Side::cashier,
     {"--redirect"},
     1,
     false,
     false,
     false,
     "answered a redirect to http://"},
    {"controller_silent", Side::controller, {"--silent"}},
    {"controller_noise", Side::controller, {"--garbage", "64"}, 1, true},
    {"controller_bad_checksums", Side::controller, {"--bad-checksum"}},
    {"device_vanishes", Side::device, {}},
};

QString loopbackAddressOf(const Scenario& scenario) {
    const auto at = std::find_if(std::begin(kScenarios), std::end(kScenarios),
                                 [&](const Scenario& s) { return s.name == scenario.name; });
    return QStringLiteral("127.0.16.%1").arg(10 + (at - std::begin(kScenarios)));
}

// Rooms 101 and 102 (controllers 101 and 102), state 2 = scene 4, a short query
// interval, the cashier at `cashierAddress`, the line on COM3.
QByteArray writeSettings(const QString& path, const QString& cashierAddress) {
    resetAllSharedValues();
    M_房间::roomValues().RoomCount = 2;
    M_房间::roomValues().RepeatCount = 1;
    for (int room = 1; room <= 2; ++room) {
        M_房间::roomValues().RoomName[room] = QString::number(100 + room);
        M_房间::roomValues().RoomAddress[room] = QStringLiteral("192.168.1.%1").arg(100 + room);
    }
    M_项目使用::projectValues().StateScene[2] = 4;
    M_项目使用::projectValues().QueryInterval = kQueryIntervalS;
    M_项目使用::projectValues().CashierHost = cashierAddress;
    M_参数保存::parameterValues().SettingsPassword = QStringLiteral("3629");
    MZ_alluse::serialValues().ComPort = kComPort;
    return writeParameterFile(path);
}

void writeRooms(const QString& path, const QByteArray& lines) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 cashierLineEpochMs(const QString& line) {
    return line.mid(1, line.indexOf(u']') - 1).remove(u'.').toLongLong();
}

int cashierLineTime(const QString& line) {
    return QDateTime::fromMSecsSinceEpoch(cashierLineEpochMs(line)).time().msecsSinceStartOfDay();
}

// Milliseconds from the cashier simulator's "fault over" to the first room-state
// request after it.
std::optional<qint64> firstRoomStateRequestAfterFault(const QStringList& lines) {
    std::optional<qint64> over;
    for (const QString& line : lines) {
        if (!over && line.contains(QStringLiteral("fault over")))
            over = cashierLineEpochMs(line);
        else if (over && line.contains(QStringLiteral("request: ")) &&
                 line.contains(QStringLiteral("/vkgetallroomstateinfo")))
            return cashierLineEpochMs(line) - *over;
    }
    return std::nullopt;
}

// Lets the simulators' output come in until `done` or `timeoutMs` passed.
bool waitFor(ControllerSim& line, const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        line.waitForFrames(line.receivedFrames().size() + 1, 200);
    }
    return true;
}

class FaultScenario : public ::testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        // The sanitizers' quarantine of freed memory would grow the program's peak
        // memory by itself; kept small, the peak is the program's own.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") +
                                    "quarantine_size_mb=1:thread_local_quarantine_size_kb=64");
        ASSERT_TRUE(folder.ready());
        address = loopbackAddressOf(GetParam());
        savedSettings = writeSettings(folder.filePath(QStringLiteral("Save.KP42")), address);
        ASSERT_FALSE(savedSettings.isEmpty());
        roomsFile = folder.filePath(QStringLiteral("rooms.txt"));
        writeRooms(roomsFile, "101 2\n102 0\n");
    }

    std::unique_ptr<CashierSim> startCashier(const QStringList& faultOptions) {
        QStringList arguments{QStringLiteral("--address"), address, QStringLiteral("--rooms"),
                              roomsFile};
        if (!faultOptions.isEmpty())
            arguments << faultOptions << QStringLiteral("--fault-for") << QString::number(kFaultMs);
        auto sim = std::make_unique<CashierSim>(arguments);
        EXPECT_TRUE(sim->ready());
        return sim;
    }

    ControllerSim& startLine(const QStringList& faultOptions) {
        QStringList arguments{QStringLiteral("--link"), comLink()};
        if (!faultOptions.isEmpty())
            arguments << faultOptions << QStringLiteral("--fault-for") << QString::number(kFaultMs);
        lines.push_back(std::make_unique<ControllerSim>(arguments));
        EXPECT_TRUE(lines.back()->ready());
        return *lines.back();
    }

    QString comLink() const { return folder.filePath(QStringLiteral("COM%1").arg(kComPort)); }

    // The device is unplugged: its link points at a path in the folder where
    // nothing is (never at a terminal number the system may hand out again), and
    // the simulator behind it ends at once.
    void unplugLine() {
        QFile::remove(comLink());
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("unplugged")), comLink()));
        lines.back()->kill();
    }

    // Worst gap between frames of one simulator, counted from frames that came
    // while the controller answered, and from the others.
    struct Gaps {
        int answered = 0;
        int unanswered = 0;
    };
    Gaps frameGaps(const std::function<bool(int)>& answeringAt) {
        Gaps worst;
        for (const auto& line : lines) {
            const auto frames = framesIn(line->lines());
            for (std::size_t i = 1; i < frames.size(); ++i) {
                const int gap = msBetween(frames[i - 1].time, frames[i].time);
                int& slot = answeringAt(frames[i - 1].time) ? worst.answered : worst.unanswered;
                slot = std::max(slot, gap);
            }
        }
        return worst;
    }

    ProgramFolder folder;
    QString address;
    QByteArray savedSettings;
    QString roomsFile;
    std::vector<std::unique_ptr<ControllerSim>> lines;
};

TEST_P(FaultScenario, KeepsCommandingAndRecovers) {
    const Scenario& scenario = GetParam();
    auto cashier = startCashier({});
    ControllerSim* line =
        &startLine(scenario.side == Side::controller ? scenario.faultOptions : QStringList());
    auto program = folder.start();
    const qint64 pid = program->processId();

    // Settled: room 101's command is on the line (the controller faults slow the
    // exchanges down too much for that: there, three seconds of start-up).
    if (scenario.side == Side::controller) {
        QThread::msleep(3000);
    } else {
        ASSERT_TRUE(waitFor(
            *line,
            [&] {
                const auto frames = framesIn(line->lines());
                return std::any_of(frames.begin(), frames.end(),
                                   [](const LineFrame& f) { return commandsController(f, 101); });
            },
            20000))
            << "room 101 was never commanded";
    }
    const long settledKiB = peakMemoryKiB(pid);

    // The fault, and its end on the simulator's own clock.
    std::optional<int> faultOver;
    // A wait for a reply that was running when the fault ended runs out first.
    int recoveryBoundMs = kUnansweredGapMs;
    // The next request goes out within the query interval (counted in runs of the
    // 1000 ms slot), or two when the token must be fetched first.
    const int requestBoundMs = scenario.intervalsToRecover * kQueryIntervalS * kAnsweredGapMs;
    switch (scenario.side) {
    case Side::cashier: {
        cashier.reset();
        writeRooms(roomsFile, "101 2\n102 2\n");
        cashier = startCashier(scenario.faultOptions);
        const auto over = cashier->waitForLine(QStringLiteral("fault over"), kFaultMs + 5000);
        ASSERT_TRUE(over) << "the cashier fault did not end";
        faultOver = cashierLineTime(*over);
        recoveryBoundMs = requestBoundMs + kExchangeAndFrameMs;
        break;
    }
    case Side::controller: {
        const auto over = line->waitForLine(QStringLiteral("fault over"), kFaultMs + 5000);
        ASSERT_TRUE(over) << "the controller fault did not end";
        faultOver = controllerLineTime(*over);
        break;
    }
    case Side::device:
        unplugLine();
        QThread::msleep(kFaultMs / 2);
        faultOver = QTime::currentTime().msecsSinceStartOfDay();
        line = &startLine({});
        break;
    }

    // Recovery: the first frame after the fault that shows it, then a few more.
    const auto recovered = [&]() -> std::optional<int> {
        for (const LineFrame& frame : framesIn(line->lines())) {
            const int since = msBetween(*faultOver, frame.time);
            const bool after = since < kDayMs / 2;
            if (after && (scenario.side != Side::cashier || commandsController(frame, 102)))
                return since;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor(
        *line, [&] { return recovered().has_value(); }, recoveryBoundMs + 5000))
        << "no recovery after the fault; cashier simulator:\n"
        << cashier->lines().join(u'\n').toStdString() << "\nline:\n"
        << line->lines().join(u'\n').toStdString();
    const int recoveryMs = *recovered();
    const qsizetype seen = line->receivedFrames().size();
    line->waitForFrames(seen + 3, 5000);

    const bool stillRunning = program->state() == QProcess::Running;
    const long endKiB = peakMemoryKiB(pid);
    program->terminate();
    const bool ended = program->waitForFinished(15000);

    const auto answeringAt = [&](int time) {
        if (scenario.side != Side::controller || scenario.repliesTaken)
            return true;
        return msBetween(*faultOver, time) < kDayMs / 2;
    };
    const Gaps gaps = frameGaps(answeringAt);
    std::printf("%s: recovered %d ms after the fault; worst gap %d ms answered, %d ms "
                "unanswered; VmHWM %ld -> %ld KiB\n",
                scenario.name, recoveryMs, gaps.answered, gaps.unanswered, settledKiB, endKiB);
    if (scenario.side == Side::cashier) {
        const auto requestMs = firstRoomStateRequestAfterFault(cashier->lines());
        std::printf("%s: first room-state request %lld ms after the fault; requests: %s\n",
                    scenario.name, static_cast<long long>(requestMs.value_or(-1)),
                    qPrintable(cashier->requests().join(QStringLiteral(", "))));
        EXPECT_TRUE(requestMs.has_value());
        EXPECT_LE(requestMs.value_or(0), requestBoundMs);
    }

    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(ended);
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_LE(recoveryMs, recoveryBoundMs);
    EXPECT_GT(gaps.answered, 0);
    EXPECT_LE(gaps.answered, kAnsweredGapMs);
    EXPECT_LE(gaps.unanswered, kUnansweredGapMs);
    EXPECT_GT(settledKiB, 0);
    EXPECT_LT(endKiB - settledKiB, kMaxGrowthKiB);
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("Save.KP42"))), savedSettings);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Save.KP42.tmp"))));
    if (scenario.readDuringFault) {
        const auto frames = framesIn(line->lines());
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const LineFrame& frame) {
            return commandsController(frame, 102) &&
                   msBetween(*faultOver, frame.time) >= kDayMs / 2;
        })) << "the room that changed was not commanded during the fault";
    }
    if (scenario.logged) {
        const QString log =
            QString::fromUtf8(fileBytes(folder.filePath(QStringLiteral("roombridge.log"))));
        EXPECT_TRUE(log.contains(QString::fromUtf8(scenario.logged))) << log.toStdString();
    }
    if (scenario.tokenRenewed) {
        const QStringList requests = cashier->requests();
        const auto roomStates =
            std::find_if(requests.begin(), requests.end(), [](const QString& r) {
                return r.contains(QStringLiteral("/vkgetallroomstateinfo"));
            });
        ASSERT_NE(roomStates, requests.end());
        EXPECT_TRUE(std::find_if(roomStates, requests.end(),
                                 [](const QString& r) {
                                     return r.contains(QStringLiteral("/gettoken"));
                                 }) != requests.end())
            << "the refused token was not renewed";
    }
}

// A host name whose lookup hangs: the program runs in a mount namespace of its
// own where the system's resolver configuration names a name server on loopback
// that takes the question and never answers (and is waited for 30 s). The
// exchange's time-out ends each try; the log says the name could not be looked
// up, not that the server was silent; the frames go on meanwhile. Needs root
// (to make the namespace); skipped without it.
TEST(FaultScenarioLookup, AHangingLookupIsNamedAsALookupAndTheFramesGoOn) {
    if (QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "cannot make a mount namespace here";
    const QByteArray nameServer = "127.0.16.60";
    const int silentServer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silentServer, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    ASSERT_EQ(::inet_pton(AF_INET, nameServer.constData(), &at.sin_addr), 1);
    ASSERT_EQ(::bind(silentServer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const QString host = QStringLiteral("cashier.lookup-hangs.test");
    writeSettings(folder.filePath(QStringLiteral("Save.KP42")), host);
    const QString resolverFile = folder.filePath(QStringLiteral("resolv.conf"));
    writeRooms(resolverFile, "nameserver " + nameServer + "\noptions timeout:30 attempts:1\n");
    ControllerSim line({QStringLiteral("--link"), folder.filePath(QStringLiteral("COM3"))});
    ASSERT_TRUE(line.ready());

    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // unshare and sh each replace themselves: the process is the program itself.
    program.start(QStringLiteral("unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount --bind \"$1\" /etc/resolv.conf && exec \"$2\""),
                   QStringLiteral("sh"), resolverFile,
                   folder.filePath(QStringLiteral("roombridge"))});
    ASSERT_TRUE(program.waitForStarted(5000));

    // The first poll at the 2nd second, then 21 s for the time-out; slack besides.
    const QString logPath = folder.filePath(QStringLiteral("roombridge.log"));
    const QString named = QStringLiteral("cashier: cannot look up %1: no answer in 21 s").arg(host);
    QElapsedTimer waited;
    waited.start();
    while (!QString::fromUtf8(fileBytes(logPath)).contains(named) && waited.elapsed() < 40000)
        line.waitForFrames(line.receivedFrames().size() + 1, 500);
    const QString log = QString::fromUtf8(fileBytes(logPath));
    const bool stillRunning = program.state() == QProcess::Running;
    program.terminate();
    const bool ended = program.waitForFinished(15000);
    ::close(silentServer);

    EXPECT_TRUE(log.contains(named)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("did not answer"))) << log.toStdString();
    const auto frames = framesIn(line.lines());
    int worst = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        worst = std::max(worst, msBetween(frames[i - 1].time, frames[i].time));
    std::printf("lookup hangs: %zu frames, worst gap %d ms\n", frames.size(), worst);
    EXPECT_GE(frames.size(), 20u);
    EXPECT_LE(worst, kAnsweredGapMs);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
