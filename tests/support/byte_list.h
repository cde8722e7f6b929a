#pragma once
// Byte arrays written as lists of numbers in tests: bytes({0xAA, 0x55}).

#include <cstdint>
#include <initializer_list>
#include <vector>

inline std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
