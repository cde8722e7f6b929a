// Controller frames: building, checksums, and the scan of the receive buffer.

#include "params/serial_shared.h"
#include "serial/frame_protocol.h"
#include "support/serial_line_fixture.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using namespace MZ_alluse;
using namespace M_串口协议;

// Joins the parts in the given order into one byte vector; an empty part adds nothing.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every filler byte is 0x11, never the 0xAA that starts each header here, so the scan treats these
// bytes as noise.
std::vector<std::uint8_t> noise(std::size_t count) {
    return std::vector<std::uint8_t>(count, 0x11);
}

// A valid frame of the given total length (8 to 1200+), payload bytes 0x01, 0x02, …
std::vector<std::uint8_t> frameOfLength(std::size_t length, std::uint8_t command = 0x31) {
    // The total is 8 more than the payload: four header bytes, two length bytes, the command and
    // the checksum, as in AA 55 78 7A 00 08 31 8D. The length must be at least 8.
    std::vector<std::uint8_t> payload(length - 8);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i + 1);
    auto frame = buildFrame(command, payload);
    // Lengths beyond what a receiver takes still need the claimed length field.
    frame[4] = static_cast<std::uint8_t>(length >> 8);
    frame[5] = static_cast<std::uint8_t>(length & 0xFF);
    // The checksum has to be recomputed after the length bytes change. It covers everything from
    // the length field up to the checksum, which is 1195 bytes for a length of 1200.
    frame.back() = frameChecksum(std::span(frame).subspan(4, frame.size() - 5));
    return frame;
}

struct ScanResult {
    std::vector<std::uint8_t> commands; // of the accepted frames, in order
    std::vector<std::uint8_t> left;     // what stays in RxBuff
};

// Loads bytes into the shared receive buffer and runs one scan. It records the command byte (index
// 6) of each frame reported ok, and what stays where scanFrames lowered RxCount. The bytes must
// fit in RxBuff.
ScanResult scanOnce(const std::vector<std::uint8_t>& bytes) {
    serialValues().RxCount = static_cast<int>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), serialValues().RxBuff.begin());
    ScanResult result;
    scanFrames(serialValues().RxBuff, serialValues().RxCount,
               [&](std::span<const std::uint8_t> frame, bool ok) {
                   if (ok)
                       result.commands.push_back(frame[6]);
               });
    result.left.assign(serialValues().RxBuff.begin(),
                       serialValues().RxBuff.begin() + serialValues().RxCount);
    return result;
}

// The length field holds the whole frame's size, so a one-byte payload gives 00 09 and the 17-byte
// payload gives 00 19 (25).
TEST(FrameBuilding, FramesCarryLengthCommandPayloadAndChecksum) {
    struct Case {
        std::uint8_t command;
        const char* payload;
        const char* frame;
    };
    const Case cases[] = {
        {0xC6, "20", "AA 55 78 7A 00 09 C6 20 43"},
        {0xC6, "00", "AA 55 78 7A 00 09 C6 00 23"},
        {0x31, "", "AA 55 78 7A 00 08 31 8D"},
        {0x20, "20 01 04 02 02 04 00 00 00 00 00 67 6B BE 8C 97 4F",
         "AA 55 78 7A 00 19 20 20 01 04 02 02 04 00 00 00 00 00 67 6B BE 8C 97 4F BC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildFrame(c.command, hexBytes(c.payload)), hexBytes(c.frame)) << c.frame;
    // Gives two uppercase hex digits, with a leading zero below 0x10.
    EXPECT_EQ(Fun_字节Hex(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(Fun_字节Hex(0xC6), QStringLiteral("C6"));
}

// Each case is one scanFrames call. Fewer than 8 bytes wait, and noise is dropped one byte at a
// time only while 8 or more remain, at most 500 per call. A length of 1200 is taken, while 1201
// clears the whole buffer. A bad checksum drops only its own frame.
TEST(FrameScan, OneCallConsumesWhatTheRulesAllow) {
    const auto idle = hexBytes("AA 55 78 7A 00 09 C6 20 43");
    const auto empty = hexBytes("AA 55 78 7A 00 08 31 8D");
    auto badSum = idle;
    badSum.back() ^= 0xFF;
    const auto longest = frameOfLength(1200);
    auto tooLong = frameOfLength(1201);
    const auto lengthFive = hexBytes("AA 55 78 7A 00 05 01 02 03");
    // The same bytes as the idle frame, but with a claimed length of 0, so only its length field
    // rules it out.
    const auto lengthZero = hexBytes("AA 55 78 7A 00 00 C6 20 43");

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> accepted;
        std::vector<std::uint8_t> left;
    };
    // For example, length 0 followed by three noise bytes is 12 bytes. Dropping stops once 7
    // remain, which leaves 00 C6 20 43 11 11 11.
    const Case cases[] = {
        {"short buffer stays",
         {idle.begin(), idle.begin() + 7},
         {},
         {idle.begin(), idle.begin() + 7}},
        {"8-byte frame", empty, {0x31}, {}},
        {"two frames in one go", concat({idle, empty}), {0xC6, 0x31}, {}},
        {"incomplete frame stays",
         {idle.begin(), idle.begin() + 8},
         {},
         {idle.begin(), idle.begin() + 8}},
        {"one noise byte before the shortest frame", concat({noise(1), empty}), {0x31}, {}},
        {"one noise byte before a 9-byte reply", concat({noise(1), idle}), {0xC6}, {}},
        {"noise dropped while a shortest frame could still follow",
         concat({noise(2), idle, empty}),
         {0xC6, 0x31},
         {}},
        {"noise dropping stops once fewer than 8 bytes are left",
         concat({noise(5), std::vector<std::uint8_t>(idle.begin(), idle.begin() + 4)}),
         {},
         concat({noise(3), std::vector<std::uint8_t>(idle.begin(), idle.begin() + 4)})},
        {"1000 noise bytes: 500 dropped per call", noise(1000), {}, noise(500)},
        {"length 1200 is accepted", longest, {0x31}, {}},
        {"length 1201 empties the buffer", concat({tooLong, idle}), {}, {}},
        {"wrong checksum drops the frame", concat({badSum, idle}), {0xC6}, {}},
        {"length below 8 is noise", concat({lengthFive, idle, empty}), {0xC6, 0x31}, {}},
        {"length 0 is noise", concat({lengthZero, noise(3)}), {}, hexBytes("00 C6 20 43 11 11 11")},
        {"length below 8, dropped until too few bytes are left",
         lengthFive,
         {},
         {lengthFive.begin() + 2, lengthFive.end()}},
    };
    for (const Case& c : cases) {
        const ScanResult result = scanOnce(c.bytes);
        EXPECT_EQ(result.commands, c.accepted) << c.name;
        EXPECT_EQ(result.left, c.left) << c.name;
    }
}

// For each accepted frame, Fun_串口帧解析 sets RxReply, RxCmd and RxLen (payload bytes, 4 for a 12-byte
// frame). It also resets SerialLinkCountdown to 20 and copies the payload to the front of RxData.
TEST(FrameScan, AcceptedFramesReachTheReplyHandler) {
    // The seven bytes after the 12-byte frame are a second frame that lacks only its checksum, so
    // they must stay held.
    auto bytes = concat({frameOfLength(12, 0x42), hexBytes("AA 55 78 7A 00 08 31")});
    serialValues().RxData.fill(0xEE);
    serialValues().SerialLinkCountdown = 0;
    serialValues().RxReply = false;
    serialValues().RxCount = static_cast<int>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), serialValues().RxBuff.begin());

    Fun_串口帧解析();
    EXPECT_TRUE(serialValues().RxReply);
    EXPECT_EQ(serialValues().SerialLinkCountdown, 20);
    EXPECT_EQ(serialValues().RxCmd, 0x42);
    EXPECT_EQ(serialValues().RxLen, 4);
    EXPECT_EQ(
        std::vector<std::uint8_t>(serialValues().RxData.begin(), serialValues().RxData.begin() + 5),
        hexBytes("01 02 03 04 EE"));      // beyond the payload, what was there stays
    EXPECT_EQ(serialValues().RxCount, 7); // the second frame waits for its checksum

    // A frame with a wrong checksum changes nothing that a reply would.
    serialValues().RxReply = false;
    // A value other than 20 shows that a bad frame leaves the countdown alone.
    serialValues().SerialLinkCountdown = 3;
    bytes = hexBytes("AA 55 78 7A 00 08 31 8E");
    serialValues().RxCount = 8;
    std::copy(bytes.begin(), bytes.end(), serialValues().RxBuff.begin());
    Fun_串口帧解析();
    EXPECT_FALSE(serialValues().RxReply);
    EXPECT_EQ(serialValues().SerialLinkCountdown, 3);
    EXPECT_EQ(serialValues().RxCount, 0);
}

// Fun_接收缓冲移除 shifts what remains to the front. A negative count removes nothing, and a count above
// RxCount empties the buffer.
TEST(FrameScan, RemovingFromTheFrontMovesTheRestDown) {
    const auto bytes = hexBytes("01 02 03 04 05");
    std::copy(bytes.begin(), bytes.end(), serialValues().RxBuff.begin());
    serialValues().RxCount = 5;
    M_Form主窗体::Fun_接收缓冲移除(2);
    EXPECT_EQ(serialValues().RxCount, 3);
    EXPECT_EQ(
        std::vector<std::uint8_t>(serialValues().RxBuff.begin(), serialValues().RxBuff.begin() + 3),
        hexBytes("03 04 05"));
    M_Form主窗体::Fun_接收缓冲移除(-1);
    EXPECT_EQ(serialValues().RxCount, 3);
    M_Form主窗体::Fun_接收缓冲移除(4);
    EXPECT_EQ(serialValues().RxCount, 0);
}

// Random line noise with real headers and plausible lengths scattered through it:
// the scan never reads outside the buffer (the sanitizers watch), always makes
// progress, and never holds more than it was given.
TEST(FrameScan, RandomBytesAreConsumedSafely) {
    // A fixed seed makes every run see the same 2000 buffers.
    std::mt19937 random(20261212);
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<std::uint8_t> bytes(random() % (kRxBuffMax + 1));
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        // Stamps a header every 1 to 300 bytes while at least 7 bytes follow, so at + 4 stays
        // inside the buffer. A high length byte of 0 to 5 gives claimed lengths from 0 to 1535,
        // which covers values below, within and above the accepted range.
        for (std::size_t at = 0; at + 6 < bytes.size(); at += 1 + random() % 300) {
            std::copy(kFrameHeader.begin(), kFrameHeader.end(), bytes.begin() + at);
            bytes[at + 4] = static_cast<std::uint8_t>(random() % 6);
        }
        const auto result = scanOnce(bytes);
        ASSERT_LE(result.left.size(), bytes.size()) << "trial " << trial;
        // A call that consumed nothing from 8 or more bytes must not have started with a header
        // whose length is below 8, because such a header's first byte is dropped as noise.
        if (bytes.size() >= 8 && result.left.size() == bytes.size()) {
            ASSERT_FALSE(std::equal(kFrameHeader.begin(), kFrameHeader.end(), bytes.begin()) &&
                         bytes[4] == 0 && bytes[5] < 8)
                << "a header with a length below 8 is dropped, trial " << trial;
        }
    }
}

} // namespace
