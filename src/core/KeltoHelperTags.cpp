/*
 * Converts block tags between text and number, and tells whether a tag belongs to one of two fixed
 * groups; a tag that is not listed simply gives false.
 */
#include "core/KeltoHelperTags.h"

#include <array>

#include "core/KeltoHelperExceptions.h"
#include "core/RBTag.h"

namespace KeltoHelper {

uint32_t Str4ToInt(std::string_view text) {
    Assert(text.size() == 4, "str4 values must be 4 chars long", "KeltoHelper");
    return RBTag::ToUInt32(text);
}

std::string IntToStr4(uint32_t value) { return RBTag::ToStr(value); }

bool IsSortableGroup(uint32_t tag) {
    // The count must match the list. Too small does not compile; too large fills the rest with
    // zeros, and tag 0 would then count as sortable. The same holds for externalTags.
    static constexpr std::array<uint32_t, 11> sortableTags = {
        RBTag::PDef, RBTag::Code("VwBh"), RBTag::Code("VwPr"), RBTag::Cnst,
        RBTag::CIns, RBTag::Code("HIns"), RBTag::Prop, RBTag::Meth,
        RBTag::Code("Hook"), RBTag::Code("Note"), RBTag::Code("fTyp"),
    };
    return IsOneOf(tag, sortableTags);
}

bool IsExternalItemTag(uint32_t tag) {
    static constexpr std::array<uint32_t, 8> externalTags = {
        RBTag::pExt, RBTag::pEEx, RBTag::Code("pRes"), RBTag::Code("pTxt"),
        RBTag::Code("pScp"), RBTag::Code("pMed"), RBTag::Code("pPic"), RBTag::Code("pSnd"),
    };
    return IsOneOf(tag, externalTags);
}

}  // namespace KeltoHelper
