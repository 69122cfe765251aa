/*
 * Converts tags between four-character text and 32-bit codes and tests them for membership in tag
 * lists. Short lists are scanned from the front, while the sortable tags sit in a hash set built
 * on first use.
 */
#include "model/KeltoHelperTags.h"

#include <algorithm>
#include <array>
#include <ranges>
#include <unordered_set>

#include "model/KeltoHelperExceptions.h"
#include "model/RBTag.h"

namespace KeltoHelper {

uint32_t Str4ToInt(std::string_view text) {
    // The length is checked before the conversion: "Prop" passes, "Pro" and "Props" trip the
    // assertion.
    Assert(text.size() == 4, "str4 values must be 4 chars long", "KeltoHelper");
    return RBTag::ToUInt32(text);
}

std::string IntToStr4(uint32_t value) { return RBTag::ToStr(value); }

bool IsOneOf(uint32_t tag, std::span<const uint32_t> tags) { return std::ranges::find(tags, tag) != tags.end(); }

bool IsOneOf(uint32_t tag, std::initializer_list<uint32_t> tags) {
    // The span points into the caller's list, which lives until the call returns, so no tag is
    // copied.
    return IsOneOf(tag, std::span<const uint32_t>(tags.begin(), tags.size()));
}

bool IsSortableGroup(uint32_t tag) {
    // The lambda runs once, on the first call, and the language guards that step between threads.
    static const std::unordered_set<uint32_t> sortable = [] {
        std::unordered_set<uint32_t> tags;
        // 'Prop' stands twice in this list; the set keeps it once.
        for (const auto piece : std::views::split(std::string_view("PDef,VwBh,VwPr,Cnst,CIns,HIns,Prop,Meth,Hook,Prop,Note,fTyp"), ',')) {
            tags.insert(RBTag::ToUInt32(std::string_view(piece.begin(), piece.end())));
        }
        return tags;
    }();
    return sortable.contains(tag);
}

bool IsExternalItemTag(uint32_t tag) {
    static constexpr std::array<uint32_t, 8> externalTags = {
        RBTag::Code("pExt"), RBTag::Code("pEEx"), RBTag::Code("pRes"), RBTag::Code("pTxt"),
        RBTag::Code("pScp"), RBTag::Code("pMed"), RBTag::Code("pPic"), RBTag::Code("pSnd"),
    };
    return IsOneOf(tag, externalTags);
}

}  // namespace KeltoHelper
