/*
 * Turns what statx reports into an Item, and an Item into Mac catalog records. Look and
 * LookInFolder fill the Item; the other functions work from that snapshot and go back to its path
 * for Finder information, a folder's valence, a root's name and a volume not met before. Volume
 * numbers sit in one table for the whole process, guarded by a mutex and filled as items on new
 * devices are asked for. VolumeRoot therefore knows a number only once VolumeRefNum has given it
 * out, save that of the root file system, entered at the start.
 */
#include "platform/Catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

#include "platform/Date.h"
#include "platform/FinderInfo.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Volume.h"

namespace fs = std::filesystem;

namespace {

constexpr int16_t kBootVolumeRefNum = -100;
constexpr uint32_t kFoldedReservedBit = 0x80000000u;
constexpr uint8_t kOwnerNoDump = 0x01;
constexpr uint8_t kOwnerImmutable = 0x02;
constexpr uint8_t kOwnerAppendOnly = 0x04;
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

std::optional<struct statx> statxOf(const fs::path& path, bool followLink) {
    struct statx status {};
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), followLink ? 0 : AT_SYMLINK_NOFOLLOW, kStatxMask, &status) != 0)
        return std::nullopt;
    return status;
}

uint64_t deviceOf(const struct statx& status) { return makedev(status.stx_dev_major, status.stx_dev_minor); }

// The root of a mount: the kernel says so where it can; elsewhere a folder on another device than
// its parent (and "/").
bool isMountRootFolder(const struct statx& status, const fs::path& path) {
    // A single file can be a mount root too (a bind mount), but it is not a volume's root folder.
    if (!S_ISDIR(status.stx_mode)) return false;
    // The mask tells whether the attribute is reported at all; without this test, a kernel that
    // does not know it would seem to answer no.
    if (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (path == path.root_path()) return true;
    // Going through ".." instead of cutting the path gives the real parent when the path ends in a
    // link to a folder.
    const auto parent = statxOf(path / "..", true);
    return !parent || deviceOf(*parent) != deviceOf(status);
}

MacFS::UTCDateTime macDate(const struct statx_timestamp& time) {
    const int64_t seconds = time.tv_sec + static_cast<int64_t>(Date::kSecondsFrom1904To1970);
    // A negative sum is a moment before 1904; the unsigned cast below would turn it into a huge
    // date.
    if (seconds < 0) return {};
    const uint64_t clamped = std::min(static_cast<uint64_t>(seconds), MacFS::UTCDateTime::kMaxSeconds);
    // Nanoseconds become 1/65536 s: 500,000,000 gives 32768. The shift needs 64 bits, as the field
    // has only 32.
    const auto fraction = static_cast<uint16_t>((uint64_t{time.tv_nsec} << 16) / 1'000'000'000u);
    return MacFS::UTCDateTime::Make(clamped, fraction);
}

Catalog::Item itemOf(const fs::path& path, const struct statx& status) {
    Catalog::Item item;
    item.path = path;
    item.device = deviceOf(status);
    item.inode = status.stx_ino;
    item.mode = status.stx_mode;
    item.links = status.stx_nlink;
    item.owner = status.stx_uid;
    item.group = status.stx_gid;
    item.size = status.stx_size;
    item.blocks = status.stx_blocks;
    item.rawDevice = makedev(status.stx_rdev_major, status.stx_rdev_minor);
    if (status.stx_mask & STATX_BTIME) item.birth = macDate(status.stx_btime);
    item.modification = macDate(status.stx_mtime);
    item.statusChange = macDate(status.stx_ctime);
    item.access = macDate(status.stx_atime);
    item.immutable = (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    item.appendOnly = (status.stx_attributes & STATX_ATTR_APPEND) != 0;
    item.noDump = (status.stx_attributes & STATX_ATTR_NODUMP) != 0;
    item.isRoot = isMountRootFolder(status, path);
    // For an item that is no root, parentID stays 0 until Look or LookInFolder sets it.
    if (item.isRoot) item.parentID = MacFS::kFSRootParentID;
    return item;
}

// Must give the same ID as NodeID does for the same folder, or an item's parentID would not lead
// to its parent.
uint32_t folderID(const fs::path& folder, const struct statx& status) {
    return isMountRootFolder(status, folder) ? MacFS::kFSRootFolderID : Catalog::FoldInode(status.stx_ino);
}

// The folder that holds the item, for a walk up to its volume's root: the real folder, links
// resolved.
std::optional<fs::path> realFolderOf(const Catalog::Item& item) {
    std::error_code error;
    // A folder starts the walk itself, since it may be the mount root. With the links resolved,
    // parent_path climbs the real tree.
    const fs::path folder = fs::canonical(item.IsFolder() ? item.path : item.path.parent_path(), error);
    if (error) return std::nullopt;
    return folder;
}

// The root folder of the volume on `device` that holds `folder`: the innermost mount root at or
// above it; nothing when the folder lies on another device (the item is a file mounted alone).
std::optional<fs::path> volumeRootAbove(fs::path folder, uint64_t device) {
    for (;;) {
        const auto status = statxOf(folder, true);
        if (!status || deviceOf(*status) != device) return std::nullopt;
        // The root_path test also ends the loop: the parent of "/" is "/" again, and the kernel
        // need not mark it as a mount root, as in a chroot.
        if (isMountRootFolder(*status, folder) || folder == folder.root_path()) return folder;
        folder = folder.parent_path();
    }
}

// Volume reference numbers by device, handed out as devices are met; they stay for the run.
class VolumeNumbers {
public:
    static VolumeNumbers& Instance() {
        static VolumeNumbers numbers;
        return numbers;
    }

    int16_t NumberOf(const Catalog::Item& item) {
        // Held through the walk up the folders, so that two threads meeting a device together get
        // one number. The mutex is not recursive: nothing called from here may come back to this
        // class.
        const std::lock_guard lock(mMutex);
        const auto found = mByDevice.find(item.device);
        if (found != mByDevice.end()) return found->second.number;
        // The last number given is -32768; one more step down would wrap round to a positive one.
        if (mNext == std::numeric_limits<int16_t>::min()) return 0;  // no number left to give
        const auto folder = realFolderOf(item);
        // The first device after the boot one gets -101. A root that is not found is stored as
        // nullopt and not sought again, while the number stays valid.
        const Volume volume{--mNext, folder ? volumeRootAbove(*folder, item.device) : std::nullopt};
        mByDevice.emplace(item.device, volume);
        return volume.number;
    }

    // Compares in 32 bits, so a number outside the 16-bit range matches nothing instead of being
    // cut down to that of another volume.
    std::optional<fs::path> RootOf(int32_t number) {
        const std::lock_guard lock(mMutex);
        for (const auto& [device, volume] : mByDevice)
            if (volume.number == number) return volume.root;
        return std::nullopt;
    }

private:
    struct Volume {
        int16_t number;
        std::optional<fs::path> root;
    };

    VolumeNumbers() {
        if (const auto root = statxOf("/", true)) mByDevice.emplace(deviceOf(*root), Volume{kBootVolumeRefNum, "/"});
    }

    std::mutex mMutex;
    std::map<uint64_t, Volume> mByDevice;
    int16_t mNext = kBootVolumeRefNum;
};

// Reads the whole folder, so the cost grows with its entries; a folder that cannot be opened
// counts as 0.
uint32_t valenceOf(const fs::path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return 0;
    uint32_t count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && count < std::numeric_limits<uint32_t>::max()) ++count;
    }
    ::closedir(directory);
    return count;
}

}  // namespace

namespace Catalog {

bool Item::IsFolder() const noexcept { return S_ISDIR(mode); }
bool Item::IsSymbolicLink() const noexcept { return S_ISLNK(mode); }
bool Item::IsHardLink() const noexcept { return !IsFolder() && links > 1; }

std::optional<Item> Look(const fs::path& path, bool followLink) {
    const auto status = statxOf(path, followLink);
    if (!status) return std::nullopt;
    Item item = itemOf(path, *status);
    if (!item.isRoot) {
        const fs::path folder = path.parent_path();
        // Links are followed here because the ID comes from the real folder's inode. When the
        // folder cannot be looked at, parentID is 0.
        const auto folderStatus = statxOf(folder, true);
        item.parentID = folderStatus ? folderID(folder, *folderStatus) : 0;
    }
    return item;
}

// Spares the look at the parent that Look makes, as a walk already holds the folder's ID. An entry
// that is itself a mount root keeps kFSRootParentID instead.
std::optional<Item> LookInFolder(const fs::path& folder, uint32_t folderNodeID, const std::string& name) {
    const fs::path path = folder / name;
    const auto status = statxOf(path, false);
    if (!status) return std::nullopt;
    Item item = itemOf(path, *status);
    if (!item.isRoot) item.parentID = folderNodeID;
    return item;
}

int32_t Resolve(const MemoryBlock& ref, Item& item, FileRefs::Target* target) {
    FileRefs::Target named = FileRefs::Find(ref);
    if (!named) return MacFS::errFSBadFSRef;
    auto found = Look(named.Path(), named.FollowsLink());
    // Another file may have taken over the path, so device and inode must agree as well. `item`
    // and `target` are written only after this check; a failure leaves both as they were.
    if (!found || found->device != named.entry->Device() || found->inode != named.entry->Inode()) return MacFS::fnfErr;
    item = std::move(*found);
    if (target) *target = std::move(named);
    return MacFS::noErr;
}

// Different inodes can fold to the same ID, so an ID alone does not prove identity. Inode
// 0x100000003 has low word 3 and high word 1, which fold to 2; that is a reserved ID, so the
// result is 0x80000002.
uint32_t FoldInode(uint64_t inode) {
    uint32_t folded = static_cast<uint32_t>(inode) ^ static_cast<uint32_t>(inode >> 32);
    if (folded < MacFS::kFSFirstUserNodeID) folded |= kFoldedReservedBit;
    return folded;
}

uint32_t NodeID(const Item& item) { return item.isRoot ? MacFS::kFSRootFolderID : FoldInode(item.inode); }

int16_t VolumeRefNum(const Item& item) { return VolumeNumbers::Instance().NumberOf(item); }

int16_t VolumeRefNumOf(const fs::path& path) {
    const auto item = Look(path, true);
    return item ? VolumeRefNum(*item) : 0;
}

std::optional<fs::path> VolumeRoot(int32_t vRefNum) { return VolumeNumbers::Instance().RootOf(vRefNum); }

std::string MacName(const Item& item) {
    // The path of "/" has no last part to take a name from, so a root's name comes from
    // FolderItem.
    if (item.isRoot) return FolderItem(item.path).Name();
    return VolumeTable::MacName(item.path.filename().string());
}

MacFS::FSCatalogInfo CatalogInfo(const Item& item, uint32_t whichInfo) {
    MacFS::FSCatalogInfo info;
    const auto asked = [whichInfo](uint32_t bit) { return (whichInfo & bit) != 0; };
    if (asked(MacFS::kFSCatInfoNodeFlags)) {
        if (item.IsFolder()) info.nodeFlags |= MacFS::kFSNodeIsDirectoryMask;
        if (item.IsHardLink()) info.nodeFlags |= MacFS::kFSNodeHardLinkMask;
        if (item.immutable) info.nodeFlags |= MacFS::kFSNodeLockedMask;
    }
    if (asked(MacFS::kFSCatInfoVolume)) info.volume = VolumeRefNum(item);
    if (asked(MacFS::kFSCatInfoParentDirID)) info.parentDirID = item.parentID;
    if (asked(MacFS::kFSCatInfoNodeID)) info.nodeID = NodeID(item);
    if (asked(MacFS::kFSCatInfoCreateDate)) info.createDate = item.birth;
    if (asked(MacFS::kFSCatInfoContentMod)) info.contentModDate = item.modification;
    if (asked(MacFS::kFSCatInfoAttrMod)) info.attributeModDate = item.statusChange;
    if (asked(MacFS::kFSCatInfoAccessDate)) info.accessDate = item.access;
    if (asked(MacFS::kFSCatInfoPermissions)) {
        info.permissions.ownerID = item.owner;
        info.permissions.groupID = item.group;
        info.permissions.ownerFlags = static_cast<uint8_t>((item.noDump ? kOwnerNoDump : 0) |
                                                           (item.immutable ? kOwnerImmutable : 0) |
                                                           (item.appendOnly ? kOwnerAppendOnly : 0));
        info.permissions.fileMode = static_cast<uint16_t>(item.mode);
        // All links to a file share its inode and so get the same special word. This case comes
        // first: a device node with two links shows its folded inode, not its device number.
        if (item.IsHardLink()) {
            info.permissions.special = FoldInode(item.inode);
        } else if (S_ISCHR(item.mode) || S_ISBLK(item.mode)) {
            info.permissions.special = static_cast<uint32_t>(item.rawDevice);
        }
    }
    if (asked(MacFS::kFSCatInfoFinderInfo) || asked(MacFS::kFSCatInfoFinderXInfo)) {
        // One read serves both halves: FInfo at the start, FXInfo right after it.
        const std::string bytes = FinderInfo::Bytes(item.path);
        if (!bytes.empty()) {
            const MemoryBlock stored(bytes);  // big-endian, as a Mac stores it
            if (asked(MacFS::kFSCatInfoFinderInfo)) info.finderInfo = MacFS::FInfo::Read(stored, 0);
            if (asked(MacFS::kFSCatInfoFinderXInfo)) info.extFinderInfo = MacFS::FXInfo::Read(stored, MacFS::FInfo::kSize);
        }
    }
    if (asked(MacFS::kFSCatInfoValence) && item.IsFolder()) info.valence = valenceOf(item.path);
    if (asked(MacFS::kFSCatInfoDataSizes) && !item.IsFolder()) {
        info.dataLogicalSize = item.size;
        // Counts allocated blocks, not the length: a sparse file of 1 MiB with 8 blocks has a
        // physical size of 4096.
        info.dataPhysicalSize = item.blocks * 512;
    }
    return info;
}

MacFS::FSSpec Spec(const Item& item) {
    MacFS::FSSpec spec;
    spec.vRefNum = VolumeRefNum(item);
    // The field is signed, so an ID with bit 31 set shows as negative: 0x80000002 becomes
    // -2147483646, with the same bits.
    spec.parID = static_cast<int32_t>(item.parentID);
    spec.SetName(MacName(item));
    return spec;
}

}  // namespace Catalog
