#pragma once
// What the Mac's catalog would show of an item of a POSIX file system: the mapping from statx(2)
// and the item's extended attributes to the File Manager's catalog information. The rules:
//
// - Volumes. Each device (st_dev) is one volume. Its reference number is negative and stable for
//   the run: the root file system's device is -100, every other device gets the next lower
//   number (-101, -102, ...) when first met. The volume's root folder is the mount point: a folder
//   that is the root of a mount (statx's mount-root attribute, or, where the kernel does not
//   report it, a folder on another device than its parent), never an inode number.
// - Node IDs are 32 bits. The root folder of a volume is 2 and its parent 1; any other item has
//   its inode folded to 32 bits (the low word XOR the high word), and a fold below 16 (the IDs the
//   Mac keeps for itself, 2 among them) gets bit 31 set, so that no other item maps to 2.
// - Node flags: &h10 for a folder (a symbolic link is no folder: links are never followed), &h100
//   for a hard link (an item that is no folder and has more than one link), &h01 for a locked item
//   (the immutable attribute).
// - Dates, as UTC seconds since 1904 with the fraction in 1/65536 s: creation is the birth time
//   where the file system keeps one (else 0, unknown), content change the modification time,
//   attribute change the status-change time, access the access time; there is no backup date (0).
//   Times before 1904 count as 1904.
// - Permissions: owner and group IDs, the mode's 16 bits, the owner flags of the BSD chflags
//   values (&h01 no dump, &h02 immutable, &h04 append only), and the special word: for a hard link
//   the folded inode it shares, for a device node its device number, else 0.
// - Finder information: the 32 bytes of the "user.com.apple.FinderInfo" attribute (FinderInfo.h),
//   read as the Mac stores them (big-endian); zeros when there are none.
// - Sizes: the data fork is the file (its length and its allocated blocks x 512; a folder has
//   none); there are no resource forks. A folder's valence is the number of its entries.
// - Names: the Mac name (a ":" in a POSIX name is "/"); a volume's root folder bears the volume's
//   name (FolderItem::Name). The FSSpec record's name is that name in Mac Roman, cut at 63
//   bytes.
// - The text-encoding hint, the sharing flags and the user privileges are 0.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/FileRefTable.h"
#include "platform/MacFSStructures.h"

class MemoryBlock;

namespace Catalog {

// One item as the system shows it at the moment it was looked at.
struct Item {
    std::filesystem::path path;  // as it was reached (absolute, normalised)
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;  // st_mode
    uint64_t links = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    uint64_t size = 0;
    uint64_t blocks = 0;  // of 512 bytes
    uint64_t rawDevice = 0;
    MacFS::UTCDateTime birth, modification, statusChange, access;
    bool immutable = false;
    bool appendOnly = false;
    bool noDump = false;
    bool isRoot = false;      // the root folder of its volume
    uint32_t parentID = 0;    // the node ID of the folder that holds it (kFSRootParentID for a root)

    bool IsFolder() const noexcept;
    bool IsSymbolicLink() const noexcept;
    bool IsHardLink() const noexcept;
};

// The item that `path` (absolute, normalised) leads to, its last link followed when `followLink`;
// nullopt when nothing is there.
std::optional<Item> Look(const std::filesystem::path& path, bool followLink);
// The entry `name` of a folder whose node ID is known, its link not followed (for walks).
std::optional<Item> LookInFolder(const std::filesystem::path& folder, uint32_t folderID, const std::string& name);

// The item that the reference bytes of `ref` name (and what they name, into `target`). Result codes: noErr;
// errFSBadFSRef when the bytes name no live reference; fnfErr when its path no longer leads to
// that device and inode.
int32_t Resolve(const MemoryBlock& ref, Item& item, FileRefs::Target* target = nullptr);

uint32_t NodeID(const Item& item);
uint32_t FoldInode(uint64_t inode);
int16_t VolumeRefNum(const Item& item);
// The volume reference number of the item at `path`, or 0 when nothing is there.
int16_t VolumeRefNumOf(const std::filesystem::path& path);
// The root folder of the volume with that reference number, when one has been met this run.
std::optional<std::filesystem::path> VolumeRoot(int32_t vRefNum);

// The catalog information that `whichInfo` asks for (other fields stay 0).
MacFS::FSCatalogInfo CatalogInfo(const Item& item, uint32_t whichInfo);
// The item's Mac name (UTF-8).
std::string MacName(const Item& item);
MacFS::FSSpec Spec(const Item& item);

}  // namespace Catalog
