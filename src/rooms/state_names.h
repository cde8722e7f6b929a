#pragma once
// Display names of the room states 1 to 10, as the operator wrote them in the
// settings file "system.ini" under the keys 房态01 to 房态10.

#include <QString>

namespace M_房间 {

// The name of state `state`; empty when the file or the key is missing.
QString stateName(int state);

} // namespace M_房间
