#pragma once
// The project's default text encoding as one parse decides it from the marks the project carries,
// by the rules of KeltoSupport::DetermineDefaultEncoding: a 'PSIV' item directly in a 'Proj' block
// gives UTF-8; else a 'Targ' item directly in a 'Proj' block gives Mac Roman; else a 'Comp' item
// directly in a 'pObj' block gives UTF-8; else Mac Roman. ("Directly": at the block's own level,
// not inside one of its groups; blocks that are not entered, such as encrypted ones, carry none.)
//
// A load parses its project once and lets the marks decide on the way (KeltoEncodingMarksTap
// notes them). The marks may come anywhere in the file, so until the stream has ended the answer
// is the one the marks seen so far give, and only a 'PSIV' mark settles it early. Whoever reads
// texts during the parse either reads them in that answer (knowing it may still change) or keeps
// their bytes until Decided() (the tree builder converts the texts of an XML project then).

#include <cstdint>

class TextEncoding;

class KeltoEncodingMarks {
public:
    KeltoEncodingMarks();

    // Notes the events of the stream that decides: a block begins or ends, a group begins or
    // ends, a value (of any item type) comes.
    void BlockEnter(uint32_t tag) noexcept;
    void BlockLeave() noexcept;
    // Inline, as they come for every group and value: only values directly in a block are marks.
    void GroupEnter() noexcept { ++mGroupDepth; }
    void GroupLeave() noexcept { --mGroupDepth; }
    void Item(uint32_t tag) noexcept {
        if (mGroupDepth == 0 && !mFinished) {
            blockItem(tag);
        }
    }
    // The stream has ended: the answer is final.
    void Finish() noexcept { mFinished = true; }

    // UTF-8 or Mac Roman, by the marks seen so far.
    const TextEncoding* Encoding() const noexcept { return mEncoding; }
    // True once nothing the stream may still bring can change Encoding().
    bool Decided() const noexcept { return mFinished || mVersionMark; }
    // Whether a value directly in the open block may still change Encoding(): in a 'Proj' block
    // until 'PSIV' has decided, in a 'pObj' block while neither 'Targ' nor 'Comp' has been seen
    // (after either its 'Comp' changes nothing), in no other block.
    bool OpenBlockMayDecide() const noexcept;

private:
    // A value directly in the open block.
    void blockItem(uint32_t tag) noexcept;
    void decide() noexcept;

    uint32_t mBlockTag = 0;  // of the open block; 0 between blocks
    int32_t mGroupDepth = 0;
    bool mVersionMark = false;  // 'Proj' 'PSIV'
    bool mTargetMark = false;   // 'Proj' 'Targ'
    bool mCompatibilityMark = false;  // 'pObj' 'Comp'
    bool mFinished = false;
    const TextEncoding* mEncoding;
};
