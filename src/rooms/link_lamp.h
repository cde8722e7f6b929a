#pragma once
// The stepping of one link indicator. Each step of the 10 ms slot shows the lamp
// lit while its count is above 0 and then counts it down by one, so a count of 20
// keeps the lamp lit for 20 steps, 0.2 s. An idle loop does not run the slot every
// 10 ms, so a pass takes the steps that 10 ms steps would have taken. Those are
// counted from the step that first finds a count set anew: the time before the
// reply or answer was seen (an exchange waiting for it, a loop asleep) is never
// counted against the lamp.

#include <cstdint>

class LinkLampSteps {
  public:
    static constexpr std::uint32_t kStepMs = 10;

    // Steps `countdown` as far as steps every 10 ms since the count was set would
    // have taken it, and at least once; gives whether the lamp is lit.
    bool step(int& countdown, std::uint32_t nowMs);
    // In how many 10 ms periods after the last step the lamp changes colour (lights
    // up, takes up a count set anew, or goes dark); 0 when it will not.
    std::uint32_t periodsUntilChange(int countdown) const;
    bool isLit() const { return lit; }

  private:
    std::uint32_t countStartMs = 0; // clock at the step that found the count set
    std::uint32_t stepsTaken = 0;   // steps since then, that one included
    std::uint32_t lastStepMs = 0;
    int countLeft = 0; // the count as the last step left it
    bool lit = false;
};
