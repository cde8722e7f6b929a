#pragma once
// Arbitrary piece sizes for a byte stream, drawn from one seed byte, so that the
// same input always cuts its stream the same way.

#include <cstddef>
#include <cstdint>

class PieceSizes {
  public:
    PieceSizes(std::uint8_t seed, std::size_t largest)
        : state(0x9E3779B9u ^ seed), largest(largest) {}

    // The next piece size, 1 to `largest`.
    std::size_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return 1 + state % largest;
    }

  private:
    std::uint32_t state;
    std::size_t largest;
};
