#pragma once
// Small routines that every unit uses: texts, hexadecimal digit texts, numbers and
// byte arrays; and the key=value settings file. The millisecond wait Fun_延时 sits
// with the event pump (platform/event_pump.h).
//
// Hexadecimal digits are produced in upper case. "&H" in front of digits marks a
// hexadecimal number when a text is turned into a number. Positions in texts count
// from 1, indexes in byte arrays from 0.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace MZ_alluse {

// --- Hex and number conversion ---

// Puts `fill` in front of `text` while it is shorter than `width`; never shortens.
// Changes the caller's text and returns it.
QString Fun_左补齐(QString& text, int width, const QString& fill);
QString Fun_左补零(QString& text, int width);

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

// Subtracts 256 while the value is 256 or more (at most 5000 times).
int Fun_模256(int value);

// Removes blanks and CR LF pairs from `text` (in the caller's variable) and stores
// one byte per digit pair into `bytes` from index 1. Returns the number of bytes
// stored, or 0 for an empty or odd-length text, a pair that is not hexadecimal, or
// more pairs than the array holds (bytes stored before stay).
int Fun_Hex串转字节(QString& text, std::span<std::uint8_t> bytes);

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

// --- Settings file ---

// Value of the last line that begins with `key` followed by "="; empty when the
// file or the key is missing. Each line is UTF-8, or GB18030 when that line is
// not valid UTF-8. Nothing is trimmed.
QString Fun_读配置(const QString& path, const QString& key);
// Creates or empties the file and writes the text as one line ended by CR LF.
void Fun_写文件(const QString& path, const QString& text);

// --- Addresses ---

// Controller number of a dotted address: blanks removed, the fourth of the
// "."-separated parts as a number; 0 when it is missing, not a number, 0 or 255.
int Fun_IP末段(const QString& text);

} // namespace MZ_alluse
