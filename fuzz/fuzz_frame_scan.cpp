// The receive scan of controller frames, fed an arbitrary byte stream in arbitrary
// pieces the way the receive pass feeds it: each piece is appended to RxBuff at
// RxCount (a byte that finds the buffer full empties it and is lost), then the
// frame parser runs.
//
// Input: one byte that chooses the piece sizes (1 to 64), then the stream.
// Properties, after every piece:
// - RxCount stays within the buffer;
// - what the buffer holds is the newest part of the stream (the scan only ever
//   removes bytes from the front);
// - a reply that was taken is a valid frame that came on the line, and its
//   payload fits RxData.

#include "fuzz_check.h"
#include "params/serial_shared.h"
#include "piece_sizes.h"
#include "serial/frame_protocol.h"
#include "support/shared_values_guard.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

using MZ_alluse::kRxBuffMax;

MZ_alluse::SerialValues& serial() {
    return MZ_alluse::serialValues();
}

// What the receive pass does with the bytes of one read.
void appendToReceiveBuffer(std::span<const std::uint8_t> piece) {
    auto& v = serial();
    for (const std::uint8_t byte : piece) {
        if (v.RxCount >= 0 && v.RxCount < kRxBuffMax)
            v.RxBuff[static_cast<std::size_t>(v.RxCount++)] = byte;
        else
            v.RxCount = 0;
    }
}

bool bufferHoldsTheNewestBytes(const std::vector<std::uint8_t>& stream) {
    const auto& v = serial();
    const auto held = static_cast<std::size_t>(v.RxCount);
    return held <= stream.size() &&
           std::equal(v.RxBuff.begin(), v.RxBuff.begin() + v.RxCount, stream.end() - held);
}

bool replyCameOnTheLine(const std::vector<std::uint8_t>& stream) {
    const auto& v = serial();
    const auto frame = M_串口协议::buildFrame(
        v.RxCmd, std::span(v.RxData).first(static_cast<std::size_t>(v.RxLen)));
    return std::search(stream.begin(), stream.end(), frame.begin(), frame.end()) != stream.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    resetAllSharedValues();
    PieceSizes pieces(data[0], 64);
    const std::span<const std::uint8_t> line(data + 1, size - 1);
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 0; at < line.size();) {
        const auto piece = line.subspan(at, std::min(pieces.next(), line.size() - at));
        at += piece.size();
        stream.insert(stream.end(), piece.begin(), piece.end());
        serial().RxReply = false;
        appendToReceiveBuffer(piece);
        M_串口协议::Fun_串口帧解析();

        const auto& v = serial();
        FUZZ_CHECK(v.RxCount >= 0 && v.RxCount <= kRxBuffMax);
        FUZZ_CHECK(bufferHoldsTheNewestBytes(stream));
        if (v.RxReply) {
            FUZZ_CHECK(v.RxLen >= 0 &&
                       v.RxLen <= M_串口协议::kMaxFrameLength - M_串口协议::kMinFrameLength);
            FUZZ_CHECK(replyCameOnTheLine(stream));
        }
    }
    return 0;
}
