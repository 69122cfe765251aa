#pragma once
// MacFS::CatalogBulkInfo: the result buffers of a catalog call that answers for several items at
// once, up to four parallel arrays of one entry per item, and accessors for single entries.
//
// The buffers are created in the host's byte order, as the File Manager fills them, and every
// multi-byte field is read back in the byte order the buffer is set to. Entry indexes count from
// 1. An accessor of a buffer that was not selected raises NilObjectException; an index outside 1
// to the capacity raises OutOfBoundsException.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/MacFSStructures.h"

class FSRefBlock;
class MemoryBlock;

namespace MacFS {

class Ref;

class CatalogBulkInfo {
public:
    // The buffer selection: one bit per buffer.
    static constexpr int32_t kSelectInfos = 1;  // FSCatalogInfo, 144 bytes an entry
    static constexpr int32_t kSelectRefs = 2;   // FSRef, 80 bytes an entry
    static constexpr int32_t kSelectSpecs = 4;  // FSSpec, 70 bytes an entry
    static constexpr int32_t kSelectNames = 8;  // HFSUniStr255, 512 bytes an entry

    // The selected buffers for `capacity` entries each (a negative capacity counts as 0).
    CatalogBulkInfo(int32_t capacity, int32_t bufferSelection);

    // Public, as the catalog calls fill them; nullptr when not selected.
    std::shared_ptr<MemoryBlock> mSpecs;
    std::shared_ptr<MemoryBlock> mNames;
    std::shared_ptr<FSRefBlock> mRefs;
    std::shared_ptr<MemoryBlock> mInfos;

    // The number of entries the last call filled, as the caller recorded it (not checked against
    // the capacity).
    void SetCount(int32_t count) noexcept { mCount = count; }
    int32_t Count() const noexcept { return mCount; }
    int32_t Capacity() const noexcept { return mItems; }

    // A new reference with the bytes (and the table entry) of reference `index`.
    std::shared_ptr<MacFS::Ref> Ref(int32_t index) const;
    // The name of entry `index` (UTF-8).
    std::string Name(int32_t index) const;
    // A new 70-byte block with the bytes of FSSpec record `index`.
    std::shared_ptr<MemoryBlock> Spec(int32_t index) const;
    // Fields of catalog record `index`.
    uint32_t NodeID(int32_t index) const;
    bool IsHardLink(int32_t index) const;
    bool IsDirectory(int32_t index) const;
    bool IsLocked(int32_t index) const;
    // The special word of the record's permissions: the inode a hard link shares.
    uint32_t InodeID(int32_t index) const;
    FSCatalogInfo CatInfo(int32_t index) const;

private:
    // The byte offset of entry `index` in `buffer` (NilObjectException when it is missing,
    // OutOfBoundsException when the index is outside 1 to the capacity).
    size_t entryOffset(const MemoryBlock* buffer, int32_t index, size_t entrySize, const char* what) const;

    int32_t mCount = 0;
    int32_t mItems = 0;
};

}  // namespace MacFS
