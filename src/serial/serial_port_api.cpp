/*
 * Opens, configures, reads, writes and closes one serial port whose handle lives in the single
 * `PortValues` returned by `portValues()`, and lists the free port numbers in a combo box.
 * `Fun_串口初始化` closes any previous handle, opens the new port, records its handle and open problem,
 * then applies the line settings and 1 ms time-outs. Reads and writes always go through
 * `portValues().hCom`, so they act on whichever port was opened last. Text forms convert between
 * bytes and space-separated hex digits around `readPort` and `writePort`.
 */
#include "serial/serial_port_api.h"

#include "platform/event_pump.h"
#include "platform/number_text.h"

#include <QComboBox>
#include <algorithm>
#include <array>
#include <vector>

namespace M_项目使用 {

// Passes the number straight to the platform; any range check is the platform's own.
platform::SerialOpening Fun_打开COM(int n) {
    return platform::openSerialPort(n);
}

} // namespace M_项目使用

namespace M_api串口 {
namespace {

constexpr int kListedPorts = 30;
// Passed as the end-of-file character on every open; the value's meaning is left to the platform
// settings.
constexpr std::uint8_t kEndOfFileChar = 26;
// Each of the five time-outs gets this value, so a read returns after about 1 ms even when no
// bytes came.
constexpr std::int32_t kTimeoutMs = 1;

// A decimal text as a number; anything else counts as 0, which every setting
// refuses, so the port keeps what it had.
std::int32_t decimal(const QString& text) {
    return platform::textToInt32(text).value_or(0);
}

// An out-of-range value becomes 255, which the stop-bits and parity checks reject. For example,
// "300" gives 255 and the settings call fails, so the port keeps its old settings.
std::uint8_t smallNumber(const QString& text) {
    const std::int32_t value = decimal(text);
    return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 255;
}

// Clamps negative values, so -5 becomes 0 instead of wrapping to a huge unsigned time-out.
std::uint32_t milliseconds(std::int32_t ms) {
    return ms < 0 ? 0u : static_cast<std::uint32_t>(ms);
}

} // namespace

// A function-local static: one instance, built on first use and shared by every caller in this
// file.
PortValues& portValues() {
    static PortValues values;
    return values;
}

void resetPortValues() {
    portValues() = {};
}

void Fun_关闭句柄(platform::SerialHandle& handle) {
    platform::closeSerialDevice(handle);
    // Zeroing the handle makes later reads, writes and a second close see "no port" instead of a
    // stale handle.
    handle = 0;
}

bool Fun_设置串口参数(platform::SerialHandle handle, std::int32_t baud, std::uint8_t dataBits,
                      std::uint8_t stopBits, std::uint8_t parity, std::uint8_t endOfFileChar) {
    if (handle == 0)
        return false;
    // The current settings are read first, so the fields not replaced here keep their values. If
    // that read fails, nothing is written.
    auto settings = platform::readSerialLineSettings(handle);
    // Every check runs before any field changes, so a refused call leaves the port untouched.
    if (!settings || baud <= 0 || stopBits > 2 || parity > 4)
        return false;
    settings->baudRate = static_cast<std::uint32_t>(baud);
    settings->dataBits = dataBits;
    settings->stopBits = static_cast<platform::SerialStopBits>(stopBits);
    settings->parity = static_cast<platform::SerialParity>(parity);
    settings->endOfFileChar = endOfFileChar;
    return platform::writeSerialLineSettings(handle, *settings);
}

bool Fun_设置超时(platform::SerialHandle handle, std::int32_t readMs, std::int32_t writeMs) {
    if (handle == 0)
        return false;
    platform::SerialTimeouts timeouts;
    timeouts.readInterval = milliseconds(readMs);
    timeouts.readTotalMultiplier = milliseconds(readMs);
    timeouts.readTotalConstant = milliseconds(readMs);
    timeouts.writeTotalMultiplier = milliseconds(writeMs);
    timeouts.writeTotalConstant = milliseconds(writeMs);
    return platform::setSerialTimeouts(handle, timeouts);
}

bool Fun_串口初始化(int portNumber, const QString& baud, const QString& dataBits,
                    const QString& stopBits, const QString& parity) {
    // Closing first keeps an already open handle from being overwritten and left open when the
    // same or another port is opened.
    Fun_串口关闭();
    platform::pumpEvents();
    const platform::SerialOpening opening = M_项目使用::Fun_打开COM(portNumber);
    portValues().hCom = opening.handle;
    portValues().openProblem = opening.problem;
    // Success depends only on the handle. The setters' results below are ignored.
    const bool opened = portValues().hCom != 0;
    if (opened) {
        // A port that refuses these keeps the settings it had; it is used all the same.
        Fun_设置串口参数(portValues().hCom, decimal(baud), smallNumber(dataBits),
                         smallNumber(stopBits), smallNumber(parity), kEndOfFileChar);
        Fun_设置超时(portValues().hCom, kTimeoutMs, kTimeoutMs);
    }
    platform::pumpEvents();
    return opened;
}

void Fun_串口关闭() {
    Fun_关闭句柄(portValues().hCom);
}

PortRead readPort() {
    PortRead read;
    // A negative result (failure) is clamped to 0, so `received()` yields an empty span instead of
    // an invalid length.
    read.count = std::max(platform::readSerial(portValues().hCom, read.bytes), 0);
    return read;
}

std::int32_t writePort(std::span<const std::uint8_t> bytes) {
    // An empty span returns 0 without reaching the platform write.
    if (bytes.empty())
        return 0;
    return platform::writeSerial(portValues().hCom, bytes);
}

QString Fun_读取Hex() {
    const PortRead read = readPort();
    QString text;
    // Each byte adds two digits and a space, so three bytes give nine characters, including a
    // trailing space.
    for (const std::uint8_t byte : read.received())
        text += platform::hexDigits(byte, 2) + u' ';
    return text;
}

QString Fun_串口接收() {
    return Fun_读取Hex();
}

std::int32_t Fun_发送Hex(const QString& hexText) {
    QString digits = hexText;
    // Spaces are removed first, so "0A FF" and "0AFF" produce the same bytes.
    digits.remove(u' ');
    if (!std::all_of(digits.begin(), digits.end(), platform::isHexDigit))
        return 0;
    std::vector<std::uint8_t> bytes;
    // A single digit left at the end forms a byte by itself.
    for (qsizetype at = 0; at < digits.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(digits.mid(at, 2).toUInt(nullptr, 16)));
    return writePort(bytes);
}

std::int32_t Fun_串口发送(std::span<const std::uint8_t> bytes) {
    // Unlike `Fun_发送Hex`, this checks for a positive handle before writing.
    return portValues().hCom > 0 ? writePort(bytes) : 0;
}

void Fun_串口列表(QComboBox& list) {
    list.clear();
    for (int n = 1; n <= kListedPorts; ++n) {
        // A probe that leaves the line settings and the input of the port alone:
        // the port may be the one the bridge is about to use, or another device's.
        if (!platform::serialPortIsFree(n))
            continue;
        list.addItem(QString::number(n));
        // Selecting the first added item makes the lowest free port number the shown one.
        if (list.count() == 1)
            list.setCurrentIndex(0);
    }
}

} // namespace M_api串口
