/*
 * Defines the shared serial-link buffers, counters and flags declared in the header, all starting
 * zeroed or false.
 */
#include "serial/serial_shared.h"

namespace MZ_alluse {
int ComPort = 0;
std::array<std::uint8_t, kRxBuffMax + 1> RxBuff{};
int RxCount = 0;
std::uint8_t RxCmd = 0;
int RxLen = 0;
std::array<std::uint8_t, kDataMax + 1> RxData{};
std::array<std::uint8_t, kDataMax + 1> TxData{};
bool RxReply = false;
int SerialLinkCountdown = 0;
} // namespace MZ_alluse
