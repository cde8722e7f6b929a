#pragma once
// The fields of the parameter file: numbers as big-endian bytes, texts as their
// UTF-16 code units in hexadecimal digits, and the byte-array cursor that writes
// and reads them. Part of the module MZ_alluse; its other routines are in
// serial/mz_alluse.h.
//
// Hexadecimal digits are produced in upper case. "&H" in front of digits marks a
// hexadecimal number. Indexes in byte arrays count from 0.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace MZ_alluse {

// --- Numbers as bytes ---

// "&H" and two hex digits of the value's low 16 bits: part 1 the high byte, part 2
// the low byte; any other part gives an empty text.
QString Fun_16位取字节(std::int64_t value, int part);
// The value of the two bytes, high byte first.
int Fun_字节合16位(std::uint8_t high, std::uint8_t low);
// "&H" and two hex digits of the value's low 32 bits: part 1 the most significant
// byte, part 4 the least; any other part gives an empty text.
QString Fun_32位取字节(std::int64_t value, int part);
// The big-endian value of four bytes.
std::uint32_t Fun_字节合32位(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4);

// --- Texts as UTF-16 hexadecimal ---

// Four hex digits per UTF-16 code unit.
QString Fun_文本转Hex(const QString& text);
// One character per group of four hex digits; a group that is not hexadecimal ends
// the text there, and digits left over after the last full group are ignored.
QString Fun_Hex转文本(const QString& hex);

// --- Byte-array cursor ---
// Writers grow the array as needed; readers give 0 for bytes beyond its end.

void Fun_写字节(std::uint8_t value, std::vector<std::uint8_t>& array, int& position);
// Big-endian; the position does not move.
void Fun_写32位(std::uint32_t value, std::vector<std::uint8_t>& array, int position);
// Characters (UTF-16 code units) a text field of the parameter file keeps.
inline constexpr int kFileTextChars = 30;
// The first `count` characters of `text`, one fewer when the cut would fall
// inside a surrogate pair (an emoji, say), so that no half character is kept.
QString leftWholeCharacters(const QString& text, qsizetype count);

// A length byte (4 x characters) then two bytes per character (UTF-16 big-endian)
// of the text's first 30 characters, a surrogate pair never split; the position
// moves past them.
void Fun_写文本(const QString& text, std::vector<std::uint8_t>& array, int& position);
std::uint8_t Fun_读字节(std::span<const std::uint8_t> array, int& position);
// Big-endian; the position does not move.
std::uint32_t Fun_读32位(int position, std::span<const std::uint8_t> array);
QString Fun_读文本(std::span<const std::uint8_t> array, int& position);

} // namespace MZ_alluse
