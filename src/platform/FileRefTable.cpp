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
constexpr size_t kUsedBytes = 24;

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const Identity&) const = default;
};

// Device and inode of what `path` leads to now.
std::optional<Identity> identityOf(const fs::path& path, bool followLink) {
    struct stat info {};
    const int result = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (path.empty() || result != 0) return std::nullopt;
    return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

uint64_t hostWord(std::string_view bytes, size_t offset) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void putHostWord(std::string& bytes, size_t offset, uint64_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

namespace FileRefs {

// The one table of entries. Entries remove themselves when their last lease goes; the table
// itself is never destroyed, so leases released while the program ends still find it.
class Table {
public:
    static Table& Instance() {
        static Table* const table = new Table;
        return *table;
    }

    Lease ForPath(const fs::path& path, bool followLink) {
        const auto identity = identityOf(path, followLink);
        if (!identity) return nullptr;
        Lease result;
        {
            const std::lock_guard lock(mMutex);
            const auto found = mByIdentity.find(*identity);
            std::shared_ptr<Entry> existing = found == mByIdentity.end() ? nullptr : found->second.lock();
            if (existing) {
                // Keep a path that still leads to the item; replace one that no longer does.
                if (identityOf(existing->mPath, existing->mFollowsLink) != identity) {
                    existing->mPath = path;
                    existing->mFollowsLink = followLink;
                }
                result = std::move(existing);
            } else {
                const uint64_t serial = mNextSerial++;
                std::shared_ptr<Entry> entry(new Entry(serial, identity->device, identity->inode, path, followLink),
                                             [](Entry* gone) {
                                                 Instance().forget(*gone);
                                                 delete gone;
                                             });
                mBySerial[serial] = entry;
                mByIdentity[*identity] = entry;
                result = std::move(entry);
            }
        }
        return result;
    }

    Lease Find(uint64_t serial, uint64_t device, uint64_t inode) {
        Lease candidate;  // released after the lock, in case it is the last lease
        {
            const std::lock_guard lock(mMutex);
            const auto found = mBySerial.find(serial);
            if (found != mBySerial.end()) candidate = found->second.lock();
        }
        if (!candidate || candidate->Device() != device || candidate->Inode() != inode) return nullptr;
        return candidate;
    }

    size_t Live() {
        const std::lock_guard lock(mMutex);
        return mBySerial.size();
    }

    std::mutex& Mutex() { return mMutex; }

private:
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

fs::path Entry::Path() const {
    const std::lock_guard lock(Table::Instance().Mutex());
    return mPath;
}

bool Entry::FollowsLink() const {
    const std::lock_guard lock(Table::Instance().Mutex());
    return mFollowsLink;
}

Lease ForPath(const fs::path& path, bool followLink) { return Table::Instance().ForPath(path, followLink); }

Lease Find(const MemoryBlock& block, size_t offset) {
    if (!MemoryBlock::RangeInside(block.Size(), offset, MacFS::kFSRefSize)) return nullptr;
    const std::string bytes = block.StringValue(offset, kUsedBytes);
    const uint64_t serial = hostWord(bytes, kSerialOffset);
    if (serial == 0) return nullptr;
    return Table::Instance().Find(serial, hostWord(bytes, kDeviceOffset), hostWord(bytes, kInodeOffset));
}

size_t LiveEntries() { return Table::Instance().Live(); }

}  // namespace FileRefs

FSRefBlock::FSRefBlock(size_t count) : MemoryBlock(count * MacFS::kFSRefSize), mLeases(count) {
    LittleEndian = MacFS::kHostIsLittleEndian;
}

void FSRefBlock::SetRef(size_t index, FileRefs::Lease entry) {
    if (index >= mLeases.size())
        throw OutOfBoundsException("reference " + std::to_string(index) + " of a block of " +
                                   std::to_string(mLeases.size()));
    std::string bytes(MacFS::kFSRefSize, '\0');
    if (entry) {
        putHostWord(bytes, kSerialOffset, entry->Serial());
        putHostWord(bytes, kDeviceOffset, entry->Device());
        putHostWord(bytes, kInodeOffset, entry->Inode());
    }
    SetStringValue(index * MacFS::kFSRefSize, bytes);
    mLeases[index] = std::move(entry);
}

const FileRefs::Lease& FSRefBlock::LeaseAt(size_t index) const {
    if (index >= mLeases.size())
        throw OutOfBoundsException("reference " + std::to_string(index) + " of a block of " +
                                   std::to_string(mLeases.size()));
    return mLeases[index];
}
