/*
 * Fills the scheduler's table of seven slots, each pairing a period, a run function and a wake
 * test. msUntilNextWake asks the wake test how many periods after the slot's last run an idle loop
 * must wake. The run functions touch only the Program parts that are not null, and several slots
 * do no work at all.
 */
#include "core/scheduler_slots.h"

#include "cashier/cashier_exchange.h"
#include "params/parameter_file.h"
#include "platform/window_system.h"
#include "rooms/form_main.h"
#include "rooms/room_buttons.h"
#include "rooms/room_cycle.h"
#include "serial/serial_exchange.h"

namespace M_项目使用 {
namespace {
using M_00_main::Program;

std::uint32_t never(const Program&) {
    return 0;
}
std::uint32_t everyPeriod(const Program&) {
    return 1;
}
std::uint32_t whenSaveFallsDue(const Program&) {
    return M_参数保存::saveFallsDueSoon() ? 1 : 0;
}
// The lamps and the grid are only shown: when nobody sees the windows, their
// changes wait for a pass that runs anyway instead of waking the loop.
std::uint32_t whenIndicatorsChange(const Program& program) {
    // The main window gives the number of periods itself. When nobody sees the windows, or there
    // is no main window, the answer is 0.
    return platform::windowsSeen() && program.main ? program.main->indicatorStepsUntilChange() : 0;
}
std::uint32_t whenGridChanges(const Program& program) {
    return platform::windowsSeen() && program.main && M_房间::gridOutOfDate(*program.main) ? 1 : 0;
}
} // namespace

void Fun_任务2ms(const Program&) {}

void Fun_任务10ms(const Program& program) {
    if (program.main)
        program.main->Fun_连接状态显示();
}

void Fun_任务50ms(const Program&) {}

void Fun_任务100ms(const Program&) {
    M_参数保存::Fun_参数保存服务(false);
}

void Fun_任务250ms(const Program&) {}

void Fun_任务500ms(const Program& program) {
    if (program.main)
        M_房间::Fun_房间显示刷新(*program.main);
}

// Runs the room countdown, then the cashier's room-state sending, then the serial cycle, each part
// only if present.
void Fun_任务1000ms(const Program& program) {
    M_房间::Fun_延时倒计();
    if (program.cashier)
        program.cashier->Fun_房态Web循环发送();
    if (program.serial)
        M_房间::Fun_串口收发周期(*program.serial);
}

const std::array<Slot, kSlotCount>& slotTable() {
    // The index of each entry matches LastRunMs, and the periods must grow with the index, because
    // msUntilNextWake walks from the last entry as the longest. Example: the 1000 ms slot last ran
    // 400 ms ago, so 600 ms remain; everyPeriod then lowers the wait to 600.
    static const std::array<Slot, kSlotCount> table{{
        {2, Fun_任务2ms, never},
        {10, Fun_任务10ms, whenIndicatorsChange},
        {50, Fun_任务50ms, never},
        {100, Fun_任务100ms, whenSaveFallsDue},
        {250, Fun_任务250ms, never},
        {500, Fun_任务500ms, whenGridChanges},
        {1000, Fun_任务1000ms, everyPeriod},
    }};
    return table;
}

} // namespace M_项目使用
