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
#include "piece_sizes.h"
#include "serial/frame_protocol.h"
#include "serial/serial_shared.h"
#include "support/shared_state_reset.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

using namespace MZ_alluse;

// What the receive pass does with the bytes of one read.
void appendToReceiveBuffer(std::span<const std::uint8_t> piece) {
    for (const std::uint8_t byte : piece) {
        if (RxCount >= 0 && RxCount < kRxBuffMax)
            RxBuff[static_cast<std::size_t>(RxCount++)] = byte;
        else
            RxCount = 0;
    }
}

bool bufferHoldsTheNewestBytes(const std::vector<std::uint8_t>& stream) {
    const auto held = static_cast<std::size_t>(RxCount);
    return held <= stream.size() &&
           std::equal(RxBuff.begin(), RxBuff.begin() + RxCount, stream.end() - held);
}

bool replyCameOnTheLine(const std::vector<std::uint8_t>& stream) {
    const auto frame =
        M_串口协议::buildFrame(RxCmd, std::span(RxData).first(static_cast<std::size_t>(RxLen)));
    return std::search(stream.begin(), stream.end(), frame.begin(), frame.end()) != stream.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    resetSharedState();
    PieceSizes pieces(data[0], 64);
    const std::span<const std::uint8_t> line(data + 1, size - 1);
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 0; at < line.size();) {
        const auto piece = line.subspan(at, std::min(pieces.next(), line.size() - at));
        at += piece.size();
        stream.insert(stream.end(), piece.begin(), piece.end());
        RxReply = false;
        appendToReceiveBuffer(piece);
        M_串口协议::Fun_串口帧解析();

        FUZZ_CHECK(RxCount >= 0 && RxCount <= kRxBuffMax);
        FUZZ_CHECK(bufferHoldsTheNewestBytes(stream));
        if (RxReply) {
            FUZZ_CHECK(RxLen >= 0 &&
                       RxLen <= M_串口协议::kMaxFrameLength - M_串口协议::kMinFrameLength);
            FUZZ_CHECK(replyCameOnTheLine(stream));
        }
    }
    return 0;
}
