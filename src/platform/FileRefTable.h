#pragma once
// File-system references on Linux. A Mac reference (FSRef) names a catalog node that the system
// can open again; Linux cannot open a file by its inode, so here the 80 bytes of a reference index
// an entry of one table that keeps, beside the item's device and inode, the paths that led to it:
//
//   bytes 0-7 the entry's serial number, 8-15 the device, 16-23 the inode, 24-27 which of the
//   entry's paths (host byte order); 28-79 zero. Serial 0 names nothing (a zero-filled reference).
//
// - An entry is shared by every reference to the same device and inode, and lives exactly as long
//   as some reference names it (each FSRefBlock holds the entries it was filled with), so the
//   table never grows without bound. Serial numbers are never reused, so bytes that outlive their
//   entry name nothing rather than another item.
// - References to one item by different paths (the names of a hard link) share the entry but keep
//   their own path. A path that no longer leads to the item gives its place to the next new one.
// - A path names what it leads to. For most references a final symbolic link is not followed (the
//   reference names the link); a folder reached as an item's parent follows it, as the system does
//   when it looks the item up.
// - The item stays the one with that device and inode: once a reference's path leads elsewhere
//   (the item was removed, or replaced by another), queries on it fail, unless a newer reference to
//   the same item has put a path that leads there in its place.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/MemoryBlock.h"

namespace FileRefs {

class Table;

// One item, named by its device and inode, and the paths that have led to it.
class Entry {
public:
    Entry(uint64_t serial, uint64_t device, uint64_t inode) : mSerial(serial), mDevice(device), mInode(inode) {}

    uint64_t Serial() const noexcept { return mSerial; }
    uint64_t Device() const noexcept { return mDevice; }
    uint64_t Inode() const noexcept { return mInode; }

private:
    friend class Table;
    struct NamedPath {
        std::filesystem::path path;  // absolute, normalised
        bool followsLink;
    };

    const uint64_t mSerial;
    const uint64_t mDevice;
    const uint64_t mInode;
    std::vector<NamedPath> mPaths;  // guarded by the table's lock
};

using Lease = std::shared_ptr<const Entry>;

// What a reference names: a table entry and which of its paths.
struct Target {
    Lease entry;
    uint32_t path = 0;

    explicit operator bool() const noexcept { return entry != nullptr; }
    bool operator==(const Target&) const = default;
    // The path that leads to the item, and whether its last link is followed.
    std::filesystem::path Path() const;
    bool FollowsLink() const;
};

// What `path` leads to now (its last link followed when `followLink`); empty when nothing is
// there. `path` must be absolute and normalised.
Target ForPath(const std::filesystem::path& path, bool followLink);
// What the 80 reference bytes at `offset` of `block` name, while its entry lives; empty for bytes
// that name nothing (zero, outlived, damaged, or a block too short to hold them).
Target Find(const MemoryBlock& block, size_t offset = 0);
// The number of entries alive now.
size_t LiveEntries();

}  // namespace FileRefs

// A memory block of `count` file-system references, 80 bytes each, that keeps the table entries
// it was filled with alive. All memory-block operations apply; bytes written by them name what
// they name (see FileRefs::Find), while the entries stay held by the block.
class FSRefBlock : public MemoryBlock {
public:
    explicit FSRefBlock(size_t count);

    size_t Count() const noexcept { return mTargets.size(); }
    // Writes the reference to `target` (empty: zero bytes) into slot `index` and keeps its entry
    // alive. Raises OutOfBoundsException for an index outside the block.
    void SetRef(size_t index, FileRefs::Target target);
    // What slot `index` was last filled with.
    const FileRefs::Target& TargetAt(size_t index) const;

private:
    std::vector<FileRefs::Target> mTargets;
};
