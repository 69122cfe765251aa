/*
 * Converts tags to and from their four-byte text and tells which tags hold encoded text.
 */
#include "model/RBTag.h"

#include <unordered_set>

#include "platform/MemoryBlock.h"

namespace RBTag {

std::string ToStr(uint32_t tag) {
    std::string bytes;
    BigEndian::AppendUInt32(bytes, tag);
    return bytes;
}

// "Cnst" gives 0x436E7374, while "abc" gives 0. Four NUL bytes also give 0, so the result alone
// cannot tell them from a wrong length.
uint32_t ToUInt32(std::string_view text) { return text.size() == 4 ? BigEndian::ReadUInt32(text, 0) : 0; }

bool IsTextual(uint32_t tag) {
    // Built once, on the first call, and only read afterwards. Codes match by exact case, which is
    // why both "name" and "Name" are listed.
    static const std::unordered_set<uint32_t> tags = {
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
    return tags.contains(tag);
}

}  // namespace RBTag
