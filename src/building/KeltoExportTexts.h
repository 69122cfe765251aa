#pragma once
// The texts of a stream that a writer writes in the export encoding (the binary and text writers):
// which encoding each textual value is in, which one the copy will read it in, and whether the copy
// will be read in the encoding it is written in at all.
//
// Which encoding a value is read in follows the 'Enco' rules: the last 'Enco' item before it in its
// block or group, else the one that governs that group in its container, and so on up; without
// any, the project's default encoding. So a value under an 'Enco' of its own is in that encoding
// in the source and in the copy alike and keeps its bytes; every other textual value is converted
// from the project's default encoding (the parse's current one) into the export encoding. A value
// that cannot make that trip exactly is refused, never written damaged.
//
// The copy's default encoding is what a reader will probe of it: UTF-8 when its 'Proj' block holds
// 'PSIV', else Mac Roman when it holds 'Targ', else UTF-8 when a 'pObj' block holds 'Comp', else Mac
// Roman. A UTF-8 export adds the UTF-8 marks ('PSIV', 'DEnc') to the 'Proj' block, so its copy
// reads as UTF-8; the reader's rules are left as they are, so no existing project reads otherwise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RBTag.h"
#include "model/KeltoItem.h"

class TextEncoding;

// The tags KeltoExportTexts::NoteItem looks at: the copy's encoding marks, 'Enco' and the names.
// Asked for every value, so each has a slot of its own that its hash picks, and one load and
// compare tell.
namespace KeltoNotedTags {

inline constexpr uint32_t kTags[] = {RBTag::PSIV, RBTag::DEnc, RBTag::Targ, RBTag::Comp,
                                     RBTag::Enco, RBTag::Name, RBTag::name};
inline constexpr int kSlotBits = 4;
constexpr size_t SlotOf(uint32_t tag) { return (tag * 0x9E3779B1u) >> (32 - kSlotBits); }
// A slot without a tag of its own holds one of another slot, which no tag of its own slot equals.
inline constexpr std::array<uint32_t, size_t{1} << kSlotBits> kSlots = [] {
    std::array<uint32_t, size_t{1} << kSlotBits> slots{};
    std::array<bool, size_t{1} << kSlotBits> taken{};
    for (const uint32_t tag : kTags) {
        if (taken[SlotOf(tag)]) throw "two noted tags share a slot: choose another hash";
        taken[SlotOf(tag)] = true;
        slots[SlotOf(tag)] = tag;
    }
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (!taken[slot]) slots[slot] = SlotOf(kTags[0]) != slot ? kTags[0] : kTags[1];
    }
    return slots;
}();
constexpr bool Contains(uint32_t tag) { return kSlots[SlotOf(tag)] == tag; }

}  // namespace KeltoNotedTags

class KeltoExportTexts {
public:
    // How long the bytes of a noted value stay where they are: a tree's values for the whole
    // replay of its stream, an event's only for its call (they are then copied where kept).
    enum class BytesLife { Call, Stream };

    // `source`: the project's default encoding (the parse's current one); `target`: the export
    // encoding. Either may be nullptr: then no value is converted.
    KeltoExportTexts(const TextEncoding* source, const TextEncoding* target);

    // The encoding the copy will be read in when the source reads in `source`: UTF-8 for a UTF-8
    // export (it carries the UTF-8 marks), else the source's own (its marks travel with it).
    // nullptr when no value is converted.
    const TextEncoding* ExpectedCopyEncoding() const;

    void BlockEnter(uint32_t tag);
    // Inline, as the NoteItem and Exported below: they are asked per group and per value.
    void GroupEnter() {
        const TextEncoding* inherited = mContainers.empty() ? nullptr : mContainers.back().governing;
        mContainers.push_back({inherited, false, false, mNames.size(), 0, nullptr, nullptr});
    }
    void GroupLeave() {
        if (mContainers.size() > 1) {
            mNames.resize(mContainers.back().nameStart);
            mContainers.pop_back();
        }
    }
    // Notes a value that is written: 'Enco' items, the items that decide the copy's default
    // encoding, and the names of items (kept for messages: viewed where they stay for the
    // stream, else copied). False for a container's first 'Enco' item when texts before it were
    // converted: a reader would take them for texts in its encoding.
    // (The few tags it looks at are told apart here.)
    bool NoteItem(int32_t itemType, uint32_t tag, std::string_view bytes, BytesLife life) {
        if (!KeltoNotedTags::Contains(tag)) {
            return true;
        }
        // Names are most of the noted values: told here.
        if (tag == RBTag::Name || tag == RBTag::name) {
            noteName(itemType, bytes, life);
            return true;
        }
        return noteMark(itemType, tag, bytes);
    }
    // The bytes that the copy holds for a 'Strn' value of `tag` (the value's own, or converted ones
    // valid until the next call); nullopt when the value cannot be held exactly in the encoding
    // the copy reads it in. (Without a conversion every value keeps its bytes: told here.)
    std::optional<std::string_view> Exported(uint32_t tag, std::string_view bytes) {
        if (!mConverts) {
            return bytes;
        }
        return converted(tag, bytes);
    }

    // What a UTF-8 export still has to add to its 'Proj' block: whether 'PSIV' and 'DEnc' items
    // are missing. Both False for a block of another tag or an export in another encoding.
    bool NeedsVersionMark(uint32_t blockTag) const;
    bool NeedsEncodingMark(uint32_t blockTag) const;

    // Whether the stream held a 'Proj' block, and the copy's default encoding by the reader's rules.
    bool HadProjectBlock() const { return mHadProject; }
    const TextEncoding* CopyEncoding() const;

    // Where the value being written stands, for messages: the block's name and the names of the
    // groups around it, joined by ":".
    std::string ItemPath() const;
    const TextEncoding* Target() const { return mTarget; }

private:
    struct Container {
        const TextEncoding* governing;  // the 'Enco' in force here; nullptr: the default
        bool ownEnco;                   // an 'Enco' item of this container was met
        bool hadChangedText;            // a textual value before any 'Enco' was converted
        // The container's name as stored (the value's own bytes, nameBytes, or their copy in
        // mNames from nameStart on when nameBytes is nullptr), and the encoding it is read in:
        // converted only for a message.
        size_t nameStart;
        size_t nameLength;
        const char* nameBytes;
        const TextEncoding* nameEncoding;
        std::string_view name(const std::string& names) const {
            return nameBytes ? std::string_view(nameBytes, nameLength) : std::string_view(names).substr(nameStart, nameLength);
        }
    };

    // The innermost container's first 'Name' or 'name' text names it in messages.
    void noteName(int32_t itemType, std::string_view bytes, BytesLife life) {
        if (itemType != KeltoItem::TypeStrn || mContainers.empty() || mContainers.back().nameLength != 0) {
            return;
        }
        Container& here = mContainers.back();
        if (life == BytesLife::Stream) {
            here.nameBytes = bytes.data();
        } else {
            copyName(here, bytes);
        }
        here.nameLength = bytes.size();
        here.nameEncoding = here.governing ? here.governing : mSource;
    }
    // The name kept in mNames, as the last there (here is the innermost container).
    void copyName(Container& here, std::string_view bytes);
    // The copy's encoding marks and 'Enco' items (NoteItem).
    bool noteMark(int32_t itemType, uint32_t tag, std::string_view bytes);
    std::optional<std::string_view> converted(uint32_t tag, std::string_view bytes);

    const TextEncoding* mSource;
    const TextEncoding* mTarget;
    const bool mConverts;  // both encodings known, and not the same
    std::vector<Container> mContainers;  // the block, then its open groups
    uint32_t mBlockTag = 0;
    bool mHadProject = false;
    bool mHadPSIV = false;
    bool mHadDEnc = false;
    bool mHadTarg = false;
    bool mHadComp = false;
    std::string mConverted;  // Exported's bytes when they are not the value's own
    std::string mNames;      // the copied names of the open containers, one after the other
};
