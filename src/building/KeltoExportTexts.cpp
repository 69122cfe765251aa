/*
 * Converts textual values from the source encoding to the target one while a stream is copied, and
 * tracks the 'Enco' items that make conversion needless. A stack of containers, the block at the
 * bottom and its open groups above it, holds the encoding in force and the names for messages.
 * BlockEnter rebuilds that stack, so it must come before the block's values, which then update or
 * read the top container. The encoding marks add up over the whole stream and decide CopyEncoding.
 */
#include "building/KeltoExportTexts.h"

#include "core/KeltoHelperEncodings.h"
#include "core/RBTag.h"
#include "model/KeltoItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

KeltoExportTexts::KeltoExportTexts(const TextEncoding* source, const TextEncoding* target)
    : mSource(source), mTarget(target), mConverts(source && target && source != target) {}

const TextEncoding* KeltoExportTexts::ExpectedCopyEncoding() const {
    if (!mSource || !mTarget) {
        return nullptr;
    }
    return mTarget == TextEncoding::UTF8() ? mTarget : mSource;
}

void KeltoExportTexts::BlockEnter(uint32_t tag) {
    mBlockTag = tag;
    mHadProject = mHadProject || tag == RBTag::Proj;
    mNames.clear();
    // The new stack has no 'Enco' in force, so one from the block before has no effect here. The
    // mark flags stay, as they describe the whole stream.
    mContainers.assign(1, Container{nullptr, false, false, 0, 0, nullptr, nullptr});
}

bool KeltoExportTexts::noteMark(int32_t itemType, uint32_t tag, std::string_view bytes) {
    // The marks of the copy's default encoding stand among the block's own items.
    if (mContainers.size() == 1) {
        if (mBlockTag == RBTag::Proj) {
            mHadPSIV = mHadPSIV || tag == RBTag::PSIV;
            mHadDEnc = mHadDEnc || tag == RBTag::DEnc;
            mHadTarg = mHadTarg || tag == RBTag::Targ;
        } else if (mBlockTag == RBTag::pObj) {
            mHadComp = mHadComp || tag == RBTag::Comp;
        }
    }
    if (mContainers.empty() || itemType != KeltoItem::TypeInt || tag != RBTag::Enco || bytes.size() != 4) {
        return true;
    }
    Container& here = mContainers.back();
    const TextEncoding* encoding = KeltoHelper::Encoding(static_cast<int32_t>(BigEndian::ReadUInt32(bytes, 0)));
    // A reader takes a container's first 'Enco' for the texts before it too: those it would read
    // in its encoding, not in the one they were converted into.
    const bool governsChangedTexts = !here.ownEnco && here.hadChangedText;
    // Groups opened from now on inherit this encoding through GroupEnter.
    here.governing = encoding;
    here.ownEnco = true;
    return !governsChangedTexts;
}

void KeltoExportTexts::copyName(Container& here, std::string_view bytes) {
    here.nameBytes = nullptr;
    // The copy lands at here.nameStart, because nested groups cut mNames back to their own start
    // when they leave.
    mNames.append(bytes);
}

std::optional<std::string_view> KeltoExportTexts::converted(uint32_t tag, std::string_view bytes) {
    if (!RBTag::IsTextual(tag) || mContainers.empty()) {
        return bytes;
    }
    Container& here = mContainers.back();
    if (here.governing) {
        return bytes;  // read in its own 'Enco' in the copy as in the source
    }
    // ASCII reads the same in both: nothing to convert, nothing changed.
    if (mSource->KeepsASCII() && mTarget->KeepsASCII() && Strings::IsASCII(bytes)) {
        return bytes;
    }
    mConverted = mTarget->FromUTF8(mSource->ToUTF8(bytes));
    // The way back must give the same bytes: a character the target cannot hold comes back
    // different, and the value is refused.
    if (mSource->FromUTF8(mTarget->ToUTF8(mConverted)) != bytes) {
        return std::nullopt;
    }
    // Only a real change counts; a value that converts to the same bytes does not make a later
    // first 'Enco' fail in noteMark.
    here.hadChangedText = here.hadChangedText || mConverted != bytes;
    return mConverted;
}

bool KeltoExportTexts::NeedsVersionMark(uint32_t blockTag) const {
    return blockTag == RBTag::Proj && mTarget == TextEncoding::UTF8() && !mHadPSIV;
}

bool KeltoExportTexts::NeedsEncodingMark(uint32_t blockTag) const {
    return blockTag == RBTag::Proj && mTarget == TextEncoding::UTF8() && !mHadDEnc;
}

const TextEncoding* KeltoExportTexts::CopyEncoding() const {
    if (mHadPSIV) return TextEncoding::UTF8();
    if (mHadTarg) return TextEncoding::MacRoman();
    return mHadComp ? TextEncoding::UTF8() : TextEncoding::MacRoman();
}

std::string KeltoExportTexts::ItemPath() const {
    std::string path;
    for (const Container& container : mContainers) {
        const std::string_view stored = container.name(mNames);
        const std::string name = container.nameEncoding ? container.nameEncoding->ToUTF8(stored) : std::string(stored);
        // Unnamed containers leave no gap: block Main, an unnamed group and group Sub give
        // Main:Sub.
        if (name.empty()) continue;
        path += (path.empty() ? "" : ":") + name;
    }
    return path;
}
