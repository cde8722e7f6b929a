#pragma once
// The process-wide tables and settings that the windows, the room cycle, the
// cashier client and the parameter file share. They live here, below the units
// that use them, because the parameter file stores them and the windows and the
// room cycle (above it) read and write them. All run on the one UI thread.

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

// Room table: index = room number (1 to RoomCount in use, element 0 unused).
namespace M_房间 {

inline constexpr int kMaxRooms = 254;

struct RoomValues {
    std::array<QString, kMaxRooms + 1> RoomName;
    std::array<QString, kMaxRooms + 1> RoomAddress;
    std::array<std::int32_t, kMaxRooms + 1> RoomState{};
    std::array<std::int32_t, kMaxRooms + 1> RoomLastState{};
    std::array<std::int32_t, kMaxRooms + 1> RoomDelayCount{};

    std::int32_t RoomCount = 0;   // rooms in use, 1 to 254
    std::int32_t FontSize = 0;    // font size of the room buttons
    std::int32_t RepeatCount = 0; // carried in every scene command, 1 to 10
    std::int32_t CurPage = 0;     // page of 100 rooms shown on the main window
    std::int32_t SelIndex = 0;    // room button last clicked, 1 to 100
    std::int32_t StateCursor = 0; // state the room cycle examined last, 0 at start
};

// The room table of the process.
RoomValues& roomValues();
// Puts every value of the room table back as at start.
void resetRoomValues();

} // namespace M_房间

// State table: index = state code 1 to 10; index 0 is the settings window's copy slot.
namespace M_项目使用 {

inline constexpr int kStateCount = 10;

struct ProjectValues {
    std::array<std::int32_t, kStateCount + 1> StateScene{};
    std::array<std::int32_t, kStateCount + 1> StateLock{};
    std::array<std::int32_t, kStateCount + 1> StateDelay{};
    std::array<QString, kStateCount + 1> StateNLink;
    std::array<QString, kStateCount + 1> StateLink;

    // Cashier client values.
    QString CashierHost;               // host name or dotted address of the cashier server
    std::int32_t QueryInterval = 0;    // seconds between two requests
    QString AccessToken;               // empty until the server gave one
    std::int32_t NetLinkCountdown = 0; // network indicator lit while above 0
    // Clock value of the cashier's last answer; none before the first. The status
    // line a service manager shows says how long ago it was.
    std::optional<std::uint32_t> lastAnswerMs;
};

// The state table and the cashier client values of the process.
ProjectValues& projectValues();
// Puts every value back as at start.
void resetProjectValues();

} // namespace M_项目使用

namespace M_参数保存 {

// The settings password until the parameter file holds another.
inline constexpr QStringView kDefaultPassword = u"3629";

struct ParameterValues {
    QString SettingsPassword; // opens the settings window
    // Service calls of the 100 ms slot left before the file is written; 0 when no
    // save is pending.
    std::int32_t SaveCountdown = 0;
    // The file read at start could not be read as a parameter file: it is kept
    // beside as "Save.KP42.bad" before the first save replaces it.
    bool KeepUnreadableFile = false;
};

ParameterValues& parameterValues();
// Puts the password, the save countdown and the unreadable-file mark back as
// at start.
void resetParameterValues();

} // namespace M_参数保存
