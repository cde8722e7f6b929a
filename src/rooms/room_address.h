#pragma once
// A room's address text and the controller number it gives. Part of the module
// MZ_alluse.

#include <QString>

namespace MZ_alluse {

// Controller number of a dotted address: blanks removed, the fourth of the
// "."-separated parts as a number; 0 when it is missing, not a number, 0 or 255.
int Fun_IP末段(const QString& text);

} // namespace MZ_alluse
