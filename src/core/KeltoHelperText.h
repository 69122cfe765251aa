#pragma once
// Text helpers of the library: byte-exact equality, integer and hexadecimal text, the last
// occurrence of a text and a case-insensitive suffix test. Texts are UTF-8 or raw bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace KeltoHelper {

// Byte-for-byte equality (case counts), for where the ordinary comparison, which ignores case,
// must not apply.
bool Equal(std::string_view a, std::string_view b);

// Decimal text: "-" before the digits of a negative number, no grouping; 0 gives "0".
std::string MyStr(int64_t value);

// Bytes from hexadecimal text: one byte per pair of digits (either case) from the start; a last
// single digit is dropped, and a pair that is not two hexadecimal digits gives the byte 0.
std::string HexToStr(std::string_view hex);
// The same into `bytes`, which has room for hex.size() / 2 of them.
void DecodeHex(std::string_view hex, char* bytes);
// The same, checked: appends the bytes of the pairs to `bytes` and gives True; False, `bytes` as
// it was, for text of odd length or holding a character that is no hexadecimal digit.
bool AppendHexBytes(std::string_view hex, std::string& bytes);
// Whether the character is a hexadecimal digit (either case).
bool IsHexDigit(char c);

// Hexadecimal text of bytes: two upper-case digits per byte, no separators.
std::string StrToHex(std::string_view bytes);

// Whether the bytes are printable as a text line: no byte below 32 but TAB (bytes of 127 and
// above count as printable).
bool IsPrintable(std::string_view bytes);

// The low 32 bits as exactly eight upper-case hexadecimal digits (-1 gives "FFFFFFFF").
std::string Hex8(int64_t value);

// One-based byte position of the last occurrence of `search` in `text`, letters compared without
// regard to case; overlapping occurrences count ("aaa", "aa" gives 2). 0 when it does not occur,
// also for an empty `search`.
size_t lastInStr(std::string_view text, std::string_view search);

// Whether `text` ends with `suffix`, case ignored: as many characters as `suffix` has are cut
// from the end of `text` (all of it when shorter) and compared. An empty suffix always matches.
bool EndsIn(std::string_view text, std::string_view suffix);

}  // namespace KeltoHelper
