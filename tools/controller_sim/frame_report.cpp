/*
 * Turns received frame bytes into the text the simulator prints: hex dumps of raw bytes and a
 * decoded meaning. describeFrame takes the command from byte 6 and the payload from byte 7 up to,
 * but not including, the last byte. It sends scene commands to describeScene, which checks the
 * payload length against the counts held in its header.
 */
#include "frame_report.h"

#include "platform/number_text.h"

#include <QStringList>

namespace {

constexpr std::uint8_t kSceneCommand = 0x20;
constexpr std::uint8_t kIdleCommand = 0xC6;
constexpr std::size_t kSceneHeaderLength = 11; // 0x20, lock, scene, n, repeat, a, b, 4 zeros

QString compactHex(std::span<const std::uint8_t> bytes) {
    // Same digit pairs as spacedHex, but run together with no spaces.
    return spacedHex(bytes).remove(u' ');
}

// The scene command's payload: 0x20, lock flag, scene code, n, repeat count, a, b,
// four zero bytes, n controller numbers, a N-Link bytes, b Link bytes.
QString describeScene(std::span<const std::uint8_t> payload) {
    if (payload.size() < kSceneHeaderLength)
        return QStringLiteral("scene malformed payload=") + compactHex(payload);
    const std::size_t rooms = payload[3];
    const std::size_t nLink = payload[5];
    const std::size_t link = payload[6];
    // Length must match exactly: with n=2, a=4 and b=0 the payload is 11+2+4+0=17 bytes.
    if (payload.size() != kSceneHeaderLength + rooms + nLink + link)
        return QStringLiteral("scene malformed payload=") + compactHex(payload);
    QStringList controllers;
    for (std::size_t i = 0; i < rooms; ++i)
        controllers << QString::number(payload[kSceneHeaderLength + i]);
    const auto nLinkBytes = payload.subspan(kSceneHeaderLength + rooms, nLink);
    const auto linkBytes = payload.subspan(kSceneHeaderLength + rooms + nLink, link);
    return QStringLiteral("scene lock=%1 scene=%2 repeat=%3 controllers=%4 n-link=%5 link=%6")
        .arg(payload[1])
        .arg(payload[2])
        .arg(payload[4])
        .arg(controllers.join(u','), compactHex(nLinkBytes), compactHex(linkBytes));
}

} // namespace

QString spacedHex(std::span<const std::uint8_t> bytes) {
    QStringList pairs;
    for (const std::uint8_t byte : bytes)
        pairs << platform::hexDigits(byte, 2);
    return pairs.join(u' ');
}

QString describeFrame(std::span<const std::uint8_t> frame) {
    const std::uint8_t command = frame[6];
    // Assumes the frame holds at least eight bytes: seven before the payload and one after it.
    const auto payload = frame.subspan(7, frame.size() - 8);
    if (command == kSceneCommand)
        return describeScene(payload);
    // An idle command with any payload size other than one falls through to the generic text.
    if (command == kIdleCommand && payload.size() == 1)
        return QStringLiteral("idle byte=") + compactHex(payload);
    return QStringLiteral("command=%1 payload=%2")
        .arg(platform::hexDigits(command, 2), compactHex(payload));
}
