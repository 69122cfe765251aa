#pragma once
// Tests on eight bytes at a time, for scans of texts whose bytes are mostly plain. A word is
// loaded with its first byte lowest, so the lowest marked byte of a mask is the first in the text.

#include <bit>
#include <cstdint>
#include <cstring>

namespace ByteWords {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// The eight bytes from `bytes` on.
inline uint64_t Load(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The high bit set in every byte equal to `byte` at or before the first such byte (borrows may
// also mark bytes after it): non-zero when the word holds the byte, its lowest mark the first one.
constexpr uint64_t EqualMarks(uint64_t word, unsigned char byte) {
    const uint64_t differs = word ^ (kOnes * byte);
    return (differs - kOnes) & ~differs & kHighs;
}

constexpr bool HoldsByte(uint64_t word, unsigned char byte) { return EqualMarks(word, byte) != 0; }

// Whether a byte of the word is below `limit` (at most 0x80).
constexpr bool HoldsByteBelow(uint64_t word, unsigned char limit) {
    return ((word - kOnes * limit) & ~word & kHighs) != 0;
}

// Whether a byte of the word is at or above 0x80.
constexpr bool HoldsHighByte(uint64_t word) { return (word & kHighs) != 0; }

// The position of the first byte that `marks` (of EqualMarks) marks.
constexpr int FirstMarked(uint64_t marks) { return std::countr_zero(marks) / 8; }

}  // namespace ByteWords
