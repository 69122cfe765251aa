/*
 * Tracks the open block and group depth, and turns three flags, which are set but never cleared,
 * into an encoding. Each value directly in a block updates the flags and has the answer worked out
 * afresh from them.
 */
#include "events/KeltoEncodingMarks.h"

#include "core/RBTag.h"
#include "platform/TextEncoding.h"

KeltoEncodingMarks::KeltoEncodingMarks() : mEncoding(TextEncoding::MacRoman()) {}

void KeltoEncodingMarks::BlockEnter(uint32_t tag) noexcept {
    mBlockTag = tag;
    mGroupDepth = 0;
}

void KeltoEncodingMarks::BlockLeave() noexcept {
    mBlockTag = 0;
    mGroupDepth = 0;
}

bool KeltoEncodingMarks::OpenBlockMayDecide() const noexcept {
    if (Decided()) {
        return false;
    }
    if (mBlockTag == RBTag::Proj) {
        return true;
    }
    return mBlockTag == RBTag::pObj && !mTargetMark && !mCompatibilityMark;
}

void KeltoEncodingMarks::blockItem(uint32_t tag) noexcept {
    if (mBlockTag == RBTag::Proj) {
        mVersionMark = mVersionMark || tag == RBTag::PSIV;
        mTargetMark = mTargetMark || tag == RBTag::Targ;
    } else if (mBlockTag == RBTag::pObj) {
        mCompatibilityMark = mCompatibilityMark || tag == RBTag::Comp;
    }
    decide();
}

void KeltoEncodingMarks::decide() noexcept {
    // Testing in order of rank makes the order of arrival irrelevant: 'Targ' followed by 'PSIV'
    // gives Mac Roman first, then UTF-8.
    if (mVersionMark) {
        mEncoding = TextEncoding::UTF8();
    } else if (mTargetMark) {
        mEncoding = TextEncoding::MacRoman();
    } else {
        mEncoding = mCompatibilityMark ? TextEncoding::UTF8() : TextEncoding::MacRoman();
    }
}
