#include "core/KeltoHelperText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ByteWords.h"
#include "platform/Text.h"

namespace KeltoHelper {

namespace {

// The value of each byte as a hexadecimal digit, -1 for any other byte: looked up, since a
// reader decodes icons and pictures of many kilobytes digit by digit.
constexpr std::array<int8_t, 256> kHexDigitValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int digit = 0; digit < 10; ++digit) {
        values['0' + digit] = static_cast<int8_t>(digit);
    }
    for (int digit = 0; digit < 6; ++digit) {
        values['A' + digit] = static_cast<int8_t>(10 + digit);
        values['a' + digit] = static_cast<int8_t>(10 + digit);
    }
    return values;
}();

int hexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

#if defined(__SSE2__)
// Sixteen digits into eight bytes at once, as decodeHexPairs decodes them; whether all sixteen
// were digits. Block headers and icons are decoded this way, a byte costing a few instructions.
bool decodeHexBlock(const char* hex, char* bytes) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex));
    // Unsigned "at most" by the minimum: a digit's offset from '0' is at most 9, a letter's (either
    // case) from 'a' at most 5; every other byte wraps around past them.
    const auto atMost = [](__m128i offsets, char limit) {
        return _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(limit)), offsets);
    };
    const __m128i digit = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isDigit = atMost(digit, 9);
    const __m128i isLetter = atMost(letter, 5);
    const __m128i values = _mm_or_si128(_mm_and_si128(isDigit, digit),
                                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // A pair in each 16-bit lane, its first digit in the low byte; a pair with a non-digit is 0.
    const __m128i pairsGood = _mm_cmpeq_epi16(_mm_or_si128(isDigit, isLetter), _mm_set1_epi8(-1));
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4),
                                       _mm_srli_epi16(values, 8));
    const __m128i kept = _mm_and_si128(pairs, pairsGood);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(kept, kept));
    return _mm_movemask_epi8(pairsGood) == 0xFFFF;
}
#endif

// The byte of each pair of digits into `bytes` (a pair that is not two digits gives 0); whether
// every pair was two digits.
bool decodeHexPairs(std::string_view hex, char* bytes) {
    const size_t pairs = hex.size() / 2;
    size_t done = 0;
    bool allGood = true;
#if defined(__SSE2__)
    constexpr size_t blockPairs = 8;
    for (; pairs - done >= blockPairs; done += blockPairs) {
        allGood = decodeHexBlock(hex.data() + 2 * done, bytes + done) && allGood;
    }
#endif
    int anyBad = 0;
    for (size_t i = done; i < pairs; ++i) {
        const int high = hexDigitValue(hex[2 * i]);
        const int low = hexDigitValue(hex[2 * i + 1]);
        anyBad |= high | low;
        bytes[i] = static_cast<char>((high | low) < 0 ? 0 : high * 16 + low);
    }
    return allGood && anyBad >= 0;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (const char c : text) {
        count += isContinuationByte(c) ? 0 : 1;
    }
    return count;
}

// The last `count` characters of UTF-8 text (bytes that are no UTF-8 count one each).
std::string_view lastCharacters(std::string_view text, size_t count) {
    size_t start = text.size();
    while (count > 0 && start > 0) {
        --start;
        if (!isContinuationByte(text[start])) {
            --count;
        }
    }
    return text.substr(start);
}

}  // namespace

bool Equal(std::string_view a, std::string_view b) { return a == b; }

std::string MyStr(int64_t value) { return std::to_string(value); }

std::string HexToStr(std::string_view hex) {
    std::string bytes(hex.size() / 2, '\0');
    DecodeHex(hex, bytes.data());
    return bytes;
}

void DecodeHex(std::string_view hex, char* bytes) { decodeHexPairs(hex, bytes); }

bool AppendHexBytes(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    const size_t start = bytes.size();
    bytes.resize(start + hex.size() / 2);
    if (!decodeHexPairs(hex, bytes.data() + start)) {
        bytes.resize(start);
        return false;
    }
    return true;
}

bool IsHexDigit(char c) { return hexDigitValue(c) >= 0; }

std::string StrToHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex(2 * bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        hex[2 * i] = digits[byte >> 4];
        hex[2 * i + 1] = digits[byte & 0xFu];
    }
    return hex;
}

bool IsPrintable(std::string_view bytes) {
    const char* const data = bytes.data();
    const size_t size = bytes.size();
    const auto printableFrom = [data](size_t from, size_t to) {
        for (size_t at = from; at < to; ++at) {
            const auto byte = static_cast<unsigned char>(data[at]);
            if (byte < 32 && byte != 9) {
                return false;
            }
        }
        return true;
    };
    // Bytes are tested eight at a time (a byte below 32 borrows when 32 is taken from it, and
    // bytes of 128 and above are excluded from that test), and only a word that fails is looked
    // at byte by byte, as TAB passes. Item texts are short: the last word overlaps the ones
    // before, a text of four to seven bytes is one word of two overlapping halves.
    const auto suspect = [](uint64_t word) { return ByteWords::HoldsByteBelow(word, 32); };
    if (size < 4) {
        return printableFrom(0, size);
    }
    if (size < 8) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, data, sizeof head);
        std::memcpy(&tail, data + size - sizeof tail, sizeof tail);
        return !suspect(head | static_cast<uint64_t>(tail) << 32) || printableFrom(0, size);
    }
    for (size_t at = 0;; at += 8) {
        const size_t from = std::min(at, size - 8);
        if (suspect(ByteWords::Load(data + from)) && !printableFrom(from, from + 8)) {
            return false;
        }
        if (from == size - 8) {
            return true;
        }
    }
}

std::string Hex8(int64_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto bits = static_cast<uint32_t>(value);
    std::string text(8, '0');
    for (size_t i = 8; i-- > 0; bits >>= 4) {
        text[i] = digits[bits & 0xFu];
    }
    return text;
}

size_t lastInStr(std::string_view text, std::string_view search) {
    if (search.empty()) {
        return 0;
    }
    size_t lastHit = 0;  // one-based; each search starts one byte after the previous hit
    for (size_t hit; (hit = Strings::FindIgnoringCase(text, search, lastHit)) != std::string_view::npos;) {
        lastHit = hit + 1;
    }
    return lastHit;
}

bool EndsIn(std::string_view text, std::string_view suffix) {
    return Strings::EqualsIgnoringCase(lastCharacters(text, characterCount(suffix)), suffix);
}

}  // namespace KeltoHelper
