/*
 * Holds parallel buffers for a batch of catalog entries and reads single entries out of them by an
 * index that starts at 1. The constructor keeps a buffer only for each kind of data selected; the
 * readers get their position from entryOffset, which checks the buffer and the index before
 * anything is read. The node queries decode the catalog record through CatInfo.
 */
#include "foundation/MacFSCatalogBulkInfo.h"

#include "foundation/MacFSRef.h"
#include "platform/FileRefTable.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace MacFS {
namespace {

// The block is already allocated when the selection bit is tested; an unselected one is released
// on return, and its nullptr later marks the data as not requested.
template <class Block>
std::shared_ptr<Block> newBuffer(int32_t selection, int32_t bit, std::shared_ptr<Block> block) {
    if (!(selection & bit)) return nullptr;
    block->LittleEndian = kHostIsLittleEndian;
    return block;
}

// A negative capacity counts as 0, which keeps the size products from becoming huge after
// conversion to size_t.
size_t entries(int32_t capacity) { return capacity > 0 ? static_cast<size_t>(capacity) : 0; }

}  // namespace

CatalogBulkInfo::CatalogBulkInfo(int32_t capacity, int32_t bufferSelection)
    : mSpecs(newBuffer(bufferSelection, kSelectSpecs,
                       std::make_shared<MemoryBlock>(entries(capacity) * FSSpec::kSize))),
      mNames(newBuffer(bufferSelection, kSelectNames,
                       std::make_shared<MemoryBlock>(entries(capacity) * HFSUniStr255::kSize))),
      mRefs(newBuffer(bufferSelection, kSelectRefs, std::make_shared<FSRefBlock>(entries(capacity)))),
      mInfos(newBuffer(bufferSelection, kSelectInfos,
                       std::make_shared<MemoryBlock>(entries(capacity) * FSCatalogInfo::kSize))),
      mItems(static_cast<int32_t>(entries(capacity))) {}

// The missing buffer is reported before a bad index. With 80-byte entries, index 3 starts at byte
// 160; when mItems is 0, no index is accepted.
size_t CatalogBulkInfo::entryOffset(const MemoryBlock* buffer, int32_t index, size_t entrySize,
                                    const char* what) const {
    if (!buffer) throw NilObjectException(std::string("the bulk information holds no ") + what);
    if (index < 1 || index > mItems)
        throw OutOfBoundsException(std::string(what) + " " + std::to_string(index) + " outside 1 to " +
                                   std::to_string(mItems));
    return static_cast<size_t>(index - 1) * entrySize;
}

std::shared_ptr<MacFS::Ref> CatalogBulkInfo::Ref(int32_t index) const {
    const size_t offset = entryOffset(mRefs.get(), index, kFSRefSize, "references");
    auto ref = std::make_shared<MacFS::Ref>();
    ref->SetStringValue(0, mRefs->StringValue(offset, kFSRefSize));
    // The copy holds the entry as the buffer's slot does, when the slot still names it.
    const FileRefs::Target& target = mRefs->TargetAt(static_cast<size_t>(index - 1));
    // The bytes were copied first, and the target is attached only if the slot's present bytes
    // still lead to it. Without this check, a slot overwritten since would hand out a reference to
    // its former target.
    if (target && FileRefs::Find(*mRefs, offset) == target) ref->SetRef(0, target);
    return ref;
}

std::string CatalogBulkInfo::Name(int32_t index) const {
    const size_t offset = entryOffset(mNames.get(), index, HFSUniStr255::kSize, "names");
    return HFSUniStr255::Read(*mNames, offset).ToUTF8();
}

std::shared_ptr<MemoryBlock> CatalogBulkInfo::Spec(int32_t index) const {
    const size_t offset = entryOffset(mSpecs.get(), index, FSSpec::kSize, "FSSpec records");
    auto spec = MemoryBlock::FromBytes(mSpecs->StringValue(offset, FSSpec::kSize));
    // The record's bytes are copied unchanged, so the copy must be read in the same byte order as
    // the buffer.
    spec->LittleEndian = mSpecs->LittleEndian;
    return spec;
}

FSCatalogInfo CatalogBulkInfo::CatInfo(int32_t index) const {
    const size_t offset = entryOffset(mInfos.get(), index, FSCatalogInfo::kSize, "catalog records");
    return FSCatalogInfo::Read(*mInfos, offset);
}

// This and the queries below need the catalog records to have been selected, and raise as CatInfo
// does otherwise. Each call decodes the record again, so a caller that wants several values does
// better to keep one CatInfo result.
uint32_t CatalogBulkInfo::NodeID(int32_t index) const { return CatInfo(index).nodeID; }
bool CatalogBulkInfo::IsHardLink(int32_t index) const { return (CatInfo(index).nodeFlags & kFSNodeHardLinkMask) != 0; }
bool CatalogBulkInfo::IsDirectory(int32_t index) const {
    return (CatInfo(index).nodeFlags & kFSNodeIsDirectoryMask) != 0;
}
bool CatalogBulkInfo::IsLocked(int32_t index) const { return (CatInfo(index).nodeFlags & kFSNodeLockedMask) != 0; }
// The number comes from the special field of the permissions, not from nodeID, so the two can
// differ for the same entry.
uint32_t CatalogBulkInfo::InodeID(int32_t index) const { return CatInfo(index).permissions.special; }

}  // namespace MacFS
