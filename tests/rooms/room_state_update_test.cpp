// Room states set by name from the cashier server's records.

#include "rooms/room_state_update.h"
#include "support/shared_values_guard.h"

#include "params/shared_values.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The state every room is given before each case, so a room the update leaves alone still shows 7
// afterwards.
constexpr std::int32_t kBefore = 7;

// One call of the update: the room names it starts from, the name and status text passed in, and
// the states of rooms 1 onwards expected afterwards.
struct Case {
    const char* what;
    std::vector<QString> rooms; // names of rooms 1, 2, ...; RoomCount = their number
    QString name;
    QString status;
    std::vector<std::int32_t> states; // of rooms 1, 2, ... afterwards
};

class RoomStateUpdate : public ::testing::Test {
  protected:
    SharedValuesGuard sharedValues;

    // Clears all names and fills every state, index 0 included, with kBefore; room i sits at index
    // i, so names[0] goes to index 1 and index 0 holds no room.
    static void setRooms(const std::vector<QString>& names) {
        M_房间::roomValues().RoomName = {};
        M_房间::roomValues().RoomState.fill(kBefore);
        M_房间::roomValues().RoomCount = static_cast<std::int32_t>(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            M_房间::roomValues().RoomName[i + 1] = names[i];
    }
    // Copies the states of rooms 1 to count, skipping index 0, to compare with a case's expected
    // list.
    static std::vector<std::int32_t> states(std::size_t count) {
        return {M_房间::roomValues().RoomState.begin() + 1,
                M_房间::roomValues().RoomState.begin() + 1 + static_cast<std::ptrdiff_t>(count)};
    }
};

TEST_F(RoomStateUpdate, Cases) {
    const QString v = QStringLiteral("V01");
    // Names must match exactly, with case and blanks as given. The status must be a whole 32-bit
    // number, with blanks around it or an &H hex form allowed; anything else leaves every state at
    // kBefore.
    const std::vector<Case> cases{
        {"one match", {"101", "102"}, "102", "3", {kBefore, 3}},
        {"every room of a name", {"101", "102", "101"}, "101", "4", {4, kBefore, 4}},
        {"Chinese name", {"房1", "房2"}, "房2", "10", {kBefore, 10}},
        {"case differs", {"V01"}, "v01", "3", {kBefore}},
        {"trailing blank in the record", {"101"}, "101 ", "3", {kBefore}},
        {"trailing blank in the room name", {"101 "}, "101", "3", {kBefore}},
        {"no such room", {"101"}, "999", "3", {kBefore}},
        {"empty name matches an unnamed room", {"", "101"}, "", "2", {2, kBefore}},
        {"state 0", {"101"}, "101", "0", {0}},
        {"above 10 and negative are kept", {"101", "102"}, "101", "-1", {-1, kBefore}},
        {"blanks around the status", {"101"}, "101", " 5 ", {5}},
        {"hex status", {"101"}, "101", "&H0A", {10}},
        {"largest 32-bit", {"101"}, "101", "2147483647", {2147483647}},
        {"smallest 32-bit", {"101"}, "101", "-2147483648", {INT32_MIN}},
        {"beyond 32 bits", {"101"}, "101", "2147483648", {kBefore}},
        {"not a number", {"101"}, "101", "busy", {kBefore}},
        {"empty status", {"101"}, "101", "", {kBefore}},
        {"decimal fraction", {"101"}, "101", "3.5", {kBefore}},
        {"number with text after it", {"101"}, "101", "3a", {kBefore}},
    };
    for (const auto& c : cases) {
        setRooms(c.rooms);
        M_房间::Fun_房态更新(c.name, c.status);
        EXPECT_EQ(states(c.rooms.size()), c.states) << c.what;
    }
}

// Three rooms share the name but RoomCount is 2, so only rooms 1 and 2 change and room 3 keeps 7.
TEST_F(RoomStateUpdate, OnlyRoomsInUseAreWalked) {
    setRooms({"101", "101", "101"});
    M_房间::roomValues().RoomCount = 2;
    M_房间::Fun_房态更新(QStringLiteral("101"), QStringLiteral("6"));
    EXPECT_EQ(states(3), (std::vector<std::int32_t>{6, 6, kBefore}));
}

// Every slot is named 101, so any slot the walk reaches takes state 2.
TEST_F(RoomStateUpdate, ADamagedRoomCountStaysInsideTheTable) {
    setRooms({});
    M_房间::roomValues().RoomName.fill(QStringLiteral("101"));
    for (std::int32_t damaged : {1000, -5}) {
        M_房间::roomValues().RoomState.fill(kBefore);
        M_房间::roomValues().RoomCount = damaged;
        M_房间::Fun_房态更新(QStringLiteral("101"), QStringLiteral("2"));
        EXPECT_EQ(M_房间::roomValues().RoomState[0], kBefore) << damaged;
        // With 1000 the walk still reaches room 254 and never writes index 0; with -5 no room is
        // walked at all.
        EXPECT_EQ(M_房间::roomValues().RoomState[254], damaged > 0 ? 2 : kBefore) << damaged;
    }
}

} // namespace
