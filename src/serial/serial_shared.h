#pragma once
// Byte buffers and indicators shared by the serial link: the receive buffer that
// the receive pass fills and the frame parser consumes, the last accepted frame,
// the payload of the next frame to send, and the reply indicators.

#include <array>
#include <cstdint>

namespace MZ_alluse {

inline constexpr int kRxBuffMax = 2000; // RxBuff holds indexes 0 to 2000
inline constexpr int kDataMax = 4000;   // RxData and TxData hold indexes 0 to 4000

extern int ComPort;
extern std::array<std::uint8_t, kRxBuffMax + 1> RxBuff;
extern int RxCount;
extern std::uint8_t RxCmd;
extern int RxLen;
extern std::array<std::uint8_t, kDataMax + 1> RxData;
extern std::array<std::uint8_t, kDataMax + 1> TxData;
extern bool RxReply;
extern int SerialLinkCountdown;

} // namespace MZ_alluse
