#include "params/shared_values.h"

namespace M_房间 {
std::array<QString, kMaxRooms + 1> RoomName;
std::array<QString, kMaxRooms + 1> RoomAddress;
std::array<std::int32_t, kMaxRooms + 1> RoomState{};
std::array<std::int32_t, kMaxRooms + 1> RoomLastState{};
std::array<std::int32_t, kMaxRooms + 1> RoomDelayCount{};
std::int32_t RoomCount = 0;
std::int32_t FontSize = 0;
std::int32_t RepeatCount = 0;
std::int32_t CurPage = 0;
std::int32_t SelIndex = 0;
std::int32_t StateCursor = 0;
} // namespace M_房间

namespace M_项目使用 {
std::array<std::int32_t, kStateCount + 1> StateScene{};
std::array<std::int32_t, kStateCount + 1> StateLock{};
std::array<std::int32_t, kStateCount + 1> StateDelay{};
std::array<QString, kStateCount + 1> StateNLink;
std::array<QString, kStateCount + 1> StateLink;
QString CashierHost;
std::int32_t QueryInterval = 0;
QString AccessToken;
std::int32_t NetLinkCountdown = 0;
} // namespace M_项目使用

namespace M_参数保存 {
QString SettingsPassword;
} // namespace M_参数保存
