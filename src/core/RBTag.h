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

// The tags the library's code names, each by its own four characters (case matters: 'Name' is
// an object's name, 'name' a member's). Tags that only stand in a table or list are written
// there with Code.
//
// Item types.
inline constexpr uint32_t Blok = Code("Blok");
inline constexpr uint32_t Grup = Code("Grup");
inline constexpr uint32_t Strn = Code("Strn");
inline constexpr uint32_t Int = Code("Int ");  // with its trailing space
inline constexpr uint32_t Rect = Code("Rect");
inline constexpr uint32_t Padn = Code("Padn");
inline constexpr uint32_t Ncry = Code("Ncry");
// Blocks.
inline constexpr uint32_t Proj = Code("Proj");
inline constexpr uint32_t pObj = Code("pObj");
inline constexpr uint32_t pExt = Code("pExt");
inline constexpr uint32_t pEEx = Code("pEEx");
inline constexpr uint32_t pUIs = Code("pUIs");
// Groups.
inline constexpr uint32_t Cnst = Code("Cnst");
inline constexpr uint32_t CIns = Code("CIns");
inline constexpr uint32_t Ctrl = Code("Ctrl");
inline constexpr uint32_t Meth = Code("Meth");
inline constexpr uint32_t PDef = Code("PDef");
inline constexpr uint32_t Prop = Code("Prop");
inline constexpr uint32_t Icon = Code("Icon");
inline constexpr uint32_t sorc = Code("sorc");
inline constexpr uint32_t CPrg = Code("CPrg");
inline constexpr uint32_t CPrs = Code("CPrs");
// Values.
inline constexpr uint32_t Name = Code("Name");
inline constexpr uint32_t name = Code("name");
inline constexpr uint32_t Enco = Code("Enco");
inline constexpr uint32_t PSIV = Code("PSIV");
inline constexpr uint32_t DEnc = Code("DEnc");
inline constexpr uint32_t Targ = Code("Targ");
inline constexpr uint32_t Comp = Code("Comp");
inline constexpr uint32_t Cont = Code("Cont");
inline constexpr uint32_t bCls = Code("bCls");
inline constexpr uint32_t ccls = Code("ccls");
inline constexpr uint32_t decl = Code("decl");
inline constexpr uint32_t defn = Code("defn");
inline constexpr uint32_t flag = Code("flag");
inline constexpr uint32_t lang = Code("lang");
inline constexpr uint32_t ntln = Code("ntln");
inline constexpr uint32_t pasw = Code("pasw");
inline constexpr uint32_t pltf = Code("pltf");
inline constexpr uint32_t PVal = Code("PVal");
inline constexpr uint32_t shrd = Code("shrd");
inline constexpr uint32_t srcl = Code("srcl");
inline constexpr uint32_t type = Code("type");

// The four big-endian bytes of the tag, any byte values (0 gives four NUL bytes).
std::string ToStr(uint32_t tag);

// The big-endian number of a text of exactly four bytes; 0 ("no tag") for any other length.
uint32_t ToUInt32(std::string_view text);

// Whether the tag is one of the 59 tags whose string values are text in the project's encoding
// (as opposed to bytes). One hash lookup.
bool IsTextual(uint32_t tag);

}  // namespace RBTag
