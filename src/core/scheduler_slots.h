#pragma once
// The seven timed slots of the scheduler loop, in the order a pass tests them.

#include "core/program.h"

#include <array>
#include <cstdint>

namespace M_项目使用 {

void Fun_任务2ms(const M_00_main::Program& program);
void Fun_任务10ms(const M_00_main::Program& program);
void Fun_任务50ms(const M_00_main::Program& program);
void Fun_任务100ms(const M_00_main::Program& program);
void Fun_任务250ms(const M_00_main::Program& program);
void Fun_任务500ms(const M_00_main::Program& program);
void Fun_任务1000ms(const M_00_main::Program& program);

struct Slot {
    std::uint32_t periodMs; // runs when at least this much time passed since its last run
    void (*run)(const M_00_main::Program& program);
    // After how many periods from its last run an idle loop must wake up for this
    // slot; 0 when it need not wake at all. Empty slots, or slots whose run would
    // change nothing at the moment, need not wake it; they still run whenever a
    // pass finds them due.
    std::uint32_t (*periodsUntilWork)(const M_00_main::Program& program);
};

inline constexpr int kSlotCount = 7;
const std::array<Slot, kSlotCount>& slotTable();

} // namespace M_项目使用
