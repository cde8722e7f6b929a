#pragma once
// Small routines of the module MZ_alluse that the serial side uses: texts padded
// with digits and hexadecimal digit texts turned into bytes. The millisecond wait
// Fun_延时 sits with the event pump (platform/event_pump.h).
// The module's other parts sit beside their users: the parameter file's fields in
// params/byte_cursor.h, the settings file in rooms/settings_file.h, addresses in
// rooms/room_address.h, the shared buffers in params/serial_shared.h.
//
// Hexadecimal digits are produced in upper case. Indexes in byte arrays count
// from 0.

#include <QString>
#include <cstdint>
#include <span>

namespace MZ_alluse {

// --- Hex and number conversion ---

// Puts `fill` in front of `text` while it is shorter than `width`; never shortens.
// Changes the caller's text and returns it.
QString Fun_左补齐(QString& text, int width, const QString& fill);
QString Fun_左补零(QString& text, int width);

// Subtracts 256 while the value is 256 or more (at most 5000 times).
int Fun_模256(int value);

// Removes blanks and CR LF pairs from `text` (in the caller's variable) and stores
// one byte per digit pair into `bytes` from index 1. Returns the number of bytes
// stored, or 0 for an empty or odd-length text, a pair that is not hexadecimal, or
// more pairs than the array holds (bytes stored before stay).
int Fun_Hex串转字节(QString& text, std::span<std::uint8_t> bytes);

} // namespace MZ_alluse
