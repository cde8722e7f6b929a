#pragma once
// The far end of a serial line, where a controller sits: the master side of a new
// pseudo-terminal (whose other side a program opens as its serial port), or a
// serial device wired to the program's port. Used by the controller simulator and
// by the tests.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

class SerialLineEnd {
  public:
    // A new pseudo-terminal in raw mode; its other side is `peerPath()`. Null when
    // the system gives none.
    static std::unique_ptr<SerialLineEnd> createPseudoTerminal();

    // A serial device in raw mode at 115200 baud, 8 data bits, no parity, one stop
    // bit, held exclusively. Null when it cannot be opened.
    static std::unique_ptr<SerialLineEnd> openDevice(const QString& path);

    ~SerialLineEnd();
    SerialLineEnd(const SerialLineEnd&) = delete;
    SerialLineEnd& operator=(const SerialLineEnd&) = delete;

    // The path a program opens to reach this end (the pseudo-terminal's other
    // side); empty for a device.
    QString peerPath() const { return peer; }

    // Waits up to `timeoutMs` for bytes and returns those that are there (empty
    // when none came). While nobody has the other side of a pseudo-terminal open,
    // nothing can arrive and the wait simply runs out. No value: the device is gone.
    std::optional<std::vector<std::uint8_t>> read(int timeoutMs);

    // Writes all bytes, waiting at most a second for room. While nobody has the
    // other side of a pseudo-terminal open, the bytes are lost, as on a real line.
    bool write(std::span<const std::uint8_t> bytes);

  private:
    SerialLineEnd(int fd, bool pseudoTerminal, QString peerPath);
    void forgetOpenNotices();
    // While nobody has the other side open: sleeps until someone opens it.
    void waitUntilOpenedOrDeadline(std::chrono::steady_clock::time_point deadline);

    int fd;
    bool pseudoTerminal;
    QString peer;
    int openWatch = -1; // notices of opens of the other side, -1 when there are none
};

} // namespace platform
