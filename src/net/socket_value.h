#pragma once
// The simple values the socket object sends and receives, held in a QVariant:
// how each kind becomes bytes, how bytes become a value of a given kind, and
// which values count as numbers.

#include <QByteArray>
#include <QMetaType>
#include <QVariant>
#include <cstdint>
#include <optional>

// Kinds of value, numbered as owners name them when they ask for data of a kind.
enum class ValueType : int {
    Empty = 0,
    Integer = 2,  // 16-bit integer
    Long = 3,     // 32-bit integer
    Single = 4,   // IEEE single
    Double = 5,   // IEEE double
    Currency = 6, // 64-bit integer scaled by 10,000
    Date = 7,     // a double: days since 30 December 1899, the time as the fraction
    String = 8,   // text
    Boolean = 11, // 16 bits: 0 or all bits set
    Byte = 17,    // one unsigned byte
    ByteArray = 8209,
    Other = -1, // anything else
};

struct CurrencyValue {
    std::int64_t scaled = 0;
};
struct DateValue {
    double serial = 0;
};
Q_DECLARE_METATYPE(CurrencyValue)
Q_DECLARE_METATYPE(DateValue)

namespace socket_value {

ValueType typeOf(const QVariant& value);

// The whole number a value stands for: integers, floating-point numbers
// (rounded), currency, and texts that read as numbers ("9081", "&H2379").
// No value for anything else.
std::optional<std::int64_t> numberOf(const QVariant& value);

// Appends the bytes of the value (integers little-endian, text as UTF-8);
// false when the value is of no kind that can be sent.
bool appendBytes(const QVariant& value, QByteArray& bytes);

// Size in bytes of a fixed-size kind; 0 for text, byte arrays and other kinds.
int fixedSizeOf(ValueType type);

// A value of a fixed-size kind read little-endian from the first bytes
// (at least fixedSizeOf(type) of them).
QVariant fromFixedBytes(ValueType type, const QByteArray& bytes);

} // namespace socket_value
