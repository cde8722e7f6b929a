#pragma once
// Room states as the cashier server reports them.

#include <QString>

namespace M_房间 {

// Sets RoomState of every room in use whose RoomName equals `name` exactly (case
// matters, nothing trimmed) to the integer in `status`. A status that is not a
// 32-bit integer changes nothing; a name that matches no room changes nothing.
void Fun_房态更新(const QString& name, const QString& status);

} // namespace M_房间
