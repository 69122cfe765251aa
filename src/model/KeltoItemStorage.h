#pragma once
// Where items live. A storage holds the memory of a group of items and of everything they hold
// (child arrays, the bytes they own, the blocks whose bytes they view) and frees it in one step,
// page by page, when the last reference to it goes: items are never freed one by one.
//
// Ownership rule:
// - Every item belongs to one storage (through its home, below) for its whole life. A tree builder
//   makes all the items of its tree in one storage; an item made without a parent starts a
//   storage of its own.
// - An item and its parent always share one storage: attaching an item of another storage joins
//   the two storages into one (Join), which from then on lives as long as a reference to either.
//   So a child list or a parent link never points into memory that another storage might free.
// - A handle (KeltoItem::Handle, what the items' interfaces hand out) is a std::shared_ptr that
//   shares the ownership of its item's storage; so are the trees' root and a storage that was
//   joined into another (it keeps the one it joined alive). No storage owns another's handle
//   back, so there is no cycle: dropping the last handle and the tree frees everything.
// - Items detached from their tree (removed children, undo records, copies) stay in the storage
//   they were made in, and keep it alive while they are held.
//
// A home is what the items of one tree (or the detached items of one storage) share: the storage
// they live in now and the tree they belong to. When a tree ends it marks its home gone, in one
// step, and every item of it answers no tree and no parent from then on, as if released.
//
// Blocks: an item names the block its value lies in by a number, its place in the storage's table
// of kept blocks counted from its home's base (unsigned, wrapping). A join appends the smaller
// storage's table to the larger's and moves its homes' bases with it, so no item is visited; an
// item that changes home moves its number by the difference of the two bases.
//
// One thread uses a storage at a time, as it does its items.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ZopSortableValue.h"
#include "model/KeltoChildList.h"
#include "model/KeltoItem.h"

class KeltoItemsTree;
class MemoryBlock;

class KeltoItemStorage;

struct KeltoItemHome {
    KeltoItemStorage* storage = nullptr;  // the storage its items live in now (after joins, the one kept)
    KeltoItemsTree* tree = nullptr;       // while the tree lives; nullptr for detached items and once it ended
    uint32_t blockBase = 0;               // where its items' block numbers count from in the storage's table
    int32_t serial = 0;                   // its items' serial number, unless one keeps its own aside
    uint32_t number = 0;                  // its place in the table of homes, by which its items name it
    bool treeHome = false;                // the home of a tree, alive or gone

    // The tree has ended: its items have no tree and no parent any more.
    bool Gone() const noexcept { return treeHome && tree == nullptr; }
};

// The homes of the process, by number: an item names its home by a 4-byte number rather than an
// 8-byte pointer. A storage takes the homes it makes from here and gives them back when it ends;
// a number is then used again. The table grows by chunks that never move, so a home stays where it
// is while its storage lives. Any thread may take and give back homes.
class KeltoItemHomes {
public:
    // A new home (all fields as a new KeltoItemHome's but its number). std::bad_alloc when the
    // table is full.
    static KeltoItemHome& Take();
    static void GiveBack(const KeltoItemHome& home) noexcept;
    static KeltoItemHome& At(uint32_t number) noexcept {
        return sChunks[number >> kChunkBits].load(std::memory_order_acquire)[number & (kChunkHomes - 1)];
    }

private:
    static constexpr unsigned kChunkBits = 10;
    static constexpr uint32_t kChunkHomes = uint32_t{1} << kChunkBits;
    static constexpr size_t kMaxChunks = size_t{1} << 16;
    static std::atomic<KeltoItemHome*> sChunks[kMaxChunks];
};

// What few items have, kept beside them (flagged in the item): the branch of a value item that got
// one late, a rare item type, a serial number other than the home's, hidden children, the sorted copy of the visible ones, an order value
// given by hand, the name a block was left with, the user's number.
struct KeltoItemExtras {
    KeltoItemBranch aside;  // of a value item given children or an ID after it was made
    int32_t type = 0;       // an item type that has no code of its own (KeltoItem::Type)
    int32_t serial = 0;     // a serial number other than the home's (KeltoItem::SerialNumber)
    KeltoChildList hidden;
    KeltoChildList sorted;
    bool sortedBuilt = false;
    SortKey order;
    std::string blockName;
    int32_t userRefNum = 0;
};

class KeltoItemStorage : public std::enable_shared_from_this<KeltoItemStorage> {
    struct Private {};

public:
    static std::shared_ptr<KeltoItemStorage> Create();
    explicit KeltoItemStorage(Private);
    ~KeltoItemStorage();
    KeltoItemStorage(const KeltoItemStorage&) = delete;
    KeltoItemStorage& operator=(const KeltoItemStorage&) = delete;

    // Joins two storages into one: the smaller one's pages, blocks, homes and extras go to the
    // larger, whose items and homes stay where they are; the smaller keeps the larger alive.
    // Answers the one kept (the same storage when both are one already).
    static KeltoItemStorage& Join(KeltoItemStorage& a, KeltoItemStorage& b);

    // Memory for one more item of `bytes` bytes, its branch included (constructed by KeltoItem;
    // a multiple of the items' alignment).
    void* AllocateItem(size_t bytes) {
        if (mItemBytesLeft < bytes) {
            newItemPage(bytes);
        }
        return carveItem(bytes);
    }
    // The same from the page being filled only: nullptr when it has no room for the item.
    void* AllocateItemInPage(size_t bytes) noexcept { return mItemBytesLeft < bytes ? nullptr : carveItem(bytes); }

    // --- child arrays ---
    void Append(KeltoChildList& list, KeltoItem* item) {
        if (list.count() == list.capacity()) {
            grow(list, list.count() + 1);  // no longer exact
        }
        list.mData[list.mSize++] = item;
    }
    // Inserts at index (0 <= index <= size).
    void Insert(KeltoChildList& list, size_t index, KeltoItem* item);
    void Erase(KeltoChildList& list, size_t index);
    // Replaces the list by items, in an array of the power of two they need: a list assigned
    // again and again (a sorted copy rebuilt after each change) reuses the arrays it gives back.
    void Assign(KeltoChildList& list, std::span<KeltoItem* const> items);
    // Replaces the list by items, in an array of exactly their number: for a list given its items
    // once (a closed container's children), as its freed slots serve only smaller arrays.
    void AssignExact(KeltoChildList& list, std::span<KeltoItem* const> items) {
        // The tree builder's case inline: a new container's few children, from the current chunk.
        const size_t count = items.size();
        if (!list.mData && count - 1 < kInlineExactSlots && count <= mArraySlotsLeft) {
            KeltoItem** array = mNextArraySlot;
            mNextArraySlot += count;
            mArraySlotsLeft -= count;
            copyFew(array, items.data(), count);
            list.mData = array;
            list.mSize = exactSize(static_cast<uint32_t>(count));
            return;
        }
        assign(list, items, true);
    }
    void Clear(KeltoChildList& list);

    // --- bytes ---
    // Keeps the block alive as long as this storage; answers its place in the table of kept blocks.
    uint32_t Keep(const std::shared_ptr<MemoryBlock>& block) {
        const uint32_t recent = RecentPlace(block.get());
        return recent != kNotRecent ? recent : KeepNew(block);
    }
    // The same for a block that RecentPlace does not know.
    uint32_t KeepNew(const std::shared_ptr<MemoryBlock>& block);
    // The place of block (not nullptr) when it is one of the two kept last, else kNotRecent. A reader's values
    // lie in the file's bytes and in the block of those it made itself, one after the other: both
    // are found here, and the table grows only by blocks new to it.
    static constexpr uint32_t kNotRecent = UINT32_MAX;
    uint32_t RecentPlace(const MemoryBlock* block) const noexcept {
        for (const Recent& recent : mRecent) {
            if (recent.block == block) {
                return recent.place;
            }
        }
        return kNotRecent;
    }
    // The block kept at place.
    const std::shared_ptr<MemoryBlock>& KeptAt(uint32_t place) const noexcept { return mKeptBlocks[place]; }
    // A copy of the bytes in a block of this storage's own (big-endian, like every data block).
    struct OwnedBytes {
        uint32_t place;  // of the block in the table of kept blocks
        size_t offset;
    };
    OwnedBytes Own(std::string_view bytes);

    // --- homes ---
    // The home of this storage's detached items.
    KeltoItemHome* DetachedHome() const noexcept { return mHomes.front(); }
    KeltoItemHome* NewTreeHome(KeltoItemsTree& tree);

    // --- extras ---
    KeltoItemExtras& ExtrasOf(const KeltoItem& item) { return mExtras[&item]; }
    KeltoItemExtras* FindExtras(const KeltoItem& item);

private:
    // The most slots AssignExact fills inline.
    static constexpr size_t kInlineExactSlots = 16;
    // std::has_single_bit counts the bits, by a library call in a build for the baseline processor.
    static constexpr bool isPowerOfTwo(size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
    // The size word of a list given an array of exactly its `count` items: marked exact unless the
    // count is a power of two, whose array is one of the regular capacities.
    static constexpr uint32_t exactSize(uint32_t count) noexcept {
        return isPowerOfTwo(count) ? count : (count | KeltoChildList::kExact);
    }
    // Copies 1 to kInlineExactSlots pointers by moves of a fixed size, which the compiler makes
    // inline (two that may overlap), where a loop would become a call of memmove.
    static void copyFew(KeltoItem** to, KeltoItem* const* from, size_t count) noexcept {
        const auto copyEnds = [&]<size_t N>() {
            std::memcpy(to, from, N * sizeof(KeltoItem*));
            std::memcpy(to + count - N, from + count - N, N * sizeof(KeltoItem*));
        };
        if (count <= 2) {
            to[0] = from[0];
            to[count - 1] = from[count - 1];
        } else if (count <= 4) {
            copyEnds.template operator()<2>();
        } else if (count <= 8) {
            copyEnds.template operator()<4>();
        } else {
            copyEnds.template operator()<8>();
        }
    }
    KeltoItemHome& newHome();
    void newItemPage(size_t atLeast);
    void* carveItem(size_t bytes) noexcept {
        void* item = mNextItem;
        mNextItem += bytes;
        mItemBytesLeft -= bytes;
        ++mItemCount;
        return item;
    }
    KeltoItem** allocateArray(uint32_t slots);
    // Frees slots from data on, in pieces of a power of two for arrays to come.
    void releaseArray(KeltoItem** data, uint32_t slots);
    void grow(KeltoChildList& list, uint32_t needed);
    void assign(KeltoChildList& list, std::span<KeltoItem* const> items, bool exact);
    void absorb(KeltoItemStorage& other);
    uint32_t addKept(std::shared_ptr<MemoryBlock> block);

    // Every region of memory the storage took: item pages and chunks of child arrays.
    struct Region {
        void* start;
        size_t bytes;
    };
    void* newRegion(size_t bytes);
    std::vector<Region> mRegions;

    // The item page being filled.
    char* mNextItem = nullptr;
    size_t mItemBytesLeft = 0;
    size_t mNextPageBytes = 256;
    uint64_t mItemCount = 0;

    // Child arrays: carved from chunks, or given a region of their own when large; freed slots are
    // reused, in pieces of a power of two, by arrays of that capacity.
    KeltoItem** mNextArraySlot = nullptr;
    size_t mArraySlotsLeft = 0;
    size_t mNextChunkSlots = 1024;
    std::vector<std::vector<KeltoItem**>> mFreeArrays;  // by log2 of the capacity

    // Every block the items' values lie in, own pages included; places never change.
    std::vector<std::shared_ptr<MemoryBlock>> mKeptBlocks;
    // The two blocks kept last, the newer first.
    struct Recent {
        const MemoryBlock* block = nullptr;
        uint32_t place = 0;
    };
    std::array<Recent, 2> mRecent;
    // The own page being filled is the last own page kept (at mOwnPagePlace), with mOwnPageUsed
    // of its bytes taken; no page is open while mOwnPageUsed is the page size.
    uint32_t mOwnPagePlace = 0;
    size_t mOwnPageUsed;

    std::vector<KeltoItemHome*> mHomes;  // the detached home first; given back when the storage ends
    std::unordered_map<const KeltoItem*, KeltoItemExtras> mExtras;

    std::shared_ptr<KeltoItemStorage> mJoinedInto;  // set once this storage's contents went to another
};

inline KeltoItemHome& KeltoItem::home() const noexcept { return KeltoItemHomes::At(mHome); }
inline KeltoItemStorage& KeltoItem::storage() const noexcept { return *home().storage; }
