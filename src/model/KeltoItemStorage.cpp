#include "model/KeltoItemStorage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "model/KeltoItem.h"
#include "platform/MemoryBlock.h"
#include "platform/PageMemory.h"

namespace {

// Item pages grow from a few items (an item made on its own) to one huge page of the system.
constexpr size_t kBigPageBytes = size_t{2} << 20;
// Child arrays are carved from chunks that grow to the same size (from mNextChunkSlots' first
// value); an array of more than a quarter of the current chunk is allocated on its own.
constexpr size_t kMaxArrayChunkSlots = kBigPageBytes / sizeof(KeltoItem*);
// Owned bytes go into pages of this size; a value of more than a quarter of a page gets a block
// of its own.
constexpr size_t kOwnPageSize = 64 * 1024;

uint32_t capacityClass(uint32_t capacity) { return static_cast<uint32_t>(std::countr_zero(capacity)); }

// Room for one more entry, grown as push_back would grow it: so that keeping what was just taken
// cannot fail, without a new array for every entry.
template <typename Vector>
void reserveOneMore(Vector& entries) {
    if (entries.size() == entries.capacity()) {
        entries.reserve(std::max<size_t>(4, 2 * entries.size()));
    }
}

// Regions as large as a huge page come from the system in whole pages; smaller ones from the heap.
void* allocateRegion(size_t bytes) {
    return bytes >= kBigPageBytes ? PageMemory::AllocatePages(bytes) : ::operator new(bytes);
}

void freeRegion(void* region, size_t bytes) noexcept {
    if (bytes >= kBigPageBytes) {
        PageMemory::FreePages(region, bytes);
    } else {
        ::operator delete(region);
    }
}

}  // namespace

// --- the table of homes ---

std::atomic<KeltoItemHome*> KeltoItemHomes::sChunks[KeltoItemHomes::kMaxChunks];

// What taking and giving back homes share, under its lock. Made once and never destroyed, so that
// a storage that ends while the process exits can still give its homes back.
struct KeltoItemHomesState {
    std::mutex lock;
    uint32_t used = 0;              // numbers below it were taken once
    std::vector<uint32_t> givenBack;  // room for every number taken, so giving back cannot fail

    static KeltoItemHomesState& Get() {
        static auto* state = new KeltoItemHomesState;
        return *state;
    }
};

KeltoItemHome& KeltoItemHomes::Take() {
    KeltoItemHomesState& state = KeltoItemHomesState::Get();
    const std::lock_guard guard(state.lock);
    uint32_t number = 0;
    if (!state.givenBack.empty()) {
        number = state.givenBack.back();
        state.givenBack.pop_back();
    } else {
        number = state.used;
        if (number % kChunkHomes == 0) {
            if (number >> kChunkBits >= kMaxChunks) {
                throw std::bad_alloc();
            }
            state.givenBack.reserve(size_t{number} + kChunkHomes);
            sChunks[number >> kChunkBits].store(new KeltoItemHome[kChunkHomes], std::memory_order_release);
        }
        ++state.used;
    }
    KeltoItemHome& home = At(number);
    home = KeltoItemHome{};
    home.number = number;
    return home;
}

void KeltoItemHomes::GiveBack(const KeltoItemHome& home) noexcept {
    KeltoItemHomesState& state = KeltoItemHomesState::Get();
    const std::lock_guard guard(state.lock);
    state.givenBack.push_back(home.number);
}

// --- storages ---

std::shared_ptr<KeltoItemStorage> KeltoItemStorage::Create() { return std::make_shared<KeltoItemStorage>(Private{}); }

KeltoItemStorage::KeltoItemStorage(Private) : mOwnPageUsed(kOwnPageSize) {
    newHome();
}

KeltoItemHome& KeltoItemStorage::newHome() {
    reserveOneMore(mHomes);
    KeltoItemHome& home = KeltoItemHomes::Take();
    home.storage = this;
    // Items are mostly made, and moved, at the count the counter has when their home is made.
    home.serial = KeltoItem::gSeed;
    mHomes.push_back(&home);
    return home;
}

KeltoItemStorage::~KeltoItemStorage() {
    for (const KeltoItemHome* home : mHomes) {
        KeltoItemHomes::GiveBack(*home);
    }
    // Items hold nothing that needs destroying (static_assert in KeltoItem.cpp): their pages go whole.
    for (const Region& region : mRegions) {
        freeRegion(region.start, region.bytes);
    }
}

void* KeltoItemStorage::newRegion(size_t bytes) {
    reserveOneMore(mRegions);
    void* region = allocateRegion(bytes);
    mRegions.push_back({region, bytes});
    return region;
}

void KeltoItemStorage::newItemPage(size_t atLeast) {
    // What is left of the page is too small for the item and stays unused.
    const size_t bytes = std::max(mNextPageBytes, atLeast);
    mNextPageBytes = std::min(kBigPageBytes, mNextPageBytes * 2);
    mNextItem = static_cast<char*>(newRegion(bytes));
    mItemBytesLeft = bytes;
}

// --- child arrays ---

KeltoItem** KeltoItemStorage::allocateArray(uint32_t slots) {
    const uint32_t kind = capacityClass(slots);
    if (isPowerOfTwo(slots) && kind < mFreeArrays.size() && !mFreeArrays[kind].empty()) {
        KeltoItem** reused = mFreeArrays[kind].back();
        mFreeArrays[kind].pop_back();
        return reused;
    }
    if (slots > mNextChunkSlots / 4) {
        return static_cast<KeltoItem**>(newRegion(size_t{slots} * sizeof(KeltoItem*)));
    }
    if (mArraySlotsLeft < slots) {
        // What is left of the chunk serves smaller arrays later.
        releaseArray(mNextArraySlot, static_cast<uint32_t>(mArraySlotsLeft));
        mArraySlotsLeft = 0;
        const size_t chunkSlots = mNextChunkSlots;
        mNextChunkSlots = std::min(kMaxArrayChunkSlots, mNextChunkSlots * 2);
        mNextArraySlot = static_cast<KeltoItem**>(newRegion(chunkSlots * sizeof(KeltoItem*)));
        mArraySlotsLeft = chunkSlots;
    }
    KeltoItem** array = mNextArraySlot;
    mNextArraySlot += slots;
    mArraySlotsLeft -= slots;
    return array;
}

void KeltoItemStorage::releaseArray(KeltoItem** data, uint32_t slots) {
    if (!data) {
        return;
    }
    while (slots > 0) {
        const uint32_t piece = std::bit_floor(slots);
        const uint32_t kind = capacityClass(piece);
        if (mFreeArrays.size() <= kind) {
            mFreeArrays.resize(kind + 1);
        }
        mFreeArrays[kind].push_back(data);
        data += piece;
        slots -= piece;
    }
}

void KeltoItemStorage::grow(KeltoChildList& list, uint32_t needed) {
    const uint32_t had = list.capacity();
    if (needed <= had) {
        return;
    }
    if (needed >= KeltoChildList::kExact) {  // the size's top bit marks an exact array
        throw std::bad_alloc();
    }
    const uint32_t size = list.count();
    KeltoItem** data = allocateArray(std::bit_ceil(needed));
    if (size > 0) {
        std::memcpy(data, list.mData, size * sizeof(KeltoItem*));
    }
    releaseArray(list.mData, had);
    list.mData = data;
    list.mSize = size;
}

void KeltoItemStorage::Insert(KeltoChildList& list, size_t index, KeltoItem* item) {
    if (index > list.count()) {
        throw OutOfBoundsException("KeltoItemStorage: insertion outside the list");
    }
    grow(list, list.count() + 1);  // an exact array is full: it grows, and is exact no more
    std::memmove(list.mData + index + 1, list.mData + index, (list.mSize - index) * sizeof(KeltoItem*));
    list.mData[index] = item;
    ++list.mSize;
}

void KeltoItemStorage::Erase(KeltoChildList& list, size_t index) {
    const uint32_t size = list.count();
    if (index >= size) {
        throw OutOfBoundsException("KeltoItemStorage: removal outside the list");
    }
    std::memmove(list.mData + index, list.mData + index + 1, (size - index - 1) * sizeof(KeltoItem*));
    if (list.exact()) {
        // The array stays exact: its last slot goes.
        releaseArray(list.mData + size - 1, 1);
        if (size == 1) {
            list = KeltoChildList();
            return;
        }
    }
    --list.mSize;
}

void KeltoItemStorage::Assign(KeltoChildList& list, std::span<KeltoItem* const> items) { assign(list, items, false); }

void KeltoItemStorage::assign(KeltoChildList& list, std::span<KeltoItem* const> items, bool exact) {
    if (items.size() >= KeltoChildList::kExact) {
        throw std::bad_alloc();
    }
    if (list.mData) {  // a new container's list has no array to give back
        Clear(list);
    }
    if (items.empty()) {
        return;
    }
    const auto size = static_cast<uint32_t>(items.size());
    list.mData = allocateArray(exact ? size : std::bit_ceil(size));
    std::copy(items.begin(), items.end(), list.mData);
    list.mSize = exact ? exactSize(size) : size;
}

void KeltoItemStorage::Clear(KeltoChildList& list) {
    releaseArray(list.mData, list.capacity());
    list = KeltoChildList();
}

// --- bytes ---

uint32_t KeltoItemStorage::addKept(std::shared_ptr<MemoryBlock> block) {
    if (mKeptBlocks.size() >= std::numeric_limits<uint32_t>::max()) {
        throw std::bad_alloc();
    }
    mKeptBlocks.push_back(std::move(block));
    return static_cast<uint32_t>(mKeptBlocks.size() - 1);
}

uint32_t KeltoItemStorage::KeepNew(const std::shared_ptr<MemoryBlock>& block) {
    const uint32_t place = addKept(block);
    mRecent[1] = mRecent[0];
    mRecent[0] = {block.get(), place};
    return place;
}

KeltoItemStorage::OwnedBytes KeltoItemStorage::Own(std::string_view bytes) {
    if (bytes.size() > kOwnPageSize / 4) {
        return {addKept(MemoryBlock::FromBytes(bytes)), 0};
    }
    if (kOwnPageSize - mOwnPageUsed < bytes.size()) {
        mOwnPagePlace = addKept(std::make_shared<MemoryBlock>(kOwnPageSize));
        mOwnPageUsed = 0;
    }
    const size_t offset = mOwnPageUsed;
    mKeptBlocks[mOwnPagePlace]->SetStringValue(offset, bytes);
    mOwnPageUsed += bytes.size();
    return {mOwnPagePlace, offset};
}

// --- homes and extras ---

KeltoItemHome* KeltoItemStorage::NewTreeHome(KeltoItemsTree& tree) {
    KeltoItemHome& home = newHome();
    home.tree = &tree;
    home.treeHome = true;
    return &home;
}

KeltoItemExtras* KeltoItemStorage::FindExtras(const KeltoItem& item) {
    const auto found = mExtras.find(&item);
    return found == mExtras.end() ? nullptr : &found->second;
}

// --- joining ---

KeltoItemStorage& KeltoItemStorage::Join(KeltoItemStorage& a, KeltoItemStorage& b) {
    if (&a == &b) {
        return a;
    }
    KeltoItemStorage& kept = a.mItemCount >= b.mItemCount ? a : b;
    KeltoItemStorage& other = &kept == &a ? b : a;
    kept.absorb(other);
    return kept;
}

void KeltoItemStorage::absorb(KeltoItemStorage& other) {
    const auto moveAll = [](auto& into, auto& from) {
        into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    };
    // What can fail comes first, before anything has moved.
    if (mKeptBlocks.size() + other.mKeptBlocks.size() > std::numeric_limits<uint32_t>::max()) {
        throw std::bad_alloc();
    }
    mRegions.reserve(mRegions.size() + other.mRegions.size());
    mKeptBlocks.reserve(mKeptBlocks.size() + other.mKeptBlocks.size());
    mHomes.reserve(mHomes.size() + other.mHomes.size());

    moveAll(mRegions, other.mRegions);
    other.mNextItem = nullptr;
    other.mItemBytesLeft = 0;
    mItemCount += other.mItemCount;
    other.mItemCount = 0;

    if (mFreeArrays.size() < other.mFreeArrays.size()) {
        mFreeArrays.resize(other.mFreeArrays.size());
    }
    for (size_t kind = 0; kind < other.mFreeArrays.size(); ++kind) {
        moveAll(mFreeArrays[kind], other.mFreeArrays[kind]);
    }
    // The rest of the other's current chunk is free for this storage's arrays.
    releaseArray(other.mNextArraySlot, static_cast<uint32_t>(other.mArraySlotsLeft));
    other.mArraySlotsLeft = 0;

    // The other's table goes behind this one's (its own pages kept whole; this storage goes on
    // filling its own), and its homes count their items' block numbers from there.
    const auto base = static_cast<uint32_t>(mKeptBlocks.size());
    moveAll(mKeptBlocks, other.mKeptBlocks);
    other.mOwnPageUsed = kOwnPageSize;
    other.mRecent = {};

    for (KeltoItemHome* home : other.mHomes) {
        home->storage = this;
        home->blockBase += base;
        mHomes.push_back(home);
    }
    other.mHomes.clear();
    mExtras.merge(other.mExtras);

    other.mJoinedInto = shared_from_this();
}
