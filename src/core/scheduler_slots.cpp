#include "core/scheduler_slots.h"

#include "cashier/form_tcpip.h"
#include "params/parameter_file.h"
#include "platform/window_system.h"
#include "rooms/form_main.h"
#include "rooms/room_buttons.h"
#include "rooms/room_cycle.h"

namespace M_项目使用 {
namespace {
std::uint32_t never() {
    return 0;
}
std::uint32_t everyPeriod() {
    return 1;
}
std::uint32_t whenSaveFallsDue() {
    return M_参数保存::saveFallsDueSoon() ? 1 : 0;
}
// The lamps and the grid are only shown: when nobody sees the windows, their
// changes wait for a pass that runs anyway instead of waking the loop.
std::uint32_t whenIndicatorsChange() {
    return platform::windowsSeen() ? Form主窗体::indicatorStepsUntilChange() : 0;
}
std::uint32_t whenGridChanges() {
    return platform::windowsSeen() && M_房间::gridOutOfDate() ? 1 : 0;
}
} // namespace

void Fun_任务2ms() {}

void Fun_任务10ms() {
    if (auto* mainWindow = Form主窗体::instance())
        mainWindow->Fun_连接状态显示();
}

void Fun_任务50ms() {}

void Fun_任务100ms() {
    M_参数保存::Fun_参数保存服务(false);
}

void Fun_任务250ms() {}

void Fun_任务500ms() {
    M_房间::Fun_房间显示刷新();
}

void Fun_任务1000ms() {
    M_房间::Fun_延时倒计();
    if (auto* httpWindow = Form_TCPIP::instance())
        httpWindow->Fun_房态Web循环发送();
    M_房间::Fun_串口收发周期();
}

const std::array<Slot, kSlotCount>& slotTable() {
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
