#pragma once
// How the tree builder fills the tree it builds, beside the public item operations and without
// their checks and change records (nobody else holds the items yet): every item is made in the
// storage of the tree's root as the last child of the open container, with the OwnIndex, encrypted
// mark and order values that KeltoItem::Create (asChange False, index -1) and the builder's rules
// give. The children of the open containers are collected on one stack, each container's behind
// those of the container it is in, and given to it as one array when it is closed, so a child list
// never grows item by item and an open container has no list of its own; until then the open
// containers' lists do not show their new children (nothing reads them before: the builder's order
// values are worked out when a sort asks for them).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class KeltoDataRef;
class KeltoItem;
struct KeltoItemHome;
class KeltoItemStorage;

class KeltoItemFiller {
public:
    // Fills below root, which is the open container. Root must not have children already.
    explicit KeltoItemFiller(KeltoItem& root);

    // Gives the root a view of data's bytes (nullptr: none), without a record.
    void SetRootData(const KeltoDataRef* data);

    // The innermost open container.
    KeltoItem& Open() const noexcept { return *mOpen.back().container; }
    // How many containers are open (1: only the root).
    size_t Depth() const noexcept { return mOpen.size(); }

    // A new last child of the open container (hidden or visible) with a view of data's bytes
    // (nullptr: no data). A value item (opened is False) gets its OwnIndex as order value. A small
    // value in a block of its own is copied into the storage rather than keeping its block.
    // NilObjectException for a 'Blok' without data. With opened, the new item becomes the open
    // container. Inline (KeltoItemMaking.h, included below), and without a call for most items
    // (tryAdd): the builder makes one item per value and per group through it.
    inline KeltoItem& Add(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data, int32_t id,
                          bool opened);
    // The same for a value item (no ID, not opened), answering nothing.
    inline void AddValue(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data);
    // The same with a copy of bytes as its value, in the storage's own memory.
    KeltoItem& AddCopying(int32_t type, uint32_t tag, bool hidden, std::string_view bytes, int32_t id, bool opened);
    // Closes the open container (not the root): it gets its children, and the builder's order value
    // for a finished block or group (KeltoItem::SortValue); for a block, name is the name it was
    // left with ("" when none was passed). Answers it; its parent is open again. Inline: the builder
    // closes one container per group through it.
    inline KeltoItem& Close(std::string_view name);
    // Gives the root its children (call it with only the root open); the filler is done.
    void Finish();

    // Replaces a value's bytes by a copy of these, without a record (the builder's conversions).
    static void ReplaceBytes(KeltoItem& item, std::string_view bytes);
    // The bytes of item's value ("" without one), checked against its block.
    static std::string_view Bytes(const KeltoItem& item);

private:
    // Item pointers on a stack whose room grows only in Push, so that PushInRoom after a look at
    // Full is a store.
    class ChildStack {
    public:
        ChildStack() = default;
        ChildStack(const ChildStack&) = delete;  // it points into its own room
        ChildStack& operator=(const ChildStack&) = delete;
        size_t Size() const noexcept { return static_cast<size_t>(mTop - mSlots.data()); }
        bool Full() const noexcept { return mTop == mEnd; }
        void Push(KeltoItem* item) {
            if (Full()) {
                grow();
            }
            PushInRoom(item);
        }
        void PushInRoom(KeltoItem* item) noexcept { *mTop++ = item; }
        // The items from first on, the last pushed last.
        std::span<KeltoItem* const> From(size_t first) const noexcept {
            return {mSlots.data() + first, mTop};
        }
        void PopTo(size_t first) noexcept { mTop = mSlots.data() + first; }

    private:
        void grow();
        std::vector<KeltoItem*> mSlots;  // the room
        KeltoItem** mTop = nullptr;      // behind the last item pushed
        KeltoItem** mEnd = nullptr;      // behind the room
    };
    struct OpenContainer {
        KeltoItem* container;
        size_t firstVisible;  // where its children begin in mVisible
        size_t firstHidden;   // and in mHidden
    };
    // What Add does for a value whose block is not one of the storage's recent ones, or whose view
    // does not fit an item: it keeps the block, or copies the bytes.
    KeltoItem& addKeeping(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef& data, int32_t id,
                          bool opened);
    // Add's common case, without a call (kOpened: opened; otherwise id must be NoID): the new item,
    // or nullptr, having changed nothing, when it needs a call: a type without a code of its own or
    // one that can be encrypted, a serial number other than the home's, bytes in a block the
    // storage has not kept last, no room in the item page or on a stack.
    template <bool kOpened>
    inline KeltoItem* tryAdd(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data, int32_t id);
    // Add's other cases, out of line.
    KeltoItem& addAnyway(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data, int32_t id, bool opened);
    // These two inline in KeltoItemMaking.h.
    inline KeltoItem& make(int32_t type, uint32_t tag, int32_t id, bool opened);
    inline KeltoItem& attach(KeltoItem& item, int32_t type, bool hidden, bool opened);
    // Gives the container its children from the stacks and takes them off (inline); the hidden
    // ones, which only encrypted blocks have, out of line.
    inline void giveChildren(const OpenContainer& open);
    void giveHiddenChildren(const OpenContainer& open);
    [[noreturn]] static void refuseClose();
    static void nameContainer(KeltoItem& container, std::string_view name);

    // The open containers, root first.
    std::vector<OpenContainer> mOpen;
    // The visible and the hidden children of all open containers, the innermost's last.
    ChildStack mVisible;
    ChildStack mHidden;
    // The root's home, which every item made here shares (the storage in it may change by a join).
    KeltoItemHome& mHome;
};

// The inline definitions, so that a caller of Add needs only this header. KeltoItemMaking.h includes
// this one too; whichever comes first, the class is complete before its definitions.
#include "model/KeltoItemMaking.h"
