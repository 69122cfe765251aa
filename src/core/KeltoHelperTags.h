#pragma once
// Tag helpers of the library: checked conversions between tags and four-character texts, and
// the fixed tag sets. See RBTag.h for the tag representation.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace KeltoHelper {

// The big-endian number of a four-byte text. Any other byte length is a data error: raises
// KeltoException "str4 values must be 4 chars long (in class: KeltoHelper)".
uint32_t Str4ToInt(std::string_view text);

// The four big-endian bytes of the number (the same bytes as RBTag::ToStr).
std::string IntToStr4(uint32_t value);

// Whether the tag occurs in the list (False for an empty list). Inline: a search of a few tags,
// asked by the builder and the XML writer for every item of an encrypted block.
constexpr bool IsOneOf(uint32_t tag, std::span<const uint32_t> tags) {
    return std::ranges::find(tags, tag) != tags.end();
}
constexpr bool IsOneOf(uint32_t tag, std::initializer_list<uint32_t> tags) {
    return IsOneOf(tag, std::span<const uint32_t>(tags.begin(), tags.size()));
}

// The eleven tags of groups whose members are kept in order-value order: 'PDef', 'VwBh',
// 'VwPr', 'Cnst', 'CIns', 'HIns', 'Prop', 'Meth', 'Hook', 'Note', 'fTyp'.
bool IsSortableGroup(uint32_t tag);

// The block tags of project items that can live in a file of their own: 'pExt', 'pEEx',
// 'pRes', 'pTxt', 'pScp', 'pMed', 'pPic', 'pSnd'.
bool IsExternalItemTag(uint32_t tag);

}  // namespace KeltoHelper
