#pragma once
// The Mac file-system services that projects need: alias records read and resolved without the
// Alias Manager (the record's layout is AliasRecord.h, its resolution SavedInfo.h), and MacFS::Ref,
// our handle on one file or folder.
//
// Nothing here raises for a failure of the system: it answers nil (nullptr) or False instead.
// Nothing is written to disk, mounted or asked of the user.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class FolderItem;
class MemoryBlock;
class TextEncoding;

namespace MacFS {

// One file or folder on disk, named by its path together with the device and inode it had when
// the reference was made. The reference answers for that item only: once the path names another
// item (or none), FolderItem() is nil.
class Ref {
public:
    // The reference of what `path` names now; nullptr when nothing is there.
    static std::shared_ptr<Ref> FromPath(const std::filesystem::path& path);

    // The item as a file reference, or nullptr when its path no longer leads to it.
    std::shared_ptr<::FolderItem> FolderItem() const;

    const std::filesystem::path& POSIXPath() const noexcept { return mPath; }
    uint64_t Device() const noexcept { return mDevice; }
    uint64_t Inode() const noexcept { return mInode; }
    // The same file-system item: device and inode are equal.
    bool Equals(const Ref& other) const noexcept { return mDevice == other.mDevice && mInode == other.mInode; }

private:
    Ref(std::filesystem::path path, uint64_t device, uint64_t inode)
        : mPath(std::move(path)), mDevice(device), mInode(inode) {}

    std::filesystem::path mPath;
    uint64_t mDevice;
    uint64_t mInode;
};

// The root folder of the volume whose reference number (FolderItem::VolumeRefNum) is `vRefNum`;
// nullptr when no volume mounted now has it.
std::shared_ptr<Ref> RootFSRef(uint64_t vRefNum);

// The reference of `item`: nullptr for nullptr and for an item that does not exist. A volume's
// root goes through RootFSRef.
std::shared_ptr<Ref> MacFSRef(const std::shared_ptr<::FolderItem>& item);

// The existing item that the alias record in `aliasData` names (the bytes as they are: saved
// information with its header in front is no alias record), relative to `relativeTo` when that is
// given; nullptr when the record is unreadable or nothing it names exists.
// Raises NilObjectException when aliasData is nullptr.
std::shared_ptr<::FolderItem> ResolveAlias(const std::shared_ptr<MemoryBlock>& aliasData,
                                           const std::shared_ptr<::FolderItem>& relativeTo);

// What the alias record still remembers of its target: its name (UTF-8) and its colon path, made
// from the record's POSIX path (the boot volume's name in front unless under "/Volumes"), or its
// stored colon path where it has no POSIX path. A leading save-info header is skipped; aliasData is
// switched to big-endian reading. Both outputs keep what the caller passed when the record cannot
// be read; the path is made empty when the stored path is no UTF-8 text. Answers True when the
// name (after the call) is not empty. Raises NilObjectException when aliasData is nullptr.
bool GetAliasInfo(const std::shared_ptr<MemoryBlock>& aliasData, std::string& name, std::string& path);

// The encoding of the Unicode names in alias records and catalog data: UTF-16 (big-endian).
const TextEncoding* hfsEncoding();

}  // namespace MacFS
