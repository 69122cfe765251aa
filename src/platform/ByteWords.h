#pragma once
// Tests on eight bytes at a time, for scans of texts whose bytes are mostly plain. A word is
// loaded with its first byte lowest, so the lowest marked byte of a mask is the first in the text.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether two texts hold the same bytes, a word at a time: for names, a few words long, where a
// call of memcmp costs more than the comparison.
inline bool SameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    constexpr size_t word = sizeof(uint64_t);
    size_t at = 0;
    for (; at + word <= a.size(); at += word) {
        if (Load(a.data() + at) != Load(b.data() + at)) {
            return false;
        }
    }
    if (at == a.size()) {
        return true;
    }
    // The rest: the last word when there is one, else the bytes one by one.
    if (a.size() >= word) {
        return Load(a.data() + a.size() - word) == Load(b.data() + b.size() - word);
    }
    for (; at < a.size(); ++at) {
        if (a[at] != b[at]) {
            return false;
        }
    }
    return true;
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

// The word with each byte from 'A' to 'Z' lowered (plus 0x20); bytes at or above 0x80 stay as they
// are. Each byte's low seven bits plus an offset set its high bit from 'A' on, and from past 'Z'
// on: no carry reaches the next byte. For words of any width.
template <class Word>
constexpr Word LowerASCII(Word word) {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
    constexpr Word highs = ones * 0x80;
    const Word low = word & ~highs;
    const Word fromA = low + ones * (0x80 - 'A');
    const Word pastZ = low + ones * (0x80 - 'Z' - 1);
    const Word upper = fromA & ~pastZ & ~word & highs;
    return word | (upper >> 2);
}

// Whether a byte of the word is at or above 0x80.
constexpr bool HoldsHighByte(uint64_t word) { return (word & kHighs) != 0; }

// How many of the word's first bytes equal `byte`: 8 when all do.
constexpr int LeadingEqual(uint64_t word, unsigned char byte) { return std::countr_zero(word ^ (kOnes * byte)) / 8; }

// The position of the first byte that `marks` (of EqualMarks) marks.
constexpr int FirstMarked(uint64_t marks) { return std::countr_zero(marks) / 8; }

// Bit i set where byte i of the word equals `byte`.
inline uint32_t EqualBits8(uint64_t word, unsigned char byte) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&word));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte))))) &
           0xFFu;
#else
    // Exact marks (no borrow reaches the next byte), gathered into the top byte by one multiply.
    const uint64_t differs = word ^ (kOnes * byte);
    const uint64_t marks = ~(((differs & ~kHighs) + ~kHighs) | differs) & kHighs;
    return static_cast<uint32_t>(((marks >> 7) * 0x0102040810204080u) >> 56);
#endif
}

// A byte that a scan seeks again and again, with what its compares need made once: a vector of
// its copies costs four instructions to make.
struct SoughtByte {
    explicit SoughtByte(unsigned char wanted = 0)
        : byte(wanted)
#if defined(__SSE2__)
        , copies(_mm_set1_epi8(static_cast<char>(wanted)))
#endif
    {
    }
    unsigned char byte;
#if defined(__SSE2__)
    __m128i copies;
#endif
};

// Bit i set where byte i of the 32 from `bytes` on equals the sought byte, for finding the first of
// them in one step: a loop over words ends at a different word from line to line, mispredicted.
inline uint32_t EqualBits32(const char* bytes, const SoughtByte& sought) {
#if defined(__SSE2__)
    const auto bitsOf = [&](const char* from) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, sought.copies)));
    };
    return bitsOf(bytes) | bitsOf(bytes + 16) << 16;
#else
    uint32_t bits = 0;
    for (int word = 0; word < 4; ++word) {
        bits |= EqualBits8(Load(bytes + 8 * word), sought.byte) << (8 * word);
    }
    return bits;
#endif
}

}  // namespace ByteWords
