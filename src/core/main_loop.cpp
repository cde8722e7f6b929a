#include "core/main_loop.h"

#include "cashier/cashier_exchange.h"
#include "cashier/form_tcpip.h"
#include "core/scheduler_slots.h"
#include "core/service_supervision.h"
#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/app_state.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/event_pump.h"
#include "platform/exit_signals.h"
#include "platform/instance_lock.h"
#include "platform/log_categories.h"
#include "platform/process_end.h"
#include "platform/program_folder.h"
#include "platform/serial_device.h"
#include "platform/window_system.h"
#include "rooms/form_main.h"
#include "rooms/main_window_load.h"
#include "serial/mz_alluse.h"
#include "serial/serial_exchange.h"

#include <QCoreApplication>
#include <optional>

namespace M_00_main {
namespace {

constexpr std::int32_t kStoppingPasses = 50;
constexpr std::uint32_t kLongestIdleWaitMs = 1000;

LoopState state;
std::function<void(int)> loopObserver;
// Made when the program starts; none in tests that run passes of their own.
std::optional<ServiceSupervision> supervision;

void report(int event) {
    if (loopObserver)
        loopObserver(event);
}

void runDueSlots(const Program& program) {
    const auto& slots = M_项目使用::slotTable();
    for (int i = 0; i < M_项目使用::kSlotCount; ++i) {
        if (platform::elapsedMs(state.NowMs, state.LastRunMs[i]) < slots[i].periodMs)
            continue;
        state.LastRunMs[i] = state.NowMs;
        report(i);
        slots[i].run(program);
    }
}

void closeConnectionOnce(const Program& program) {
    report(kCloseConnectionEvent);
    if (program.cashier)
        program.cashier->Fun_关闭连接();
}

void shutdownStep(const Program& program) {
    if (state.ExitPasses == 0) {
        qCInfo(logLoop) << "stopping";
        if (supervision)
            supervision->stopping();
        state.LoopStopped = true;
        closeConnectionOnce(program);
        state.ExitPasses = 1;
    }
    if (state.ExitPasses == kStoppingPasses) {
        // Last of all, so that a change made during the stopping passes is kept too.
        M_参数保存::saveBeforeStop();
        qCInfo(logLoop) << "stopped";
        platform::endProcess(0);
        return; // only reached when a test replaces the process end
    }
    if (appValues().ExitFlag && state.ExitPasses >= 1)
        ++state.ExitPasses;
    MZ_alluse::Fun_延时(1);
}

// Between passes an idle loop sleeps in the event loop until an event arrives or a
// slot falls due, so it uses no CPU while nothing happens.
void waitForWork(const Program& program) {
    if (state.LoopStopped)
        return;
    const std::uint32_t wait = msUntilNextWake(platform::timeGetTime(), program);
    if (wait > 0)
        platform::waitForEvents(wait);
}

void logStart(const QString& folder) {
    qCInfo(logLoop).noquote() << "roombridge" << QCoreApplication::applicationVersion()
                              << "starting, program folder" << folder;
}

// What the settings decided: the line and the server the bridge works with.
void logReady() {
    const int port = MZ_alluse::serialValues().ComPort;
    qCInfo(logLoop).noquote() << QStringLiteral("ready: port COM%1 (%2), cashier %3, %4 rooms")
                                     .arg(port)
                                     .arg(platform::serialPortDevicePath(port))
                                     .arg(M_项目使用::projectValues().CashierHost)
                                     .arg(M_房间::roomValues().RoomCount);
}

} // namespace

LoopState& loopState() {
    return state;
}

std::uint32_t msUntilNextWake(std::uint32_t now, const Program& program) {
    std::uint32_t wait = kLongestIdleWaitMs;
    const auto& slots = M_项目使用::slotTable();
    // Longest period first: a slot that cannot fall due before the wait found so far
    // is not asked whether it has work (asking the grid costs most).
    for (int i = M_项目使用::kSlotCount - 1; i >= 0; --i) {
        const std::uint32_t elapsed = platform::elapsedMs(now, state.LastRunMs[i]);
        const auto leftAfter = [&](std::uint32_t periods) {
            const std::uint32_t due = periods * slots[i].periodMs;
            return elapsed >= due ? 0u : due - elapsed;
        };
        if (leftAfter(1) >= wait)
            continue;
        const std::uint32_t periods = slots[i].periodsUntilWork(program);
        if (periods != 0)
            wait = std::min(wait, leftAfter(periods));
    }
    return wait;
}

Program createProgram() {
    Program program;
    program.serial = new SerialExchange();
    program.cashier = new CashierExchange();
    program.http = new Form_TCPIP(*program.cashier);
    program.main = new Form主窗体();
    M_房间::loadMainWindow(*program.main);
    Form_TCPIP* httpWindow = program.http;
    program.main->setHttpWindowShower([httpWindow] {
        httpWindow->show();
        httpWindow->raise();
        httpWindow->activateWindow();
    });
    if (platform::windowsSeen())
        program.main->show();
    return program;
}

void Fun_主循环(const Program& program) {
    platform::pumpEvents();
    platform::timeBeginPeriod(1);
    state.NowMs = platform::timeGetTime();
    platform::pumpEvents();
    if (!state.LoopStopped)
        runDueSlots(program);
    platform::pumpEvents();
    if (appValues().ExitFlag)
        shutdownStep(program);
}

int Main() {
    const QString folder = platform::programFolder();
    appValues().IniPath = folder + QStringLiteral("/system.ini");
    // Handlers first, so that a stop request arriving during start-up is not lost.
    platform::installExitSignalHandlers([] { appValues().ExitFlag = true; });
    if (!platform::acquireInstanceLock(folder))
        return 0;
    // Only the instance that holds the folder writes its log.
    platform::installEventLog(folder);
    logStart(folder);

    // Decided before the windows are made: the main window's load may already show
    // a box ("文件错误！"), which under a service nobody could ever close.
    const bool seen = platform::windowsCanBeSeen();
    platform::setWindowsSeen(seen);
    if (!seen)
        qCInfo(logLoop) << "nobody can see the windows here: none is shown, message boxes go to "
                           "the log";
    const Program program = createProgram();
    logReady();

    MZ_alluse::Fun_延时(100);
    state.NowMs = platform::timeGetTime();
    supervision.emplace();
    for (;;) {
        waitForWork(program);
        Fun_主循环(program);
        supervision->afterPass(platform::timeGetTime());
    }
}

platform::TestSeam loopObserverForTest(std::function<void(int)> observer) {
    return platform::replaceForTest(loopObserver, std::move(observer));
}

void resetLoopForTest() {
    state = LoopState{};
    appValues().ExitFlag = false;
}

} // namespace M_00_main
