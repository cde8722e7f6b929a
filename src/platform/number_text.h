#pragma once
// Numbers written as text, read and written the way every unit of the program
// does it: the socket layer, the serial link, the settings and the room table
// all take numbers and hexadecimal digits from texts through these.
//
// Hexadecimal digits are produced in upper case. "&H" in front of digits marks a
// hexadecimal number when a text is turned into a number.

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// Turns a text into a number: optional blanks around, an optional sign and decimal
// digits, or "&H" followed by one to eight hexadecimal digits. Anything else is
// refused (no value) rather than read as 0.
std::optional<std::int64_t> textToNumber(const QString& text);

// The same, refusing numbers outside the signed 32-bit range too.
std::optional<std::int32_t> textToInt32(const QString& text);

bool isHexDigit(QChar c);

// The low `width` hexadecimal digits of the value, upper case, zero-padded.
QString hexDigits(std::uint64_t value, int width);

// Two hexadecimal digits at `at` as a byte; nothing when they are not both
// hexadecimal or the text ends before them.
std::optional<std::uint8_t> hexPairAt(const QString& text, qsizetype at);

} // namespace platform
