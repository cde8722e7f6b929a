#pragma once
// Every value the program's modules share (room and state tables, settings, cashier
// values, serial buffers and indicators, the port handle, the password, the save
// countdown, the exit request, the settings-file path and the scheduler loop's
// state) as at start.

// Puts every shared value back as at start.
void resetAllSharedValues();

// Shared values as at start while the guard lives, and again when it goes, so no
// test sees what another left behind.
class SharedValuesGuard {
  public:
    SharedValuesGuard() { resetAllSharedValues(); }
    ~SharedValuesGuard() { resetAllSharedValues(); }
    SharedValuesGuard(const SharedValuesGuard&) = delete;
    SharedValuesGuard& operator=(const SharedValuesGuard&) = delete;
};
