/*
 * Keeps one shared entry per file-system item and turns it into reference bytes and back.
 * FSRefBlock has strong holds on entries, while the table's two maps, by serial number and by
 * device and inode, have weak ones, so an entry goes when its last holder does and its deleter
 * takes it off the maps. ForPath finds or makes an entry from a path, SetRef writes its numbers
 * into a block, and Find reads them back and accepts them only if they agree with a living entry.
 * One lock guards the maps and the entries' path lists.
 */
#include "platform/FileRefTable.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/MacFSStructures.h"
#include "platform/RuntimeException.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSerialOffset = 0;
constexpr size_t kDeviceOffset = 8;
constexpr size_t kInodeOffset = 16;
constexpr size_t kPathOffset = 24;
constexpr size_t kUsedBytes = 28;

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const Identity&) const = default;
};

// Device and inode of what `path` leads to now.
std::optional<Identity> identityOf(const fs::path& path, bool followLink) {
    struct stat info {};
    // lstat describes a final symbolic link itself, stat what it points to; a failure of either,
    // such as a missing file, gives no identity.
    if (path.empty() || (followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Copied with memcpy because the offset need not be aligned for the word; the caller makes sure
// the bytes are there.
template <class Word>
Word hostWord(std::string_view bytes, size_t offset) {
    Word value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <class Word>
void putHostWord(std::string& bytes, size_t offset, Word value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

namespace FileRefs {

// The one table of entries. Entries remove themselves when their last holder goes; the table
// itself is never destroyed, so entries released while the program ends still find it.
class Table {
public:
    static Table& Instance() {
        static Table* const table = new Table;
        return *table;
    }

    Target ForPath(const fs::path& path, bool followLink) {
        const auto identity = identityOf(path, followLink);
        if (!identity) return {};
        // Declared before the lock and so destroyed after it. Giving up the last hold runs forget,
        // which takes the same non-recursive lock and would deadlock if that happened inside.
        Target result;
        const std::lock_guard lock(mMutex);
        const auto found = mByIdentity.find(*identity);
        // An entry whose last holder has gone but whose deleter still waits for the lock cannot be
        // revived: lock() gives null, and a new entry with a new serial is made.
        std::shared_ptr<Entry> entry = found == mByIdentity.end() ? nullptr : found->second.lock();
        if (!entry) {
            const uint64_t serial = mNextSerial++;
            // The maps are cleaned before the delete because forget reads the entry's numbers.
            entry = std::shared_ptr<Entry>(new Entry(serial, identity->device, identity->inode), [](Entry* gone) {
                Instance().forget(*gone);
                delete gone;
            });
            mBySerial[serial] = entry;
            mByIdentity[*identity] = entry;
        }
        result.path = placeFor(*entry, *identity, Entry::NamedPath{path, followLink});
        result.entry = std::move(entry);  // the entry lives on in the result, past the lock
        return result;
    }

    Target Find(uint64_t serial, uint64_t device, uint64_t inode, uint32_t path) {
        Target candidate;  // released after the lock, in case it holds the last reference
        bool known = false;
        {
            const std::lock_guard lock(mMutex);
            const auto found = mBySerial.find(serial);
            if (found != mBySerial.end()) candidate.entry = found->second.lock();
            known = candidate.entry && path < candidate.entry->mPaths.size();
        }
        if (!known || candidate.entry->Device() != device || candidate.entry->Inode() != inode) return {};
        candidate.path = path;
        return candidate;
    }

    Entry::NamedPath PathOf(const Target& target) {
        const std::lock_guard lock(mMutex);
        // Returned as a copy, since another caller may replace or move the stored path once the
        // lock is released.
        return target.entry->mPaths.at(target.path);
    }

    size_t Live() {
        const std::lock_guard lock(mMutex);
        return mBySerial.size();
    }

private:
    // The place of `named` among the entry's paths: its own when it has one, else that of a path
    // which no longer leads to the item, else a new one.
    static uint32_t placeFor(Entry& entry, const Identity& identity, Entry::NamedPath named) {
        std::vector<Entry::NamedPath>& paths = entry.mPaths;
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i].path == named.path && paths[i].followsLink == named.followsLink) return static_cast<uint32_t>(i);
        // A path that leads nowhere has no identity and counts as stale too. Older references with
        // that place number then read the new path: if /a at place 0 is gone and /c takes it, they
        // lead to /c.
        for (size_t i = 0; i < paths.size(); ++i) {
            if (identityOf(paths[i].path, paths[i].followsLink) != identity) {
                paths[i] = std::move(named);
                return static_cast<uint32_t>(i);
            }
        }
        // Places are never removed, so the numbers already written into references stay in range.
        paths.push_back(std::move(named));
        return static_cast<uint32_t>(paths.size() - 1);
    }

    void forget(const Entry& entry) {
        const std::lock_guard lock(mMutex);
        mBySerial.erase(entry.Serial());
        const auto found = mByIdentity.find(Identity{entry.Device(), entry.Inode()});
        // A newer entry for the same item may have taken the place meanwhile.
        if (found != mByIdentity.end() && found->second.expired()) mByIdentity.erase(found);
    }

    std::mutex mMutex;
    uint64_t mNextSerial = 1;
    std::unordered_map<uint64_t, std::weak_ptr<Entry>> mBySerial;
    std::map<Identity, std::weak_ptr<Entry>> mByIdentity;
};

fs::path Target::Path() const { return entry ? Table::Instance().PathOf(*this).path : fs::path(); }

bool Target::FollowsLink() const { return entry && Table::Instance().PathOf(*this).followsLink; }

Target ForPath(const fs::path& path, bool followLink) { return Table::Instance().ForPath(path, followLink); }

Target Find(const MemoryBlock& block, size_t offset) {
    if (!MemoryBlock::RangeInside(block.Size(), offset, MacFS::kFSRefSize)) return {};
    const std::string bytes = block.StringValue(offset, kUsedBytes);
    const auto serial = hostWord<uint64_t>(bytes, kSerialOffset);
    if (serial == 0) return {};
    return Table::Instance().Find(serial, hostWord<uint64_t>(bytes, kDeviceOffset),
                                  hostWord<uint64_t>(bytes, kInodeOffset), hostWord<uint32_t>(bytes, kPathOffset));
}

size_t LiveEntries() { return Table::Instance().Live(); }

}  // namespace FileRefs

FSRefBlock::FSRefBlock(size_t count) : MemoryBlock(count * MacFS::kFSRefSize), mTargets(count) {
    LittleEndian = MacFS::kHostIsLittleEndian;
}

void FSRefBlock::SetRef(size_t index, FileRefs::Target target) {
    if (index >= mTargets.size())
        throw OutOfBoundsException("reference " + std::to_string(index) + " of a block of " +
                                   std::to_string(mTargets.size()));
    // Built at the full 80 bytes so that an old reference in the slot is wiped completely; index 2
    // starts at byte 160.
    std::string bytes(MacFS::kFSRefSize, '\0');
    if (target) {
        putHostWord(bytes, kSerialOffset, target.entry->Serial());
        putHostWord(bytes, kDeviceOffset, target.entry->Device());
        putHostWord(bytes, kInodeOffset, target.entry->Inode());
        putHostWord(bytes, kPathOffset, target.path);
    }
    SetStringValue(index * MacFS::kFSRefSize, bytes);
    mTargets[index] = std::move(target);
}

const FileRefs::Target& FSRefBlock::TargetAt(size_t index) const {
    if (index >= mTargets.size())
        throw OutOfBoundsException("reference " + std::to_string(index) + " of a block of " +
                                   std::to_string(mTargets.size()));
    // Answers from the stored holds, not the bytes, so bytes changed through other memory-block
    // operations do not alter it.
    return mTargets[index];
}
