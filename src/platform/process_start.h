#pragma once
// What the process needs before anything else runs, whatever state its starter
// left it in.

namespace platform {

// Run first in main(), before any file is opened:
// - descriptors 0, 1 and 2 that a launcher left closed are opened on /dev/null,
//   so that the next file or pipe the program opens cannot take their numbers
//   (a pipe given number 2 would receive every line written to standard error);
// - SIGPIPE is ignored, so a standard error whose reader went away makes a write
//   fail instead of ending the program;
// - SIGTERM and SIGINT end the program at once until the scheduler loop takes
//   them as stop requests (installExitSignalHandlers).
// Returns false when the descriptors cannot be opened (no /dev/null); the
// program must not go on then.
bool prepareProcess();

} // namespace platform
