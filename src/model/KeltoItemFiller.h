#pragma once
// How the tree builder fills the tree it builds, beside the public item operations and without
// their checks and change records (nobody else holds the items yet): every item is made in the
// storage of the tree's root as the last child of the open container, with the OwnIndex, encrypted
// mark and order values that KeltoItem::Create (asChange False, index -1) and the builder's rules
// give. The children of an open container are collected aside and given to it as one array when it
// is closed, so a child list never grows item by item; until then the open containers' lists do
// not show their new children (nothing reads them before: the builder's order values are worked
// out when a sort asks for them).

#include <cstddef>
#include <cstdint>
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
    KeltoItem& Open() const noexcept { return *mOpen[mDepth - 1].container; }
    // How many containers are open (1: only the root).
    size_t Depth() const noexcept { return mDepth; }

    // A new last child of the open container (hidden or visible) with a view of data's bytes
    // (nullptr: no data). A value item (opened is False) gets its OwnIndex as order value. A small
    // value in a block of its own is copied into the storage rather than keeping its block.
    // NilObjectException for a 'Blok' without data. With opened, the new item becomes the open
    // container. Inline (KeltoItemMaking.h, included below): the builder makes one item per value
    // through it.
    inline KeltoItem& Add(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data, int32_t id,
                          bool opened);
    // The same with a copy of bytes as its value, in the storage's own memory.
    KeltoItem& AddCopying(int32_t type, uint32_t tag, bool hidden, std::string_view bytes, int32_t id, bool opened);
    // Closes the open container (not the root): it gets its children, and the builder's order value
    // for a finished block or group (KeltoItem::SortValue); for a block, name is the name it was
    // left with ("" when none was passed). Answers it; its parent is open again.
    KeltoItem& Close(std::string_view name);
    // Gives the root its children (call it with only the root open); the filler is done.
    void Finish();

    // Replaces a value's bytes by a copy of these, without a record (the builder's conversions).
    static void ReplaceBytes(KeltoItem& item, std::string_view bytes);
    // The bytes of item's value ("" without one), checked against its block.
    static std::string_view Bytes(const KeltoItem& item);

private:
    struct OpenContainer {
        KeltoItem* container;
        std::vector<KeltoItem*> visible;
        std::vector<KeltoItem*> hidden;
    };
    // What Add does for a value whose block is not one of the storage's recent ones, or whose view
    // does not fit an item: it keeps the block, or copies the bytes.
    KeltoItem& addKeeping(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef& data, int32_t id,
                          bool opened);
    // These two inline in KeltoItemMaking.h.
    inline KeltoItem& make(int32_t type, uint32_t tag, int32_t id, bool opened);
    inline KeltoItem& attach(KeltoItem& item, int32_t type, bool hidden, bool opened);
    void giveChildren(OpenContainer& open);

    // The open containers, root first, in the first mDepth entries; the entries are reused, so
    // their lists keep their room.
    std::vector<OpenContainer> mOpen;
    size_t mDepth = 0;
    // The root's home, which every item made here shares (the storage in it may change by a join).
    KeltoItemHome& mHome;
};

// The inline definitions, so that a caller of Add needs only this header. KeltoItemMaking.h includes
// this one too; whichever comes first, the class is complete before its definitions.
#include "model/KeltoItemMaking.h"
