#pragma once
// Layout of the parameter file, shared by its writer and its reader.
//
//   0    4  signature 19 12 04 00
//   4    4  offset of section 1 (big-endian), always 100
//   8    4  offset of section 2 (big-endian), right after section 1
//   12  88  zero
//   100     section 1: marker A0; RoomCount (16-bit); ComPort, FontSize,
//           QueryInterval, RepeatCount (a byte each); 24 zero bytes; text fields
//           RoomName 1-254, RoomAddress 1-254, SettingsPassword, CashierHost
//           section 2: marker A0; for states 1-10: StateScene, StateLock (a byte
//           each), StateDelay (16-bit, two's complement), text fields StateNLink, StateLink
//
// Numbers are big-endian. A text field is a length byte (4 x characters, at most
// 30 characters) followed by the characters as UTF-16 big-endian.

#include <QStringView>
#include <array>
#include <cstdint>

namespace M_参数保存::format {

inline constexpr std::array<std::uint8_t, 4> kSignature{0x19, 0x12, 0x04, 0x00};
inline constexpr int kSection1OffsetAt = 4;
inline constexpr int kSection2OffsetAt = 8;
inline constexpr int kHeaderSize = 100;
inline constexpr std::uint8_t kSectionMarker = 0xA0;
inline constexpr int kReservedBytes = 24;

// Longest file ever read; anything beyond is ignored.
inline constexpr int kMaxFileBytes = 65537;

// Value ranges the fields can carry.
inline constexpr int kMaxByte = 255;
inline constexpr int kMax16Bit = 32767;
inline constexpr int kMinSigned16 = -32768; // StateDelay only, stored as two's complement
inline constexpr int kMinRoomCount = 1;

// What an empty field is read as, for the fields that must not be 0 or empty.
inline constexpr int kDefaultQueryInterval = 10;
inline constexpr int kDefaultRepeatCount = 1;

} // namespace M_参数保存::format
