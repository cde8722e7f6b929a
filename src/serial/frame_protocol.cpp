/*
 * Builds outgoing controller frames and finds incoming ones in the shared receive buffer. Sending
 * builds a frame, logs it in hex and writes it in one port call. Parsing runs scanFrames over
 * RxBuff and RxCount, copies each frame with a right checksum into RxCmd, RxLen and RxData, and
 * hands it to Fun_应答处理. Consumed bytes are shifted out, so unread bytes always start at index 0.
 */
#include "serial/frame_protocol.h"

#include "params/serial_shared.h"
#include "platform/log_categories.h"
#include "platform/number_text.h"
#include "serial/serial_port_api.h"

#include <algorithm>
#include <cstring>

namespace M_串口协议 {
namespace {

constexpr std::uint8_t kChecksumConstant = 0x54;
constexpr int kMaxDropSteps = 500;
constexpr int kSerialLinkCountdownStart = 20;

bool startsWithHeader(std::span<const std::uint8_t> bytes) {
    return std::equal(kFrameHeader.begin(), kFrameHeader.end(), bytes.begin());
}

// The bytes as upper-case hex digits without separators, as the log shows frames.
QString hexText(std::span<const std::uint8_t> bytes) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))
                                   .toHex()
                                   .toUpper());
}

} // namespace

// Example: length 00 08 and command 01 with no payload give 0x54 + 0x00 + 0x08 + 0x01 = 0x5D; the
// final cast wraps the sum modulo 256.
std::uint8_t frameChecksum(std::span<const std::uint8_t> lengthCommandPayload) {
    unsigned sum = kChecksumConstant;
    for (const std::uint8_t byte : lengthCommandPayload)
        sum += byte;
    return static_cast<std::uint8_t>(sum);
}

std::vector<std::uint8_t> buildFrame(std::uint8_t command, std::span<const std::uint8_t> payload) {
    // The cap keeps the length within 16 bits: 65535 - 8 payload bytes plus the 8 overhead bytes
    // give exactly 0xFFFF.
    const std::size_t payloadLength =
        std::min<std::size_t>(payload.size(), 0xFFFF - kMinFrameLength);
    const std::size_t length = payloadLength + kMinFrameLength;
    std::vector<std::uint8_t> frame(kFrameHeader.begin(), kFrameHeader.end());
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
    frame.push_back(command);
    frame.insert(frame.end(), payload.begin(), payload.begin() + payloadLength);
    // subspan(4) skips the four header bytes, so the checksum covers length, command and payload
    // and is appended last.
    frame.push_back(frameChecksum(std::span(frame).subspan(4)));
    return frame;
}

void removeFront(std::span<std::uint8_t> buffer, int& filled, int count) {
    if (count < 0)
        return;
    if (filled < count) {
        filled = 0;
        return;
    }
    filled -= count;
    std::memmove(buffer.data(), buffer.data() + count, static_cast<std::size_t>(filled));
}

void scanFrames(std::span<std::uint8_t> buffer, int& filled, const FrameVisitor& visit) {
    // Clamping filled to the buffer's size keeps every index below inside the array.
    filled = std::min(filled, static_cast<int>(buffer.size()));
    for (int step = 1;; ++step) {
        if (filled < kMinFrameLength)
            return;
        // Bytes 4 and 5 are within the filled part since at least 8 are present; for example 00 0A
        // gives a length of 10.
        const int length = buffer[4] * 256 + buffer[5];
        // A length below 8 describes no frame: such a header is noise like any other.
        if (!startsWithHeader(buffer) || length < kMinFrameLength) {
            // Dropping goes on while a complete shortest frame could still follow,
            // so a short reply behind a stray byte is taken at once.
            removeFront(buffer, filled, 1);
            // The step limit bounds one call's work; after 500 drops the rest waits for the next
            // call.
            if (step < kMaxDropSteps)
                continue;
            return;
        }
        if (length > kMaxFrameLength) {
            // An oversize length throws away every buffered byte rather than searching them for
            // another header.
            filled = 0;
            return;
        }
        if (filled < length)
            return;
        const auto frame = buffer.first(static_cast<std::size_t>(length));
        // The checksum span runs from index 4 up to the byte before the last, which holds the
        // checksum itself; a frame with a bad checksum is still reported and then removed.
        visit(frame, frameChecksum(frame.subspan(4, frame.size() - 5)) == frame.back());
        removeFront(buffer, filled, length);
    }
}

bool Fun_串口帧发送(std::uint8_t command, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxSentPayload)
        return false;
    const auto frame = buildFrame(command, payload);
    qCDebug(logSerial).noquote() << "frame out:" << hexText(frame);
    return M_api串口::Fun_串口发送(frame) == static_cast<std::int32_t>(frame.size());
}

void Fun_串口帧解析() {
    using namespace MZ_alluse;
    scanFrames(serialValues().RxBuff, serialValues().RxCount,
               [](std::span<const std::uint8_t> frame, bool checksumOk) {
                   qCDebug(logSerial).noquote()
                       << (checksumOk ? "frame in:" : "frame in, bad checksum:") << hexText(frame);
                   if (!checksumOk)
                       return;
                   // Byte 6 is the command and the payload runs from byte 7 to the checksum, so
                   // RxLen is the length minus 8: a 10-byte frame carries 2 payload bytes.
                   serialValues().RxCmd = frame[6];
                   serialValues().RxLen = static_cast<int>(frame.size()) - kMinFrameLength;
                   std::copy(frame.begin() + 7, frame.end() - 1, serialValues().RxData.begin());
                   M_下载::Fun_应答处理(serialValues().RxCmd, serialValues().RxLen,
                                        std::span(serialValues().RxData)
                                            .first(static_cast<std::size_t>(serialValues().RxLen)));
               });
}

QString Fun_字节Hex(std::uint8_t value) {
    return platform::hexDigits(value, 2);
}

} // namespace M_串口协议

namespace M_下载 {

void Fun_应答处理(std::uint8_t /*command*/, int /*length*/,
                  std::span<const std::uint8_t> /*payload*/) {
    // The command and payload are ignored: any accepted frame sets RxReply, which Fun_串口接收delay
    // checks, and restarts the link countdown at 20.
    MZ_alluse::serialValues().RxReply = true;
    MZ_alluse::serialValues().SerialLinkCountdown = M_串口协议::kSerialLinkCountdownStart;
}

} // namespace M_下载

namespace M_Form主窗体 {

void Fun_接收缓冲移除(int count) {
    M_串口协议::removeFront(MZ_alluse::serialValues().RxBuff, MZ_alluse::serialValues().RxCount,
                            count);
}

} // namespace M_Form主窗体
