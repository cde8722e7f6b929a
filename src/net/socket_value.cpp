/*
 * Converts between values held in a QVariant and the bytes the socket object sends and receives.
 * typeOf maps a QVariant's meta type to a ValueType, and appendBytes and fromFixedBytes use that
 * kind, with fixedSizeOf, to write and read fixed-size kinds little-endian whatever the host byte
 * order; texts and byte arrays go out whole. numberOf reads integers, floating-point numbers,
 * currency and numeric text as a 64-bit whole number, with no value when the number does not fit.
 */
#include "net/socket_value.h"

#include "platform/number_text.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace socket_value {
namespace {

template <typename T> void appendLittleEndian(QByteArray& bytes, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char raw[sizeof(T)];
    // Copies the object's bytes and reverses them on a big-endian host, so the output is
    // little-endian on any machine; e.g. qint16 0x0102 appends 02 01.
    std::memcpy(raw, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(std::begin(raw), std::end(raw));
    bytes.append(reinterpret_cast<const char*>(raw), sizeof(T));
}

template <typename T> T readLittleEndian(const QByteArray& bytes) {
    unsigned char raw[sizeof(T)];
    // Reads the first sizeof(T) bytes; the caller must supply at least that many.
    std::memcpy(raw, bytes.constData(), sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(std::begin(raw), std::end(raw));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

std::optional<std::int64_t> roundedNumber(double value) {
    // Doubles at or beyond 2^63 have no 64-bit integer value.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    // nearbyint uses the current rounding mode, by default halves to even: 2.5 gives 2, 3.5 gives
    // 4.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

} // namespace

ValueType typeOf(const QVariant& value) {
    if (!value.isValid())
        return ValueType::Empty;
    // Only these eight meta types map to kinds; Int becomes Long, the 32-bit kind. Types such as
    // LongLong give Other, so appendBytes refuses them even though numberOf reads them.
    switch (value.metaType().id()) {
    case QMetaType::Short:
        return ValueType::Integer;
    case QMetaType::Int:
        return ValueType::Long;
    case QMetaType::Float:
        return ValueType::Single;
    case QMetaType::Double:
        return ValueType::Double;
    case QMetaType::QString:
        return ValueType::String;
    case QMetaType::Bool:
        return ValueType::Boolean;
    case QMetaType::UChar:
        return ValueType::Byte;
    case QMetaType::QByteArray:
        return ValueType::ByteArray;
    default:
        break;
    }
    // The two custom types have no fixed id to switch on, so they are compared after the switch.
    if (value.metaType() == QMetaType::fromType<CurrencyValue>())
        return ValueType::Currency;
    if (value.metaType() == QMetaType::fromType<DateValue>())
        return ValueType::Date;
    return ValueType::Other;
}

std::optional<std::int64_t> numberOf(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UChar:
    case QMetaType::SChar:
        // toLongLong holds every signed type and every unsigned type up to 32 bits exactly.
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Unsigned values above INT64_MAX are clamped, not wrapped: 2^64-1 gives INT64_MAX.
        if (unsignedValue > static_cast<qulonglong>(INT64_MAX))
            return INT64_MAX;
        return static_cast<std::int64_t>(unsignedValue);
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return roundedNumber(value.toDouble());
    case QMetaType::QString:
        // No value when the text does not read as a number.
        return platform::textToNumber(value.toString());
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<CurrencyValue>())
        return roundedNumber(static_cast<double>(value.value<CurrencyValue>().scaled) / 10000.0);
    return std::nullopt;
}

bool appendBytes(const QVariant& value, QByteArray& bytes) {
    switch (typeOf(value)) {
    case ValueType::Integer:
        appendLittleEndian(bytes, value.value<qint16>());
        return true;
    case ValueType::Long:
        appendLittleEndian(bytes, value.value<qint32>());
        return true;
    case ValueType::Single:
        appendLittleEndian(bytes, value.value<float>());
        return true;
    case ValueType::Double:
        appendLittleEndian(bytes, value.value<double>());
        return true;
    case ValueType::Currency:
        appendLittleEndian(bytes, value.value<CurrencyValue>().scaled);
        return true;
    case ValueType::Date:
        appendLittleEndian(bytes, value.value<DateValue>().serial);
        return true;
    case ValueType::String:
        bytes.append(value.toString().toUtf8());
        return true;
    case ValueType::Boolean:
        // True goes out as -1, all 16 bits set: bytes FF FF.
        appendLittleEndian(bytes, static_cast<qint16>(value.toBool() ? -1 : 0));
        return true;
    case ValueType::Byte:
        bytes.append(static_cast<char>(value.value<uchar>()));
        return true;
    case ValueType::ByteArray:
        // Text and byte arrays are appended with no length, so the reader learns their size
        // elsewhere.
        bytes.append(value.toByteArray());
        return true;
    case ValueType::Empty:
    case ValueType::Other:
        break;
    }
    return false;
}

// Boolean shares Integer's 2 bytes; 0 marks kinds without a fixed size, for which fromFixedBytes
// gives an invalid QVariant.
int fixedSizeOf(ValueType type) {
    switch (type) {
    case ValueType::Integer:
    case ValueType::Boolean:
        return 2;
    case ValueType::Long:
    case ValueType::Single:
        return 4;
    case ValueType::Double:
    case ValueType::Currency:
    case ValueType::Date:
        return 8;
    case ValueType::Byte:
        return 1;
    default:
        return 0;
    }
}

QVariant fromFixedBytes(ValueType type, const QByteArray& bytes) {
    switch (type) {
    case ValueType::Integer:
        return QVariant::fromValue(readLittleEndian<qint16>(bytes));
    case ValueType::Long:
        return QVariant::fromValue(readLittleEndian<qint32>(bytes));
    case ValueType::Single:
        return QVariant::fromValue(readLittleEndian<float>(bytes));
    case ValueType::Double:
        return QVariant::fromValue(readLittleEndian<double>(bytes));
    case ValueType::Currency:
        return QVariant::fromValue(CurrencyValue{readLittleEndian<std::int64_t>(bytes)});
    case ValueType::Date:
        return QVariant::fromValue(DateValue{readLittleEndian<double>(bytes)});
    case ValueType::Boolean:
        // Any nonzero 16-bit value reads as true, not only -1.
        return QVariant(readLittleEndian<qint16>(bytes) != 0);
    case ValueType::Byte:
        // Needs at least one byte in the array.
        return QVariant::fromValue(static_cast<uchar>(bytes.at(0)));
    default:
        return {};
    }
}

} // namespace socket_value
