#pragma once
// The one COM port of the program: thin wrappers around the system's serial port
// (open, line settings, time-outs, read, write, close) and the list of usable ports.
// Failures are not reported beyond a flag or a count: a missing or busy port reads
// nothing and drops what is sent.

#include "platform/serial_device.h"

#include <QString>
#include <array>
#include <cstdint>
#include <span>

class QComboBox;

namespace M_项目使用 {

// Opens port "COM"+n for exclusive reading and writing: its handle, or 0 and why
// it cannot be opened.
platform::SerialOpening Fun_打开COM(int n);

} // namespace M_项目使用

namespace M_api串口 {

struct PortValues {
    // Handle of the open port; 0 while none is open.
    platform::SerialHandle hCom = 0;
    // Why the last open gave no port ("missing", "held by another program", ...);
    // empty after an open that succeeded.
    QString openProblem;
};

PortValues& portValues();
// Forgets the handle (without closing it) and the last open's problem, as at start.
void resetPortValues();

// Closes the handle (0 is fine too) and sets it to 0.
void Fun_关闭句柄(platform::SerialHandle& handle);

// Replaces baud rate, data bits, stop bits (0 one, 1 one and a half, 2 two), parity
// (0 none, 1 odd, 2 even, 3 mark, 4 space) and end-of-file character and keeps the
// port's other settings. False for handle 0, or when the port refuses.
bool Fun_设置串口参数(platform::SerialHandle handle, std::int32_t baud, std::uint8_t dataBits,
                      std::uint8_t stopBits, std::uint8_t parity, std::uint8_t endOfFileChar);

// Sets the three read time-outs to `readMs` and the two write time-outs to `writeMs`.
bool Fun_设置超时(platform::SerialHandle handle, std::int32_t readMs, std::int32_t writeMs);

// Closes whatever port is open and opens port `portNumber` with the given line
// settings (decimal texts) and 1 ms time-outs. False when the port did not open;
// `openProblem` then says why.
bool Fun_串口初始化(int portNumber, const QString& baud, const QString& dataBits,
                    const QString& stopBits, const QString& parity);

// Closes the open port.
void Fun_串口关闭();

inline constexpr int kReadChunk = 20; // bytes taken from the port per read

// The bytes of one read.
struct PortRead {
    std::array<std::uint8_t, kReadChunk> bytes{};
    int count = 0;

    std::span<const std::uint8_t> received() const {
        return std::span(bytes).first(static_cast<std::size_t>(count));
    }
};

// One read of at most 20 bytes; none when nothing came, no port is open or the
// read failed. The receive pass takes these bytes as they are.
PortRead readPort();

// Writes the bytes with one write; returns how many the port took (0 without a
// port). The program's own frames and the operator's hex texts both end here.
std::int32_t writePort(std::span<const std::uint8_t> bytes);

// One read as text: each byte as two upper-case hex digits and a space; empty
// when nothing came, no port is open or the read failed.
QString Fun_读取Hex();
QString Fun_串口接收();

// Writes the bytes of a hex text (spaces ignored; a last lone digit is a byte of
// its own) with one write; returns how many the port took. A text with anything
// but hex digits and spaces is refused whole: nothing is written, 0 returned.
std::int32_t Fun_发送Hex(const QString& hexText);

// Writes the bytes while a port is open; otherwise they are dropped silently.
// Returns how many bytes the port took (0 without a port), so that a caller
// can tell a frame that left from one that did not.
std::int32_t Fun_串口发送(std::span<const std::uint8_t> bytes);

// Fills the list with the numbers 1 to 30 of the ports that exist and that no
// program (this one included) holds at the moment, and shows the lowest of them.
void Fun_串口列表(QComboBox& list);

} // namespace M_api串口
