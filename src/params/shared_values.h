#pragma once
// The process-wide tables and settings that the windows, the room cycle, the
// cashier client and the parameter file share. They live here, below the units
// that use them, because the parameter file stores them and the windows and the
// room cycle (above it) read and write them. All run on the one UI thread.

#include <QString>
#include <array>
#include <cstdint>

// Room table: index = room number (1 to RoomCount in use, element 0 unused).
namespace M_房间 {

inline constexpr int kMaxRooms = 254;

extern std::array<QString, kMaxRooms + 1> RoomName;
extern std::array<QString, kMaxRooms + 1> RoomAddress;
extern std::array<std::int32_t, kMaxRooms + 1> RoomState;
extern std::array<std::int32_t, kMaxRooms + 1> RoomLastState;
extern std::array<std::int32_t, kMaxRooms + 1> RoomDelayCount;

extern std::int32_t RoomCount;   // rooms in use, 1 to 254
extern std::int32_t FontSize;    // font size of the room buttons
extern std::int32_t RepeatCount; // carried in every scene command, 1 to 10
extern std::int32_t CurPage;     // page of 100 rooms shown on the main window
extern std::int32_t SelIndex;    // room button last clicked, 1 to 100
extern std::int32_t StateCursor; // state the room cycle examined last, 0 at start

} // namespace M_房间

// State table: index = state code 1 to 10; index 0 is the settings window's copy slot.
namespace M_项目使用 {

inline constexpr int kStateCount = 10;

extern std::array<std::int32_t, kStateCount + 1> StateScene;
extern std::array<std::int32_t, kStateCount + 1> StateLock;
extern std::array<std::int32_t, kStateCount + 1> StateDelay;
extern std::array<QString, kStateCount + 1> StateNLink;
extern std::array<QString, kStateCount + 1> StateLink;

// Cashier client values.
extern QString CashierHost;           // host name or dotted address of the cashier server
extern std::int32_t QueryInterval;    // seconds between two requests
extern QString AccessToken;           // empty until the server gave one
extern std::int32_t NetLinkCountdown; // network indicator lit while above 0

} // namespace M_项目使用

namespace M_参数保存 {
extern QString SettingsPassword; // opens the settings window
} // namespace M_参数保存
