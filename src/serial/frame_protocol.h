#pragma once
// Controller frames, the same in both directions (numbers big-endian):
//
//   AA 55 78 7A | length (2) | command | payload (length - 8 bytes) | checksum
//
// The length counts the whole frame, header and checksum included. The checksum is
// the 8-bit sum of the length bytes, the command and the payload, plus 0x54.

#include "params/serial_shared.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace M_串口协议 {

inline constexpr std::array<std::uint8_t, 4> kFrameHeader{0xAA, 0x55, 0x78, 0x7A};
inline constexpr int kMinFrameLength = 8;
inline constexpr int kMaxFrameLength = 1200; // longest frame a receiver accepts

// Checksum of the bytes from the length field up to the last payload byte.
std::uint8_t frameChecksum(std::span<const std::uint8_t> lengthCommandPayload);

// The whole frame for a command and payload. Payloads longer than a frame can
// describe are cut at 65535 - 8 bytes.
std::vector<std::uint8_t> buildFrame(std::uint8_t command, std::span<const std::uint8_t> payload);

// Removes `count` bytes from the front of the first `filled` bytes of `buffer`;
// when fewer are there, the buffer becomes empty. A negative count removes nothing.
void removeFront(std::span<std::uint8_t> buffer, int& filled, int count);

// Called for each complete frame found, with the frame's bytes (valid only during
// the call) and whether its checksum is right.
using FrameVisitor = std::function<void(std::span<const std::uint8_t> frame, bool checksumOk)>;

// Consumes the complete frames at the front of the first `filled` bytes of
// `buffer`, with the receive buffer's rules: bytes before a header are dropped one
// at a time (a length field below 8 counts as no header), and after such a drop
// the scan goes on while 8 bytes (a complete shortest frame) could still be there,
// for at most 500 steps of the call; a length above 1200 empties the buffer; an incomplete frame
// stays.
void scanFrames(std::span<std::uint8_t> buffer, int& filled, const FrameVisitor& visit);

// The longest payload the program sends: as many bytes as TxData holds.
inline constexpr std::size_t kMaxSentPayload = MZ_alluse::kDataMax + 1;

// Sends one frame with `command` and `payload`, as bytes in one write. A payload
// longer than kMaxSentPayload sends nothing. True when the whole frame was written
// to the port.
bool Fun_串口帧发送(std::uint8_t command, std::span<const std::uint8_t> payload);

// Consumes the complete frames at the front of RxBuff and hands each one with a
// right checksum to the reply handler (through RxCmd, RxLen and RxData).
void Fun_串口帧解析();

// Two upper-case hex digits ("0A", "C6").
QString Fun_字节Hex(std::uint8_t value);

} // namespace M_串口协议

namespace M_下载 {

// Every accepted frame, whatever it says, ends a reply wait and lights the serial
// indicator for a while.
void Fun_应答处理(std::uint8_t command, int length, std::span<const std::uint8_t> payload);

} // namespace M_下载

namespace M_Form主窗体 {

// Removes `count` bytes from the front of RxBuff.
void Fun_接收缓冲移除(int count);

} // namespace M_Form主窗体
