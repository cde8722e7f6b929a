/*
 * Applies a cashier report to the room table: each in-use room with exactly that name takes the
 * reported state, and only real changes are logged.
 */
#include "rooms/room_state_update.h"

#include "params/shared_values.h"
#include "platform/log_categories.h"
#include "platform/number_text.h"

#include <algorithm>
#include <limits>

namespace M_房间 {

void Fun_房态更新(const QString& name, const QString& status) {
    const auto code = platform::textToInt32(status);
    if (!code)
        return;
    // The walk indexes the tables by room number, so it stays inside them even
    // when RoomCount is damaged.
    const int roomsInUse = std::clamp(roomValues().RoomCount, 0, kMaxRooms);
    for (int room = 1; room <= roomsInUse; ++room) {
        // There is no break after a match, so rooms sharing a name all take the state.
        if (roomValues().RoomName[room] != name)
            continue;
        const auto state = static_cast<std::int32_t>(*code);
        // Checked before the store so the log shows the old state; a repeated report logs nothing.
        if (roomValues().RoomState[room] != state)
            qCInfo(logRooms).noquote() << QStringLiteral("room %1 \"%2\": state %3 -> %4")
                                              .arg(room)
                                              .arg(name)
                                              .arg(roomValues().RoomState[room])
                                              .arg(state);
        roomValues().RoomState[room] = state;
    }
}

} // namespace M_房间
