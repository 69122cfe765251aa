#pragma once
// Tags: four-character codes held as unsigned 32-bit numbers, first character in the most
// significant byte ('Cnst' is 0x436E7374). Item tags and item types are tags; they are compared
// as numbers, so 'Name' and 'name' are different tags.

#include <cstdint>
#include <string>
#include <string_view>

namespace RBTag {

// The tag of a four-character literal, at compile time: RBTag::Code("Cnst") == 0x436E7374.
consteval uint32_t Code(const char (&chars)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(chars[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(chars[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(chars[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(chars[3]));
}

// The marker of a binary project file and the tag and item type of a tree's root. Project
// files begin with the bytes 52 62 42 46; the code is written 'ZeRE' by name, but its own four
// characters are what ToStr(ZeRE) gives, and those are what is written and compared.
inline constexpr uint32_t ZeRE = 0x52624246;

// The four big-endian bytes of the tag, any byte values (0 gives four NUL bytes).
std::string ToStr(uint32_t tag);

// The big-endian number of a text of exactly four bytes; 0 ("no tag") for any other length.
uint32_t ToUInt32(std::string_view text);

// Whether the tag is one of the 59 tags whose string values are text in the project's encoding
// (as opposed to bytes). One hash lookup.
bool IsTextual(uint32_t tag);

}  // namespace RBTag
