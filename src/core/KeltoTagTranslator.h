#pragma once
// The vocabulary of the XML project format: the element name of each tag ('Cnst' is "Constant",
// the root's marker 'ZeRE' is "RBProject") and the tag of each element name. It comes from one
// built-in table, read once per run on first use into two hashed tables that callers only read.
//
// A tag can have another element name when its item sits under particular ancestors: the 'Name'
// item of a constant is "ItemName", every other 'Name' item "ObjName". Such context names are
// written, never read back: the reverse table holds context-free names only, so "ItemName" reads
// as 'name' wherever it stands.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/TextDict.h"

namespace KeltoTagTranslator {

// Element names by tag. `names` holds each tag's context-free name. A tag with context rows also
// has an entry in `contexts`: a table of the same kind keyed by the parent's tag (whose own
// `contexts` go on with the grandparent's tag, for rows naming more ancestors).
struct TagNames {
    std::unordered_map<uint32_t, std::string> names;
    std::unordered_map<uint32_t, std::unique_ptr<TagNames>> contexts;
};

// Element names to tags for readers that look up every element: hashed ignoring the case of ASCII
// letters, so a lookup folds no copy of the name. A name spelled as the table spells it (as our
// writer writes it) is matched by one comparison of its bytes.
class NameTable {
public:
    void Add(std::string_view name, uint32_t tag);
    // The tag of the name, ASCII letters compared ignoring case; 0 (which no tag is) for a name
    // that is not in the table, and for a name holding a byte outside ASCII (which only Unicode
    // case folding can compare). A plain number, not an optional, since it is answered for every
    // element of a file.
    uint32_t Find(std::string_view name) const;

private:
    // A name's two spellings stand one after the other in mNames: as added, then in lower case.
    struct Slot {
        uint32_t at = 0;
        uint32_t length = 0;  // 0 for a free slot
        uint32_t tag = 0;
    };
    static uint64_t hashOf(std::string_view name);
    std::string_view spelled(const Slot& slot) const { return std::string_view(mNames).substr(slot.at, slot.length); }
    std::string_view lower(const Slot& slot) const {
        return std::string_view(mNames).substr(slot.at + slot.length, slot.length);
    }
    void insert(Slot slot);

    std::vector<Slot> mSlots;  // open addressing, a power of two of them, at most a quarter used
    size_t mCount = 0;
    std::string mNames;
};

struct Translations {
    TagNames tagToName;
    // Element name (case ignored) -> the tag's four characters; context-free rows only. A name
    // that two rows give keeps the later row's tag.
    TextDict<std::string> nameToTag;
    // The same names to their tags as numbers.
    NameTable tagByName;
};

// Reads a table text: rows "tag[,ancestor tag...]:name" separated by CR LF, CR or LF (whichever
// the text holds, in that order of preference), blanks around a row ignored, empty rows skipped.
// Raises KeltoException with the class name "readTranslations" and the 1-based row number:
// "invalid pair in line n" (not exactly one ":"), "each tag must be 4 chars long, line n",
// "internal error: int value of tag is negative, line n" (a tag whose top bit is set, or 0) and
// "tag defined twice, line n" (a later row for a tag other than 'shrd' is skipped instead). A
// context-free name given for a tag other than its earlier one (tags compared ignoring case) is
// put to Exceptions::Assert as "duplicate name in translationTable"; when ignored, the later row
// wins.
Translations ReadTranslations(std::string_view table);

// The tables of the built-in vocabulary, built together on the first call of either; a build
// that raised is tried again on the next call.
const TagNames& TagToNameTranslations();
const TextDict<std::string>& NameToTagTranslations();
// The built-in names hashed for TagOfName.
const NameTable& NameTagTranslations();
// TagOfName for a name beyond ASCII, which only Unicode case folding can match.
std::optional<uint32_t> TagOfNameBeyondASCII(std::string_view name);

// The tag of an element name of the built-in vocabulary (its context-free names, case ignored),
// as NameToTagTranslations gives it; nullopt for another name. Inline: readers ask it for every
// element, and the answer then stays out of memory.
inline std::optional<uint32_t> TagOfName(std::string_view name) {
    if (const uint32_t tag = NameTagTranslations().Find(name)) {
        return tag;
    }
    return TagOfNameBeyondASCII(name);
}

// The element name for a tag that the table does not name: "unknown_" and the tag's characters
// when they are plain name characters (letters, digits, "_", "-", "."), else its eight
// hexadecimal digits ("unknown_01020304"); and the tag such a name stands for (nullopt for any
// other name). So a document that holds tags outside the table reads back.
std::string UnknownTagName(uint32_t tag);
std::optional<uint32_t> TagOfUnknownName(std::string_view name);

}  // namespace KeltoTagTranslator
