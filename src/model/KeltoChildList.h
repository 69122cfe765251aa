#pragma once
// A list of items held by an item: its visible children, its hidden children, or its sorted copy
// of the visible ones. The list is an array in its item's storage (KeltoItemStorage.h), so a
// child costs one pointer and adding one allocates nothing but, now and then, a larger array.
//
// The elements are plain pointers, valid for as long as the item holding the list is (a handle
// to any item of the tree keeps them all): read them, keep handles (KeltoItem::Handle) where an
// item must outlive the walk. Only KeltoItem and its storage change a list; an index loop that
// reads size() again at every step sees those changes, an iterator does not survive them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/RuntimeException.h"

class KeltoItem;

// Packed to 12 bytes, as every item holds one. The capacity of an array is not stored: a list
// given its items at once (KeltoItemStorage::AssignExact, as the tree builder gives a closed container
// its children) has an array of exactly its size, marked in the size's top bit; a list grown item
// by item has the power of two its size needed (arrays grow by doubling).
#pragma pack(push, 4)
class KeltoChildList {
public:
    using value_type = KeltoItem*;
    using const_iterator = KeltoItem* const*;
    using iterator = const_iterator;

    size_t size() const noexcept { return count(); }
    bool empty() const noexcept { return count() == 0; }
    // The element at index; OutOfBoundsException outside the list.
    KeltoItem* operator[](size_t index) const { return at(index); }
    KeltoItem* at(size_t index) const {
        if (index >= count()) {
            throw OutOfBoundsException("KeltoChildList: index outside the list");
        }
        return mData[index];
    }
    KeltoItem* front() const { return at(0); }
    KeltoItem* back() const { return at(size() - 1); }
    const_iterator begin() const noexcept { return mData; }
    const_iterator end() const noexcept { return mData + count(); }

private:
    friend class KeltoItem;
    friend class KeltoItemStorage;

    // In mSize: the array has exactly count() slots.
    static constexpr uint32_t kExact = uint32_t{1} << 31;

    uint32_t count() const noexcept { return mSize & ~kExact; }
    bool exact() const noexcept { return (mSize & kExact) != 0; }
    // The slots of the array; 0 without one.
    uint32_t capacity() const noexcept;

    KeltoItem** mData = nullptr;
    uint32_t mSize = 0;  // count() and kExact
};
#pragma pack(pop)

// What a container holds beyond a value item: its visible children and its ID. An item made as a
// container (and every item made through KeltoItem::Create) carries it right behind itself in its
// storage; a value item that the tree builder made has none (no children, ID -1) until it is given
// one, then kept in its extras.
struct KeltoItemBranch {
    static constexpr int32_t NoID = -1;
    KeltoChildList visible;
    int32_t id = NoID;
};

// An element is the item a handle holds: lists and handles compare without converting.
inline bool operator==(const KeltoItem* item, const std::shared_ptr<KeltoItem>& handle) noexcept {
    return item == handle.get();
}

inline uint32_t KeltoChildList::capacity() const noexcept {
    if (!mData) {
        return 0;
    }
    return exact() ? count() : std::bit_ceil(mSize == 0 ? uint32_t{1} : mSize);
}
