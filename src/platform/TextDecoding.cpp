/*
 * Decodes Base64 and leading numbers leniently, so odd input shortens the result or gives 0
 * instead of raising an error. Both Base64 directions share one alphabet: Encode indexes it
 * directly, Decode goes through a reverse table built from it at compile time. LeadingNumber marks
 * out the longest valid prefix by hand and leaves only the conversion to from_chars. LeadingInt32
 * reads plain digit runs itself and falls back on LeadingNumber for the rest.
 */
#include "platform/TextDecoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr int8_t NotInAlphabet = -1;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: the entry for 'A' is 0, for '/' 63, and for a byte outside the alphabet
// NotInAlphabet. Covering all 256 byte values spares Decode a range check.
constexpr std::array<int8_t, 256> makeSextets() {
    std::array<int8_t, 256> table{};
    table.fill(NotInAlphabet);
    for (size_t index = 0; index < kAlphabet.size(); ++index) {
        table[static_cast<unsigned char>(kAlphabet[index])] = static_cast<int8_t>(index);
    }
    return table;
}

constexpr std::array<int8_t, 256> kSextets = makeSextets();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

size_t skipDigits(std::string_view text, size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

}  // namespace

namespace Base64 {

std::string Decode(std::string_view text) {
    std::string bytes;
    // Each full group of four characters gives three bytes, and a rest of two or three gives one
    // or two more, hence the 2.
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int pending = 0;  // bits held in `bits`
    for (const char c : text) {
        if (c == '=') break;
        const int8_t sextet = kSextets[static_cast<unsigned char>(c)];
        if (sextet == NotInAlphabet) continue;
        bits = (bits << 6 | static_cast<uint32_t>(sextet)) & 0xFFFFFF;
        pending += 6;
        // "TWE=" gives 19, 22 and 4: after the second, 12 bits are held, 77 ('M') goes out and 4
        // bits stay; the third makes 10, 97 ('a') goes out and the last 2 bits are dropped.
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<char>(bits >> pending & 0xFF));
        }
    }
    return bytes;
}

std::string Encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - at);
        uint32_t bits = 0;
        for (size_t index = 0; index < 3; ++index) {
            bits = bits << 8 | (index < count ? static_cast<unsigned char>(bytes[at + index]) : 0u);
        }
        for (size_t sextet = 0; sextet < 4; ++sextet) {
            // A group of count bytes fills count + 1 characters: a last single byte gives two
            // characters and "==", its missing low bits being the zeros put in above.
            text += sextet <= count ? kAlphabet[bits >> (18 - 6 * sextet) & 0x3F] : '=';
        }
    }
    return text;
}

}  // namespace Base64

namespace Strings {

double LeadingNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    // The sign is kept apart because from_chars rejects a leading plus.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;

    const size_t mantissa = at;
    const size_t intEnd = skipDigits(text, mantissa);
    size_t end = intEnd;
    if (end < text.size() && text[end] == '.') {
        const size_t fracEnd = skipDigits(text, end + 1);
        // Takes the point in when digits stand on either side, so "5." and ".5" count, while a
        // lone "." leaves end at mantissa and gives 0.
        if (fracEnd > end + 1 || intEnd > mantissa) end = fracEnd;
    }
    if (end == mantissa) return 0;
    const size_t mantissaEnd = end;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t digits = end + 1;
        if (digits < text.size() && (text[digits] == '-' || text[digits] == '+')) ++digits;
        const size_t exponentEnd = skipDigits(text, digits);
        // An "e" without digits after it stays outside the number: "12e+" is 12.
        if (exponentEnd > digits) end = exponentEnd;
    }

    double value = 0;
    const auto [stop, error] = std::from_chars(text.data() + mantissa, text.data() + end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one follows from where the first significant
        // digit stands, shifted by the exponent.
        int64_t scale = 0;
        size_t first = mantissa;
        while (first < mantissaEnd && (text[first] == '0' || text[first] == '.')) ++first;
        // "1e400" has scale 1, and 1 + 400 is above 0, so it becomes the largest double;
        // "0.001e-400" has scale -3, and -403 gives 0.
        scale = first < intEnd ? static_cast<int64_t>(intEnd - first) : -static_cast<int64_t>(first - intEnd);
        int64_t exponent = 0;
        if (mantissaEnd < end) {
            size_t digit = mantissaEnd + 1;
            const bool negativeExponent = text[digit] == '-';
            if (text[digit] == '-' || text[digit] == '+') ++digit;
            // Stopping at a billion keeps a long run of exponent digits from overflowing.
            for (; digit < end && exponent < 1'000'000'000; ++digit) exponent = exponent * 10 + (text[digit] - '0');
            if (negativeExponent) exponent = -exponent;
        }
        value = scale + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (error != std::errc() || stop != text.data() + end) {
        return 0;  // cannot happen for the prefix checked above
    }
    return negative ? -value : value;
}

int32_t detail::LeadingInt32(std::string_view text) {
    // Most other numbers are digits that nothing follows but the text's end or a non-number
    // character: read them in one pass, as LeadingNumber would (18 digits are exact in 64 bits,
    // and clamped as below). Without digits there is no number.
    constexpr ptrdiff_t exactDigits = 18;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end && isBlank(*at)) ++at;
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+')) ++at;
    const char* const exactEnd = end - at > exactDigits ? at + exactDigits : end;
    int64_t number = 0;
    for (; at != exactEnd && isDigit(*at); ++at) number = number * 10 + (*at - '0');
    // A point, an exponent or a nineteenth digit needs the general way; "3.9" thus ends as 3.
    if (at == end || (!isDigit(*at) && *at != '.' && *at != 'e' && *at != 'E')) {
        return static_cast<int32_t>(std::clamp<int64_t>(negative ? -number : number, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }
    const double value = std::trunc(LeadingNumber(text));
    // Held to the range before the cast, since casting a double beyond int32_t is undefined.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace Strings
