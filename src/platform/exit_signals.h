#pragma once

#include <functional>

namespace platform {

// Until installExitSignalHandlers is called, SIGTERM and SIGINT end the program
// at once with status 0 and one line on standard error (see prepareProcess).
void endAtOnceOnStopSignals();

// Turns SIGTERM and SIGINT into a call of `onExitRequest` from the event loop,
// so that a service manager or a terminal stops the program the orderly way. A
// modal message box open at that moment is closed.
void installExitSignalHandlers(std::function<void()> onExitRequest);

} // namespace platform
