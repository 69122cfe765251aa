/*
 * Answers catalog calls by resolving a reference to an item and turning that item into records,
 * names, paths or new references. Iteration state lives in a Walk, a stack of folders being read,
 * which a process-wide registry files under a number. The bulk call and the search fetch the walk
 * by that number and share one delivery loop: it takes an entry, computes its information, tests
 * it against the criteria if there are any and writes it to the next free slot. The walk keeps its
 * position, so each batch continues where the previous one stopped.
 */
#include "platform/FileManager.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/BufferOwner.h"
#include "platform/Catalog.h"
#include "platform/CatalogSearchCriteria.h"
#include "platform/Clock.h"
#include "platform/FileRefTable.h"
#include "platform/FileURL.h"
#include "platform/FolderItem.h"
#include "platform/MacFSStructures.h"
#include "platform/MemoryBlock.h"
#include "platform/Volume.h"

namespace fs = std::filesystem;
using namespace MacFS;

namespace {

constexpr uint32_t kMaxItemCount = 0x7FFFFFFF;

std::optional<std::vector<std::string>> entryNames(const fs::path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(directory);
    // readdir promises no order, so sorting makes walks repeatable. Bytes compare as unsigned,
    // which puts "B" (0x42) before "a" (0x61).
    std::sort(names.begin(), names.end());
    return names;
}

// One open iteration over a container folder.
class Walk {
public:
    Walk(Catalog::Item container, FileRefs::Target target, bool subtree)
        : mContainer(std::move(container)), mTarget(std::move(target)), mSubtree(subtree) {}

    // Reads the container's entries; false when it cannot be read.
    bool Open() { return enter(mContainer); }

    // The top frame supplies the next name, and a finished frame is dropped so that its parent
    // carries on. With a folder a holding b, then a file c, a subtree walk gives a, a/b, c.
    std::optional<Catalog::Item> Next() {
        // Entering the folder returned last time waits until now, so that it comes out before its
        // contents.
        if (mToEnter) {
            enter(*mToEnter);  // a folder that cannot be read is listed without its contents
            mToEnter.reset();
        }
        while (!mFrames.empty()) {
            Frame& frame = mFrames.back();
            if (frame.next == frame.names.size()) {
                mFrames.pop_back();
                continue;
            }
            // The position moves on before the lookup, so a vanished name is not tried again.
            auto item = Catalog::LookInFolder(frame.folder, frame.folderID, frame.names[frame.next++]);
            if (!item) continue;  // gone since the folder was read
            if (mSubtree && item->IsFolder() && !item->isRoot && item->device == mContainer.device) mToEnter = *item;
            return item;
        }
        return std::nullopt;
    }

    // Whether the container is no longer the folder it was when the walk began, or its entries
    // changed since.
    bool ContainerChanged() const {
        // Compares only the container's own record, so a change inside a deeper folder does not
        // show.
        const auto now = Catalog::Look(mContainer.path, mTarget.FollowsLink());
        return !now || now->device != mContainer.device || now->inode != mContainer.inode ||
               now->modification != mContainer.modification || now->statusChange != mContainer.statusChange;
    }

private:
    struct Frame {
        fs::path folder;
        uint32_t folderID;
        std::vector<std::string> names;
        size_t next = 0;
    };

    bool enter(const Catalog::Item& folder) {
        auto names = entryNames(folder.path);
        if (!names) return false;
        mFrames.push_back(Frame{folder.path, Catalog::NodeID(folder), std::move(*names)});
        return true;
    }

    Catalog::Item mContainer;
    FileRefs::Target mTarget;  // keeps the container's entry alive while the walk lasts
    bool mSubtree;
    std::vector<Frame> mFrames;
    std::optional<Catalog::Item> mToEnter;
};

// Maps the numbers callers hold to walks. The lock covers the map, and Find hands out shared
// ownership, so closing an iterator during a call does not destroy the walk under it.
class Iterators {
public:
    static Iterators& Instance() {
        static Iterators iterators;
        return iterators;
    }

    // Skips 0 and numbers still open. After 4294967295 the counter wraps to 0 and the search goes
    // on from 1.
    uint32_t Add(std::shared_ptr<Walk> walk) {
        const std::lock_guard lock(mMutex);
        while (mNext == 0 || mWalks.count(mNext)) ++mNext;
        mWalks.emplace(mNext, std::move(walk));
        return mNext++;
    }

    std::shared_ptr<Walk> Find(uint32_t handle) {
        const std::lock_guard lock(mMutex);
        const auto found = mWalks.find(handle);
        return found == mWalks.end() ? nullptr : found->second;
    }

    bool Remove(uint32_t handle) {
        std::shared_ptr<Walk> removed;  // released after the lock
        const std::lock_guard lock(mMutex);
        const auto found = mWalks.find(handle);
        if (found == mWalks.end()) return false;
        removed = std::move(found->second);
        mWalks.erase(found);
        return true;
    }

    size_t Count() {
        const std::lock_guard lock(mMutex);
        return mWalks.size();
    }

private:
    std::mutex mMutex;
    std::map<uint32_t, std::shared_ptr<Walk>> mWalks;
    uint32_t mNext = 1;
};

// The per-item output buffers of a catalog call; nullptr where a part is not asked for.
struct Outputs {
    MemoryBlock* infos = nullptr;
    FSRefBlock* refs = nullptr;
    MemoryBlock* specs = nullptr;
    MemoryBlock* names = nullptr;

    // Dividing the size avoids the overflow that multiplying a large count could bring.
    bool Hold(size_t count) const {
        const auto holds = [count](const MemoryBlock* buffer, size_t entrySize) {
            return !buffer || buffer->Size() / entrySize >= count;
        };
        return holds(infos, FSCatalogInfo::kSize) && holds(specs, FSSpec::kSize) && holds(names, HFSUniStr255::kSize) &&
               (!refs || refs->Count() >= count);
    }

    // The reference is looked up again by path, so an item removed since it was read leaves a
    // zero-filled reference.
    void Put(size_t index, const Catalog::Item& item, const FSCatalogInfo& info) const {
        if (infos) info.Write(*infos, index * FSCatalogInfo::kSize);
        if (refs) refs->SetRef(index, FileRefs::ForPath(item.path, false));
        if (specs) Catalog::Spec(item).Write(*specs, index * FSSpec::kSize);
        if (names) HFSUniStr255::FromUTF8(Catalog::MacName(item)).Write(*names, index * HFSUniStr255::kSize);
    }
};

// Delivers the walk's next entries (those that match, when there are criteria) into `out`.
int32_t deliver(Walk& walk, uint32_t maxItems, const Outputs& out, uint32_t whichInfo,
                const CatalogSearchCriteria* criteria, uint32_t& actualItems) {
    actualItems = 0;
    if (maxItems == 0 || maxItems > kMaxItemCount) return errFSBadItemCount;
    // Refused before the walk moves, so the call can be repeated with larger buffers and loses no
    // entries.
    if (!out.Hold(maxItems)) return paramErr;
    const int64_t limit = criteria ? criteria->TimeLimitMicroseconds() : 0;
    const double deadline = Clock::Microseconds() + static_cast<double>(limit);
    const uint32_t computed = whichInfo | (criteria ? criteria->NeededInfo() : kFSCatInfoNone);
    while (actualItems < maxItems) {
        // Tested before an entry is taken, so the next one is kept for the following call.
        // Mismatches cost time too, so a batch can end here with nothing delivered.
        if (limit > 0 && Clock::Microseconds() >= deadline) return noErr;
        const auto item = walk.Next();
        // With 3 entries and maxItems 3, the first call returns noErr with 3 and the second this
        // code with 0; with maxItems 4, one call returns this code with 3.
        if (!item) return errFSNoMoreItems;
        const FSCatalogInfo info = Catalog::CatalogInfo(*item, computed);
        // A mismatch is used up without taking a slot, so matches lie side by side from index 0.
        if (criteria && !criteria->Matches(info, Catalog::MacName(*item))) continue;
        out.Put(actualItems++, *item, info);
    }
    return noErr;
}

}  // namespace

namespace FileManager {

int32_t MakeRef(const fs::path& path, FSRefBlock& out, size_t index) {
    auto target = FileRefs::ForPath(FolderItem(path).NativePath(), false);  // absolute and normalised
    // Looked up first, so a missing item gives fnfErr even when the index is also out of range.
    if (!target) return fnfErr;
    if (index >= out.Count()) return paramErr;
    out.SetRef(index, std::move(target));
    return noErr;
}

int32_t GetVolumeRoot(int32_t vRefNum, FSRefBlock& out) {
    const auto root = Catalog::VolumeRoot(vRefNum);
    if (!root || MakeRef(*root, out) != noErr) return nsvErr;
    return noErr;
}

int32_t GetCatalogInfo(const MemoryBlock& ref, uint32_t whichInfo, MemoryBlock* info, MemoryBlock* name,
                       MemoryBlock* spec, FSRefBlock* parent) {
    Catalog::Item item;
    if (const int32_t err = Catalog::Resolve(ref, item); err != noErr) return err;
    const Outputs out{info, nullptr, spec, name};
    // All buffers are checked before the first write, so paramErr leaves them unchanged.
    if (!out.Hold(1) || (parent && parent->Count() < 1)) return paramErr;
    out.Put(0, item, Catalog::CatalogInfo(item, info ? whichInfo : kFSCatInfoNone));
    if (parent && !item.isRoot) parent->SetRef(0, FileRefs::ForPath(item.path.parent_path(), true));
    return noErr;
}

int32_t MakePath(const MemoryBlock& ref, MemoryBlock& buffer, size_t maxPathSize) {
    Catalog::Item item;
    if (const int32_t err = Catalog::Resolve(ref, item); err != noErr) return err;
    const std::string& path = item.path.native();
    // Equality is refused to leave room for the terminator: "/tmp/a" has 6 bytes and needs a limit
    // of 7.
    if (path.size() >= std::min(maxPathSize, buffer.Size())) return paramErr;
    buffer.SetStringValue(0, path);
    buffer.SetByte(path.size(), 0);
    return noErr;
}

int32_t MakeURL(const MemoryBlock& ref, std::string& url) {
    Catalog::Item item;
    if (const int32_t err = Catalog::Resolve(ref, item); err != noErr) return err;
    url = FileURL::FromPath(item.path, item.IsFolder());
    return noErr;
}

int32_t CompareRefs(const MemoryBlock& a, const MemoryBlock& b) {
    Catalog::Item first, second;
    if (const int32_t err = Catalog::Resolve(a, first); err != noErr) return err;
    if (const int32_t err = Catalog::Resolve(b, second); err != noErr) return err;
    // Paths play no part, so two hard links to one file compare equal.
    return first.device == second.device && first.inode == second.inode ? noErr : errFSRefsDifferent;
}

std::shared_ptr<FolderItem> FolderItemInFolder(const MemoryBlock& folderRef, std::string_view macName) {
    Catalog::Item folder;
    const auto posixName = VolumeTable::PosixName(macName);
    if (!posixName || Catalog::Resolve(folderRef, folder) != noErr) return nullptr;
    return FolderItem::FromPath(folder.path / *posixName);
}

int32_t OpenIterator(const MemoryBlock& container, int32_t flags, uint32_t& iterator) {
    if (flags != kFSIterateFlat && flags != kFSIterateSubtree) return errFSBadIteratorFlags;
    Catalog::Item folder;
    FileRefs::Target target;
    if (const int32_t err = Catalog::Resolve(container, folder, &target); err != noErr) return err;
    if (!folder.IsFolder()) return errFSNotAFolder;
    auto walk = std::make_shared<Walk>(std::move(folder), std::move(target), flags == kFSIterateSubtree);
    // Read before it is registered, so a failure leaves no open iterator behind.
    if (!walk->Open()) return afpAccessDenied;
    iterator = Iterators::Instance().Add(std::move(walk));
    return noErr;
}

int32_t CloseIterator(uint32_t iterator) {
    return Iterators::Instance().Remove(iterator) ? noErr : errFSIteratorNotFound;
}

int32_t GetCatalogInfoBulk(uint32_t iterator, uint32_t maxItems, uint32_t& actualItems, bool& containerChanged,
                           uint32_t whichInfo, MemoryBlock* infos, FSRefBlock* refs, MemoryBlock* specs,
                           MemoryBlock* names) {
    actualItems = 0;
    const auto walk = Iterators::Instance().Find(iterator);
    if (!walk) return errFSIteratorNotFound;
    const int32_t err = deliver(*walk, maxItems, Outputs{infos, refs, specs, names}, whichInfo, nullptr, actualItems);
    containerChanged = walk->ContainerChanged();
    return err;
}

int32_t CatalogSearch(MemoryBlock& bulkParams, const BufferOwner& owner) {
    if (bulkParams.Size() < FSCatalogBulkParam::kSize) return paramErr;
    FSCatalogBulkParam block = FSCatalogBulkParam::Read(bulkParams, 0);
    // Later exits go through this, which writes the result and counters back into the caller's
    // block. A block too short for that was refused above, unwritten.
    const auto finish = [&](int32_t err) {
        block.ioResult = static_cast<int16_t>(err);
        block.Write(bulkParams, 0);
        return err;
    };
    // Cleared before the first exit through finish, so a reused block does not report its earlier
    // counts.
    block.actualItems = 0;
    block.containerChanged = 0;

    const auto walk = Iterators::Instance().Find(block.iterator);
    if (!walk) return finish(errFSIteratorNotFound);
    CatalogSearchCriteria criteria;
    if (const int32_t err = CatalogSearchCriteria::Read(owner.Buffer(block.searchParams),
                                                        owner.OwnerOf(block.searchParams), criteria);
        err != noErr)
        return finish(err);

    // Handle 0 leaves that part out and passes, while any other handle must be found, so an
    // unknown one is not mistaken for an omission.
    const auto buffer = [&owner](uint32_t handle, MemoryBlock*& out) {
        out = handle ? owner.Buffer(handle) : nullptr;
        return !handle || out;
    };
    Outputs out;
    out.refs = block.refs ? owner.RefBuffer(block.refs) : nullptr;
    if (!buffer(block.catalogInfo, out.infos) || !buffer(block.specs, out.specs) || !buffer(block.names, out.names) ||
        (block.refs && !out.refs))
        return finish(paramErr);

    // The count goes straight into the block copy, so entries delivered before the walk ended are
    // reported along with errFSNoMoreItems.
    const int32_t err = deliver(*walk, block.maximumItems, out, block.whichInfo, &criteria, block.actualItems);
    block.containerChanged = walk->ContainerChanged() ? 1 : 0;
    return finish(err);
}

size_t OpenIterators() { return Iterators::Instance().Count(); }

}  // namespace FileManager
