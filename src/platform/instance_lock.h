#pragma once

#include <QString>

namespace platform {

// Takes the single-instance lock of the program folder: an exclusive lock on a
// file there, held until the process ends. False when another running program
// in the same folder holds it.
bool acquireInstanceLock(const QString& folder);

} // namespace platform
