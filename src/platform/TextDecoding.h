#pragma once
// Values that files carry as text: Base64 bytes and leading decimal numbers, decoded the way the
// original framework's DecodeBase64 and Val do (and Base64 encoded for the files we write). Both take any bytes and never fail; what they
// produce is never larger than what they are given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Base64 {

// The bytes of Base64 text in the standard alphabet (A-Z a-z 0-9 + /). Characters outside the
// alphabet (line ends, blanks) are skipped, the first "=" ends the data, and a last lone
// character, which holds less than a byte, is dropped. At most 3/4 of the text's length.
std::string Decode(std::string_view text);

// The bytes as Base64 text in the same alphabet, padded with "=" to a multiple of four
// characters, on one line. Decode gives the bytes back.
std::string Encode(std::string_view bytes);

}  // namespace Base64

namespace Strings {

// The number that the text begins with: leading blanks, tabs and line ends skipped, then the
// longest prefix of the form [+|-] digits [. digits] [(e|E) [+|-] digits] (digits on at least one
// side of the point); 0 when there is none. Beyond the range of double it is +/- the largest
// double. "12 (x" gives 12, "-4.5" gives -4.5, "e5" gives 0.
double LeadingNumber(std::string_view text);

namespace detail {
int32_t LeadingInt32(std::string_view text);
}

// LeadingNumber cut toward zero and held to the Int32 range (larger values give INT32_MAX,
// smaller ones INT32_MIN). Inline for the form most numbers in files have, one to nine digits
// and nothing else (in range by their length); any other text goes the general way.
inline int32_t LeadingInt32(std::string_view text) {
    constexpr size_t inRangeDigits = 9;
    if (!text.empty() && text.size() <= inRangeDigits) {
        int32_t value = 0;
        size_t at = 0;
        for (; at < text.size() && static_cast<unsigned char>(text[at] - '0') <= 9; ++at) {
            value = value * 10 + (text[at] - '0');
        }
        if (at == text.size()) {
            return value;
        }
    }
    return detail::LeadingInt32(text);
}

}  // namespace Strings
