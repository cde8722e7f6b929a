#pragma once

#include <functional>

namespace platform {

// Ends the process at once: no window handler runs and open ports and sockets are
// released by the process ending. With a test hook set, the hook runs instead
// and the call returns.
void endProcess(int status);

void setEndProcessHookForTest(std::function<void(int)> hook);

} // namespace platform
