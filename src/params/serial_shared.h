#pragma once
// Byte buffers and indicators shared by the serial link: the receive buffer that
// the receive pass fills and the frame parser consumes, the last accepted frame,
// the payload of the next frame to send, and the reply indicators.

#include <array>
#include <cstdint>

namespace MZ_alluse {

inline constexpr int kRxBuffMax = 2000; // RxBuff holds indexes 0 to 2000
inline constexpr int kDataMax = 4000;   // RxData and TxData hold indexes 0 to 4000

struct SerialValues {
    int ComPort = 0;
    std::array<std::uint8_t, kRxBuffMax + 1> RxBuff{};
    int RxCount = 0;
    std::uint8_t RxCmd = 0;
    int RxLen = 0;
    std::array<std::uint8_t, kDataMax + 1> RxData{};
    std::array<std::uint8_t, kDataMax + 1> TxData{};
    bool RxReply = false;
    int SerialLinkCountdown = 0;
};

// The serial link's values of the process.
SerialValues& serialValues();
// Puts every value back as at start.
void resetSerialValues();

} // namespace MZ_alluse
