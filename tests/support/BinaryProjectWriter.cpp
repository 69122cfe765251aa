/*
 * Appends blocks, groups and items to one growing byte string and fills in their lengths
 * afterwards, since these are known only when a block or group is closed. One block may be open at
 * a time, with groups nested inside it, and a call out of order throws std::logic_error before it
 * writes anything. Bytes hands out the finished file.
 */
#include "support/BinaryProjectWriter.h"

#include <stdexcept>

#include "core/RBTag.h"
#include "readers/BinaryProjectFormat.h"

namespace Format = BinaryProjectFormat;

// The array of five counts the literal's closing null, which is left out of the code.
BinaryProjectWriter::Tag::Tag(const char (&chars)[5]) : code(RBTag::ToUInt32(std::string_view(chars, 4))) {}

BinaryProjectWriter::BinaryProjectWriter() : BinaryProjectWriter(Format::SimulatedFileHeader()) {}

BinaryProjectWriter::BinaryProjectWriter(std::string header) : mBytes(std::move(header)) {}

void BinaryProjectWriter::requireBlock(const char* what) const {
    if (!mInBlock) {
        throw std::logic_error(std::string("BinaryProjectWriter: ") + what + " outside a block");
    }
}

BinaryProjectWriter& BinaryProjectWriter::BeginBlock(Tag tag, int32_t blockID) {
    if (mInBlock) {
        throw std::logic_error("BinaryProjectWriter: blocks do not nest");
    }
    mInBlock = true;
    mBlockStart = mBytes.size();
    // The length goes in as 0 and finishBlock overwrites it. mBlockStart has to be taken before
    // the header is appended, because the length and encryption fields are found from it.
    Format::AppendBlockHeader(mBytes, tag.code, blockID, 0, false);
    return *this;
}

// Padding is measured from the block's start, not the file's, and is added before the length is
// set, so that the stored length covers it.
void BinaryProjectWriter::finishBlock(BlockPadding padding) {
    if (padding == BlockPadding::ToUnit) {
        const int64_t paddingLength = Format::PaddingItemLength(static_cast<int64_t>(mBytes.size() - mBlockStart));
        if (paddingLength > 0) {
            Format::AppendPaddingItem(mBytes, paddingLength);
        }
    }
    Format::SetWord(mBytes, mBlockStart + Format::BlockLengthOffset, static_cast<uint32_t>(mBytes.size() - mBlockStart));
    mInBlock = false;
}

BinaryProjectWriter& BinaryProjectWriter::EndBlock(BlockPadding padding) {
    requireBlock("EndBlock");
    if (!mGroups.empty()) {
        throw std::logic_error("BinaryProjectWriter: EndBlock with a group open");
    }
    finishBlock(padding);
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::EncryptedBlock(Tag tag, int32_t blockID, std::string_view payload,
                                                         BlockPadding padding) {
    BeginBlock(tag, blockID);
    Format::SetWord(mBytes, mBlockStart + Format::BlockEncryptedOffset, 1);
    mBytes.append(payload);
    // A payload of 5 bytes gets 3 zero bytes, one of 8 gets none.
    mBytes.append(static_cast<size_t>(Format::RoundUp4(static_cast<int64_t>(payload.size()))) - payload.size(), '\0');
    // No group can be open here: BeginGroup needs an open block, and EndBlock refuses to close one
    // with groups left.
    finishBlock(padding);
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::ExternalReference(Tag tag, int32_t blockID, std::string_view name,
                                                            int32_t container,
                                                            const std::vector<std::pair<uint32_t, std::string>>& paths) {
    BeginBlock(tag, blockID);
    Strn("Name", name);
    Int("Cont", container);
    for (const auto& [kind, value] : paths) {
        Strn(kind, value);
    }
    return EndBlock();
}

BinaryProjectWriter& BinaryProjectWriter::BeginGroup(Tag tag, int32_t groupID) {
    requireBlock("BeginGroup");
    // The start positions form a stack, so EndGroup closes the innermost group first and hands
    // back the position that belongs to it.
    mGroups.push_back(Format::BeginGroup(mBytes, tag.code, groupID));
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::EndGroup() {
    if (mGroups.empty()) {
        throw std::logic_error("BinaryProjectWriter: EndGroup without BeginGroup");
    }
    Format::EndGroup(mBytes, mGroups.back());
    mGroups.pop_back();
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::Strn(Tag tag, std::string_view bytes) {
    requireBlock("Strn");
    Format::AppendStrnItem(mBytes, tag.code, bytes);
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::Int(Tag tag, int32_t value) {
    requireBlock("Int");
    Format::AppendIntItem(mBytes, tag.code, value);
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::Rect(Tag tag, int32_t left, int32_t top, int32_t width, int32_t height) {
    requireBlock("Rect");
    Format::AppendRectItem(mBytes, tag.code, left, top, width, height);
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::Padding(int32_t length) {
    requireBlock("Padding");
    Format::AppendPaddingItem(mBytes, Format::PadnItemLength(length));
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::Raw(std::string_view bytes) {
    mBytes.append(bytes);
    return *this;
}

BinaryProjectWriter& BinaryProjectWriter::Word(uint32_t word) {
    Format::AppendWord(mBytes, word);
    return *this;
}

// Checking for an open block is enough, since a group cannot outlive its block. The end marker
// goes onto a copy, so more can be written and Bytes called again.
std::string BinaryProjectWriter::Bytes(bool endMarker) const {
    if (mInBlock) {
        throw std::logic_error("BinaryProjectWriter: Bytes with a block open");
    }
    std::string bytes = mBytes;
    if (endMarker) {
        Format::AppendWord(bytes, Format::EndMarker);
    }
    return bytes;
}
