/*
 * Converts tags between a 32-bit number and its four bytes, most significant first, and tells
 * whether a tag belongs to a fixed set. The set is hashed into an array at compile time;
 * textualTable and IsTextual must use the same slotOf and the same step to the next slot, or
 * stored tags would not be found.
 */
#include "core/RBTag.h"

#include <array>
#include <cstddef>

#include "platform/MemoryBlock.h"

namespace RBTag {

std::string ToStr(uint32_t tag) {
    std::string bytes;
    BigEndian::AppendUInt32(bytes, tag);
    return bytes;
}

// The reverse of ToStr: "Name" gives 0x4E616D65. A text of any other length gives 0 and raises
// nothing, so callers that need an error must check the length themselves.
uint32_t ToUInt32(std::string_view text) {
    if (text.size() != 4) {
        return 0;
    }
    // The step through unsigned char stops a byte of 0x80 or above from being sign-extended into
    // the higher bytes.
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(text[at])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

namespace {

// The textual tags in an open-addressing table: asked for every value that passes through a
// reader or writer, so one probe or two instead of a search.
constexpr uint32_t kTextualTags[] = {
    Code("srcl"), Code("name"), Code("Name"), Code("parm"), Code("rslt"), Code("PSIV"), Code("ACnm"),
    Code("AChp"), Code("ACsv"), Code("SVer"), Code("LVer"), Code("BCar"), Code("BCMO"), Code("BunI"),
    Code("MDIc"), Code("BWin"), Code("WcmN"), Code("WpNm"), Code("WiNm"), Code("BL86"), Code("DgCL"),
    Code("defn"), Code("Comp"), Code("CPif"), Code("Supr"), Code("Alas"), Code("PVal"), Code("ccls"),
    Code("text"), Code("scut"), Code("path"), Code("ppth"), Code("LsLc"), Code("MiSK"), Code("decl"),
    Code("ntln"), Code("Ver1"), Code("Ver2"), Code("Ver3"), Code("Rels"), Code("NnRl"), Code("Regn"),
    Code("aivi"), Code("DVew"), Code("prTp"), Code("DLan"), Code("CLan"), Code("DEnc"), Code("Bflg"),
    Code("BSiz"), Code("BMSz"), Code("BSzS"), Code("BMSS"), Code("BMDI"), Code("IVer"), Code("Targ"),
    Code("BMac"), Code("Atrb"), Code("type"),
};
// Tied to the shift in slotOf, which yields eight bits. It must stay above the number of tags, as
// a probe for an absent tag ends only at a free slot.
constexpr size_t kSlots = 256;

// The product wraps at 32 bits and its top eight bits give a slot from 0 to 255.
constexpr size_t slotOf(uint32_t tag) { return (tag * 2654435761u) >> 24; }

constexpr std::array<uint32_t, kSlots> textualTable() {
    std::array<uint32_t, kSlots> table{};  // 0 marks a free slot; no tag is 0
    for (const uint32_t tag : kTextualTags) {
        size_t slot = slotOf(tag);
        while (table[slot] != 0) slot = (slot + 1) % kSlots;
        table[slot] = tag;
    }
    return table;
}

constexpr auto kTextualTable = textualTable();

}  // namespace

bool IsTextual(uint32_t tag) {
    for (size_t slot = slotOf(tag);; slot = (slot + 1) % kSlots) {
        // For tag 0 a free slot compares equal, hence the extra test, which makes the answer
        // false.
        if (kTextualTable[slot] == tag) return tag != 0;
        if (kTextualTable[slot] == 0) return false;
    }
}

}  // namespace RBTag
