#pragma once

#include <functional>

namespace platform {

// Turns SIGTERM and SIGINT into a call of `onExitRequest` from the event loop,
// so that a service manager or a terminal stops the program the orderly way. A
// modal message box open at that moment is closed.
void installExitSignalHandlers(std::function<void()> onExitRequest);

} // namespace platform
