/*
 * Assembles the binary project in mOutBuf as the parse events arrive. ProcessHeader opens the
 * output and puts the file header in the buffer, each block is built between BlockEnter and
 * BlockLeave, and ProcessFinished adds the end marker and flushes. positionStack holds buffer
 * offsets of the block and its open groups, so that lengths can be filled in when they are known.
 * mBlockEncrypted and mSuppressItemsInThisBlock decide what a block still accepts.
 */
#include "writers/KeltoBinaryFileWriter.h"

#include <string_view>

#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/RBTag.h"
#include "model/KeltoItem.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"

namespace Format = BinaryProjectFormat;

namespace {

// A null header becomes an empty view, which the length checks then reject.
std::string_view bytesOf(const KeltoDataRef* data) { return data ? data->Bytes() : std::string_view(); }

uint32_t wordAt(std::string_view bytes, size_t offset) { return BigEndian::ReadUInt32(bytes, offset); }

}  // namespace

KeltoBinaryFileWriter::KeltoBinaryFileWriter(std::shared_ptr<KeltoExportOptions> options) {
    if (!options) {
        throw NilObjectException("KeltoBinaryFileWriter: no export options");
    }
    SetExportOptions(std::move(options));
}

int32_t KeltoBinaryFileWriter::FileFormat() const { return Format::FormatCode; }

std::shared_ptr<KeltoProcessing> KeltoBinaryFileWriter::newFileWriter(const std::shared_ptr<FolderItem>& file,
                                                                      int32_t format) {
    return KeltoSupport::NewFileWriter(file, format, mExportOptions);
}

void KeltoBinaryFileWriter::requireOutput(const char* event) const {
    if (!outputStreamOpen()) {
        raiseExc(std::string(event) + " without an open output file");
    }
}

void KeltoBinaryFileWriter::requireBlock(const char* event) const {
    requireOutput(event);
    if (positionStack.empty()) {
        raiseExc(std::string(event) + " outside a block");
    }
}

void KeltoBinaryFileWriter::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                                          const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                          const std::shared_ptr<FolderItem>& file, int32_t format) {
    HelperSetup(results, environment);
    Assert(mOutputFileRef == nullptr, "header already written");
    const std::string_view bytes = bytesOf(header);
    // The size is tested first, so the magic word is only read from a header long enough to hold
    // it; likewise the 20-byte check comes before the length field is read.
    Assert(bytes.size() >= Format::WordLength && wordAt(bytes, 0) == Format::FileMagic, "not a valid prj header");
    Assert(static_cast<int64_t>(bytes.size()) >= Format::MinHeaderLength,
           "block header must be at least 20 bytes long");
    Assert(wordAt(bytes, Format::HeaderLengthOffset) == bytes.size(),
           "block header's length must be equal to long value at ofs 16");
    // This has to come before the output is prepared and opened, so that a refused project leaves
    // nothing written.
    refuseUnreadableEncoding(file);
    prepareOutputFile(file, format);
    openOutputStream();
    mOutBuf.Truncate(0);
    mOutBuf.Append(bytes);
}

bool KeltoBinaryFileWriter::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                       bool&, bool&) {
    requireOutput("BlockEnter");
    Assert(positionStack.empty(), "BlockEnter inside a block");
    ++itemCount;
    // Taken before the header is appended, so the block's length will include its header. The
    // offset need not be 0: the file header or earlier blocks may still be in the buffer.
    positionStack.push_back(mOutBuf.Size());

    const std::string_view bytes = bytesOf(header);
    Assert(static_cast<int64_t>(bytes.size()) >= Format::BlockHeaderLength,
           "block header must be at least 32 bytes long");
    // Bytes beyond the 32 would be read back as the block's first items.
    Assert(static_cast<int64_t>(bytes.size()) == Format::BlockHeaderLength, "block header must be 32 bytes long");
    Assert(wordAt(bytes, 0) == Format::BlockMarker, "wrong type in block header");
    Assert(wordAt(bytes, Format::BlockTagOffset) == tag, "wrong tag in block header");
    Assert(wordAt(bytes, Format::BlockIDOffset) == static_cast<uint32_t>(blockID), "wrong id in block header");
    mBlockEncrypted = wordAt(bytes, Format::BlockEncryptedOffset) != 0;
    mOutBuf.Append(bytes);
    handleExternalRefsAtBlockEnter(tag);
    textsAtBlockEnter(tag);
    return true;
}

void KeltoBinaryFileWriter::writeValue(int32_t itemType, uint32_t tag, std::string_view value, BytesLife life) {
    ++itemCount;
    // The item is noted with the bytes as they came, before any conversion to the export encoding.
    noteExportedItem(itemType, tag, value, life);

    const auto type = static_cast<uint32_t>(itemType);
    if (type == Format::TypeNcry) {
        Assert(mBlockEncrypted, "block header is not specifying encryption");
        Format::AppendEncryptedPayload(mOutBuf, value);
        // From here on GroupEnter only counts groups. The flag stays set until BlockLeave clears
        // it.
        mSuppressItemsInThisBlock = true;
        return;
    }
    Assert(!mBlockEncrypted, "encrypted block has unencrypted items");
    switch (type) {
        case Format::TypeInt:
            Assert(static_cast<int64_t>(value.size()) == Format::IntValueLength, "len must be 4 for ints");
            Format::AppendValueItem(mOutBuf, tag, type, value);
            break;
        case Format::TypeRect:
            Assert(static_cast<int64_t>(value.size()) == Format::RectValueLength, "len must be 16 for rects");
            Format::AppendValueItem(mOutBuf, tag, type, value);
            break;
        case Format::TypeStrn:
            Format::AppendStrnItem(mOutBuf, tag, exportedStrnBytes(tag, value));
            break;
        default:
            raiseExc("Unknown value type " + RBTag::ToStr(type) + " passed with tag " + RBTag::ToStr(tag));
    }
}

void KeltoBinaryFileWriter::GroupEnter(uint32_t tag, int32_t) {
    requireBlock("GroupEnter");
    // An encrypted block's content is its payload alone: group bytes would be read back as part
    // of it. So groups are refused before the payload and dropped after it, as items are.
    if (mSuppressItemsInThisBlock) {
        // A dropped group gets no positionStack entry and no ID. Two nested ones take the depth to
        // 2, and their GroupLeave events bring it back to 0 while the stack still holds just the
        // block.
        ++mDroppedGroupDepth;
        return;
    }
    Assert(!mBlockEncrypted, "encrypted block has unencrypted items");
    ++itemCount;
    // The source's group ID is ignored. If the first block holds one value and then a group, the
    // count runs 1, 2, 3 and the group's ID is 3. The returned position is what EndGroup needs
    // later.
    positionStack.push_back(Format::BeginGroup(mOutBuf, tag, itemCount));
    textsAtGroupEnter();
}

void KeltoBinaryFileWriter::GroupLeave(uint32_t, int32_t) {
    requireBlock("GroupLeave");
    // Tested before the stack: no written group can be open here, as an encrypted block refuses
    // groups until its payload has come.
    if (mDroppedGroupDepth > 0) {
        --mDroppedGroupDepth;
        return;
    }
    // The bottom entry is the block itself; without this check EndGroup would be applied to the
    // block's start.
    Assert(positionStack.size() > 1, "GroupLeave without GroupEnter");
    Format::EndGroup(mOutBuf, positionStack.back());
    positionStack.pop_back();
    textsAtGroupLeave();
}

void KeltoBinaryFileWriter::BlockLeave(uint32_t tag, int32_t, const std::string&,
                                       const std::shared_ptr<FolderItem>& file) {
    requireBlock("BlockLeave");
    Assert(positionStack.size() == 1, "BlockLeave inside a group");
    // Both calls can still add items, so they run while the block is open and before its padding
    // and length are worked out.
    addUTF8Marks(tag);
    handleExternalRefsAtBlockLeave(tag, file);
    // BlockEnter resets neither of these, so a value left over here would make the next block drop
    // its groups.
    mSuppressItemsInThisBlock = false;
    mDroppedGroupDepth = 0;
    const size_t blockStart = positionStack.front();
    positionStack.clear();

    // Measured from the block's start, header included. A block of 1000 bytes must grow by 24, or
    // by 24 plus a multiple of 1024, to pass the check below; 0 means that it already fits.
    if (const int64_t padding = Format::PaddingItemLength(static_cast<int64_t>(mOutBuf.Size() - blockStart));
        padding != 0) {
        Format::AppendPaddingItem(mOutBuf, padding);
    }
    const size_t length = mOutBuf.Size() - blockStart;
    Assert(static_cast<int64_t>(length) % Format::BlockLengthUnit == 0, "block len wrong");
    // Overwrites the copied header in place, because the source's length need not match what was
    // written.
    Format::SetWord(mOutBuf, blockStart + Format::BlockLengthOffset, static_cast<uint32_t>(length));
    Format::SetWord(mOutBuf, blockStart + Format::BlockTagOffset, tag);
    // Handing the buffer over is left until now because positionStack is empty and blockStart is
    // no longer needed; flushing inside a block would make those offsets wrong.
    writeOutputPiece(mOutBuf);
}

void KeltoBinaryFileWriter::ProcessFinished() {
    if (!outputStreamOpen()) {
        return;
    }
    Assert(positionStack.empty(), "ProcessFinished inside a block");
    std::string end;
    Format::AppendWord(end, Format::EndMarker);
    mOutBuf.Append(end);
    writeAllOutput(mOutBuf);
    // Checked before the file gets its final name, so a failure here leaves an earlier file of
    // that name as it was.
    checkCopyEncoding();
    closeOutputStream();
    finishOutputFile(blockObjName, firstBlockTag);
}

// The header declares this instantiation extern, so the program needs this one definition to link.
template class KeltoValueWriter<KeltoBinaryFileWriter>;
