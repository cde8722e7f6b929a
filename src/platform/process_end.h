#pragma once

#include "platform/test_seam.h"

#include <functional>

namespace platform {

// Ends the process at once: no window handler runs and open ports and sockets are
// released by the process ending. With a test hook set, the hook runs instead
// and the call returns.
void endProcess(int status);

// Test seam: while it lasts, the hook runs instead of the process ending.
TestSeam endProcessHookForTest(std::function<void(int)> hook);

} // namespace platform
