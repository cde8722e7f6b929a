#pragma once

#include <QString>

namespace platform {

// Takes the single-instance lock of the program folder: an exclusive lock on a
// file there, held until the process ends. False when another running program
// in the same folder holds it. A lock file that exists but cannot be written is
// opened for reading and locked all the same; when no lock can be taken at all
// the program runs, and one line on standard error says so.
bool acquireInstanceLock(const QString& folder);

} // namespace platform
