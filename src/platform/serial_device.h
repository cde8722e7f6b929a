#pragma once
// Serial ports of the system, for the program's one controller line.
//
// Port "COM"+n is the device that `<program folder>/COM<n>` names when that entry
// exists (normally a symlink to /dev/ttyUSB0, /dev/ttyS0, a pseudo-terminal …),
// otherwise /dev/ttyS<n-1>. A port is opened exclusively: one that another program
// holds by any of the conventions serial programs use (an flock, a UUCP lock file
// in /var/lock naming a live process, the exclusive flag) does not open. A
// program that holds a port without any of these cannot be seen. Reads and writes are synchronous
// and bounded by the port's time-outs; nothing here ever waits without a bound.

#include "platform/test_seam.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// Handle of an open port; 0 is never a valid handle.
using SerialHandle = std::int32_t;

// Device path of port "COM"+number (empty for numbers below 1).
QString serialPortDevicePath(int number);

// What an open gave: the handle of the port, or 0 and why it did not open.
struct SerialOpening {
    SerialHandle handle = 0;
    // A few words for the event log ("missing", "held by another program", ...);
    // empty when the port opened.
    QString problem;
};

// Opens port "COM"+number; no handle when it does not exist, is not a serial
// device, or another program (or another handle of this one) holds it.
SerialOpening openSerialPort(int number);

// Opens a device by path with the same rules. The port is made raw and the
// input that came while it was closed is dropped.
SerialOpening openSerialDevice(const QString& path);

// Whether port "COM"+number would open now. Its line settings and its input
// are left as they are.
bool serialPortIsFree(int number);

// Releases the port. Input that was not read is dropped, as a real port's driver
// drops it when the port closes. Handle 0 or an unknown handle: nothing happens.
void closeSerialDevice(SerialHandle handle);

enum class SerialParity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class SerialStopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

struct SerialLineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t dataBits = 8;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialParity parity = SerialParity::None;
    std::uint8_t endOfFileChar = 0;
};

// The port's current line settings; no value when they cannot be read.
std::optional<SerialLineSettings> readSerialLineSettings(SerialHandle handle);

// Applies these settings and keeps every other setting of the port as it is.
// False when the port refuses them (or does not support them).
bool writeSerialLineSettings(SerialHandle handle, const SerialLineSettings& settings);

// Read and write time-outs in milliseconds, 0 meaning "not used":
// - a read of n bytes returns when n bytes came, when more than `readInterval`
//   passed after a byte, or after `readTotalMultiplier` x n + `readTotalConstant`;
//   without a total time-out it takes only what is there and what follows within
//   the interval;
// - a write gives up after `writeTotalMultiplier` x n + `writeTotalConstant`, or,
//   without one, as soon as the device takes no more bytes.
struct SerialTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
    bool operator==(const SerialTimeouts&) const = default;
};

bool setSerialTimeouts(SerialHandle handle, const SerialTimeouts& timeouts);
// The time-outs the port has; no value for an unknown handle.
std::optional<SerialTimeouts> readSerialTimeouts(SerialHandle handle);

// Reads up to buffer.size() bytes within the time-outs. Returns the number of bytes
// read (0 when none came), or -1 when the read failed: no such handle, or the
// device is gone (unplugged adapter, closed pseudo-terminal).
int readSerial(SerialHandle handle, std::span<std::uint8_t> buffer);

// Writes the bytes within the time-outs; returns how many the device took.
int writeSerial(SerialHandle handle, std::span<const std::uint8_t> bytes);

// Looks for UUCP lock files in `folder` instead of /var/lock.
TestSeam uucpLockFolderForTest(const QString& folder);

} // namespace platform
