#pragma once
// Texts the controller simulator prints about the bytes it sees.

#include <QString>
#include <cstdint>
#include <span>

// Bytes as upper-case hex digit pairs separated by spaces ("AA 55 78").
QString spacedHex(std::span<const std::uint8_t> bytes);

// What a frame means, e.g. "scene lock=1 scene=4 repeat=2 controllers=103,107
// n-link=BE8C974F link=" for a scene command or "idle byte=20" for the idle command.
QString describeFrame(std::span<const std::uint8_t> frame);
