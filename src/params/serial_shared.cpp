/*
 * Keeps one serial-link table per process, built on first use.
 */
#include "params/serial_shared.h"

namespace MZ_alluse {

SerialValues& serialValues() {
    static SerialValues values;
    return values;
}

void resetSerialValues() {
    serialValues() = {};
}

} // namespace MZ_alluse
