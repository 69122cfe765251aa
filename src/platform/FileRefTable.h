#pragma once
// File-system references on Linux. A Mac reference (FSRef) names a catalog node that the system
// can open again; Linux cannot open a file by its inode, so here the 80 bytes of a reference index
// an entry of one table that keeps the path beside the item's device and inode:
//
//   bytes 0-7 the entry's serial number, 8-15 the device, 16-23 the inode (host byte order),
//   24-79 zero. Serial 0 names nothing (a zero-filled reference).
//
// - An entry is shared by every reference to the same device and inode, and lives exactly as long
//   as some reference names it (each FSRefBlock holds a lease on the entries it was filled with),
//   so the table never grows without bound. Serial numbers are never reused, so bytes that outlive
//   their entry name nothing rather than another item.
// - An entry names what its path leads to. For most entries a final symbolic link is not followed
//   (the reference names the link); a folder reached as an item's parent follows it, as the system
//   does when it looks the item up.
// - The item stays the one with that device and inode: once the path leads elsewhere (the item was
//   removed, or replaced by another), queries on the reference fail, unless a newer reference to
//   the same item has given the entry a path that leads there again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/MemoryBlock.h"

namespace FileRefs {

class Table;

class Entry {
public:
    Entry(uint64_t serial, uint64_t device, uint64_t inode, std::filesystem::path path, bool followsLink)
        : mSerial(serial), mDevice(device), mInode(inode), mPath(std::move(path)), mFollowsLink(followsLink) {}

    uint64_t Serial() const noexcept { return mSerial; }
    uint64_t Device() const noexcept { return mDevice; }
    uint64_t Inode() const noexcept { return mInode; }
    // The path that leads to the item (absolute, normalised) and whether its last link is followed.
    std::filesystem::path Path() const;
    bool FollowsLink() const;

private:
    friend class Table;
    const uint64_t mSerial;
    const uint64_t mDevice;
    const uint64_t mInode;
    std::filesystem::path mPath;  // guarded by the table's lock: a stale path is replaced
    bool mFollowsLink;
};

using Lease = std::shared_ptr<const Entry>;

// The entry for the item that `path` leads to now (its last link followed when `followLink`), or
// nullptr when nothing is there. `path` must be absolute and normalised.
Lease ForPath(const std::filesystem::path& path, bool followLink);
// The entry that the 80 reference bytes at `offset` of `block` name, while it lives; nullptr for
// bytes that name none (zero, outlived, damaged, or a block too short to hold them).
Lease Find(const MemoryBlock& block, size_t offset = 0);
// The number of entries alive now.
size_t LiveEntries();

}  // namespace FileRefs

// A memory block of `count` file-system references, 80 bytes each, that keeps the table entries
// it was filled with alive. All memory-block operations apply; bytes written by them name what
// they name (see FileRefs::Find), while the leases stay with the block.
class FSRefBlock : public MemoryBlock {
public:
    explicit FSRefBlock(size_t count);

    size_t Count() const noexcept { return mLeases.size(); }
    // Writes the reference to `entry` (nullptr: zero bytes) into slot `index` and keeps the entry
    // alive. Raises OutOfBoundsException for an index outside the block.
    void SetRef(size_t index, FileRefs::Lease entry);
    // The entry that slot `index` was last filled with (nullptr for none).
    const FileRefs::Lease& LeaseAt(size_t index) const;

private:
    std::vector<FileRefs::Lease> mLeases;
};
