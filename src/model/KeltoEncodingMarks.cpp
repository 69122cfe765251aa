/*
 * Works out a project's text encoding from marker tags met as its blocks are walked. BlockEnter
 * and BlockLeave track the current block, blockItem latches the marks that count in that block,
 * and decide then settles the encoding afresh. Marks are never cleared here, so they carry over
 * from one block to the next.
 */
#include "model/KeltoEncodingMarks.h"

#include "model/RBTag.h"
#include "platform/TextEncoding.h"

namespace {

constexpr uint32_t kProjectBlock = RBTag::Code("Proj");
constexpr uint32_t kObjectBlock = RBTag::Code("pObj");
constexpr uint32_t kVersionTag = RBTag::Code("PSIV");
constexpr uint32_t kTargetTag = RBTag::Code("Targ");
constexpr uint32_t kCompatibilityTag = RBTag::Code("Comp");

}  // namespace

KeltoEncodingMarks::KeltoEncodingMarks() : mEncoding(TextEncoding::MacRoman()) {}

void KeltoEncodingMarks::BlockEnter(uint32_t tag) noexcept {
    mBlockTag = tag;
    mGroupDepth = 0;
}

void KeltoEncodingMarks::BlockLeave() noexcept {
    mBlockTag = 0;
    mGroupDepth = 0;
}

void KeltoEncodingMarks::blockItem(uint32_t tag) noexcept {
    if (mBlockTag == kProjectBlock) {
        mVersionMark = mVersionMark || tag == kVersionTag;
        mTargetMark = mTargetMark || tag == kTargetTag;
    } else if (mBlockTag == kObjectBlock) {
        mCompatibilityMark = mCompatibilityMark || tag == kCompatibilityTag;
    }
    decide();
}

// PSIV outranks Targ, which outranks Comp: with Targ and Comp both seen the answer is MacRoman,
// and a later PSIV turns it to UTF-8.
void KeltoEncodingMarks::decide() noexcept {
    if (mVersionMark) {
        mEncoding = TextEncoding::UTF8();
    } else if (mTargetMark) {
        mEncoding = TextEncoding::MacRoman();
    } else {
        mEncoding = mCompatibilityMark ? TextEncoding::UTF8() : TextEncoding::MacRoman();
    }
}
