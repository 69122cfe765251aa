#pragma once
// How an item is made in its storage, given a view of its value and hung in its tree: inline, as
// the tree builder makes one item per value of a project (through KeltoItemFiller, whose header
// includes this one). For KeltoItem and its filler only.

#include <cstdint>
#include <iterator>
#include <new>

#include "core/KeltoDataRef.h"
#include "foundation/Basics.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemFiller.h"
#include "model/KeltoItemStorage.h"
#include "platform/RuntimeException.h"

inline uint8_t KeltoItem::typeCode(int32_t type) noexcept {
    // A loop of constant bounds, which the compiler makes a chain of compares answering constants.
    for (uint8_t code = 0; code < std::size(kCodedTypes); ++code) {
        if (kCodedTypes[code] == type) {
            return code;
        }
    }
    return kTypeAside;
}

inline KeltoItem::KeltoItem(KeltoItemHome* home, int32_t type, uint32_t tag, int32_t id, bool asChange, bool branched)
    : mHome(home->number), mTag(tag), mTypeCode(typeCode(type)) {
    if (branched) {
        new (this + 1) KeltoItemBranch{{}, id};
        mFlags = BranchInline;
    }
    if (mTypeCode == kTypeAside) {
        extras().type = type;
    }
    Basics::Inc(gInstanceID, 1);
    mInstanceID = gInstanceID;
    if (asChange) {
        Basics::Inc(gSeed, 1);
    }
    if (gSeed != home->serial) {  // a new item keeps no number aside yet: only another count does
        setSerial(gSeed);
    }
}

inline KeltoItem::KeltoItem(const KeltoItemHome& home, uint8_t typeCode, uint32_t tag) noexcept
    : mHome(home.number), mTag(tag), mTypeCode(typeCode) {
    Basics::Inc(gInstanceID, 1);
    mInstanceID = gInstanceID;
}

inline KeltoItem& KeltoItem::make(KeltoItemHome* home, int32_t type, uint32_t tag, int32_t id, bool asChange,
                                  bool container) {
    const bool branched = container || id != KeltoItemBranch::NoID;
    void* memory = home->storage->AllocateItem(sizeof(KeltoItem) + (branched ? sizeof(KeltoItemBranch) : 0));
    return *new (memory) KeltoItem(home, type, tag, id, asChange, branched);
}

inline bool KeltoItem::viewFits(const KeltoDataRef& data) noexcept {
    return ((uint64_t{data.len()} | uint64_t{data.ofs()}) >> 32) == 0;  // both fit 32 bits
}

inline void KeltoItem::setView(const KeltoDataRef& data, uint32_t kept) {
    setFlag(HasData, true);
    mOffset = 0;
    mLength = 0;
    if (data.len() == 0) {
        return;
    }
    mBlock = kept - home().blockBase;
    mOffset = static_cast<uint32_t>(data.ofs());
    mLength = static_cast<uint32_t>(data.len());
}

inline KeltoItem& KeltoItemFiller::make(int32_t type, uint32_t tag, int32_t id, bool opened) {
    // A value item gets no branch: it has no children, and an ID only when one is given.
    return KeltoItem::make(&mHome, type, tag, id, false, opened);
}

inline KeltoItem& KeltoItemFiller::attach(KeltoItem& item, int32_t type, bool hidden, bool opened) {
    KeltoItem* container = mOpen.back().container;
    // Only these types can be encrypted; a new item is not.
    if (type == KeltoItem::TypeNcry || type == KeltoItem::TypeBlok) {
        item.markEncryptedByValue();
        if (item.IsEncryptedBlock()) {
            container->setFlag(KeltoItem::Encrypted, true);
        }
    }
    (hidden ? mHidden : mVisible).Push(&item);
    item.mParent = container;
    item.mOrigIndex = static_cast<int32_t>(mVisible.Size() - mOpen.back().firstVisible) - 1;
    if (!opened) {
        item.mOrderKind = KeltoItem::OrderKind::OwnIndex;
        return item;
    }
    mOpen.push_back({&item, mVisible.Size(), mHidden.Size()});
    return item;
}

// What follows is inlined where it is called: a call would cost a fair part of what making an item
// does.

template <bool kOpened>
[[gnu::always_inline]] inline KeltoItem* KeltoItemFiller::tryAdd(int32_t type, uint32_t tag, bool hidden,
                                                                 const KeltoDataRef* data, int32_t id) {
    // Everything that could need a call is checked before anything changes.
    const uint8_t code = KeltoItem::typeCode(type);
    if (code == KeltoItem::kTypeAside || type == KeltoItem::TypeNcry || type == KeltoItem::TypeBlok ||
        KeltoItem::gSeed != mHome.serial) {
        return nullptr;
    }
    ChildStack& children = hidden ? mHidden : mVisible;
    if (children.Full() || (kOpened && mOpen.size() == mOpen.capacity())) {
        return nullptr;
    }
    KeltoItemStorage& storage = *mHome.storage;
    uint32_t block = 0;
    size_t offset = 0;
    size_t length = 0;
    if (data && data->len() > 0) {
        const uint32_t place = storage.RecentPlace(data->ptr().get());
        if (place == KeltoItemStorage::kNotRecent || !KeltoItem::viewFits(*data)) {
            return nullptr;
        }
        block = place - mHome.blockBase;
        offset = data->ofs();
        length = data->len();
    }
    void* memory = storage.AllocateItemInPage(sizeof(KeltoItem) + (kOpened ? sizeof(KeltoItemBranch) : 0));
    if (!memory) {
        return nullptr;
    }
    auto& item = *new (memory) KeltoItem(mHome, code, tag);
    item.mFlags = data ? KeltoItem::HasData : 0;
    item.mBlock = block;
    item.mOffset = static_cast<uint32_t>(offset);
    item.mLength = static_cast<uint32_t>(length);
    if constexpr (kOpened) {
        new (&item + 1) KeltoItemBranch{{}, id};
        item.mFlags |= KeltoItem::BranchInline;
    }
    const OpenContainer& open = mOpen.back();
    children.PushInRoom(&item);
    item.mParent = open.container;
    item.mOrigIndex = static_cast<int32_t>(mVisible.Size() - open.firstVisible) - 1;
    if constexpr (kOpened) {
        mOpen.push_back({&item, mVisible.Size(), mHidden.Size()});
    } else {
        item.mOrderKind = KeltoItem::OrderKind::OwnIndex;
    }
    return &item;
}

[[gnu::always_inline]] inline KeltoItem& KeltoItemFiller::Add(int32_t type, uint32_t tag, bool hidden,
                                                              const KeltoDataRef* data, int32_t id, bool opened) {
    KeltoItem* item = nullptr;
    if (opened) {
        item = tryAdd<true>(type, tag, hidden, data, id);
    } else if (id == KeltoItemBranch::NoID) {  // a value item with an ID has its branch aside
        item = tryAdd<false>(type, tag, hidden, data, id);
    }
    return item ? *item : addAnyway(type, tag, hidden, data, id, opened);
}

[[gnu::always_inline]] inline void KeltoItemFiller::AddValue(int32_t type, uint32_t tag, bool hidden,
                                                             const KeltoDataRef* data) {
    if (!tryAdd<false>(type, tag, hidden, data, KeltoItemBranch::NoID)) [[unlikely]] {
        addAnyway(type, tag, hidden, data, KeltoItemBranch::NoID, false);
    }
}

[[gnu::always_inline]] inline void KeltoItemFiller::giveChildren(const OpenContainer& open) {
    // The container has no children yet: an empty group or block needs no list.
    if (mVisible.Size() > open.firstVisible) {
        mHome.storage->AssignExact(open.container->branch().visible, mVisible.From(open.firstVisible));
        mVisible.PopTo(open.firstVisible);
    }
    if (mHidden.Size() > open.firstHidden) [[unlikely]] {
        giveHiddenChildren(open);
    }
}

[[gnu::always_inline]] inline KeltoItem& KeltoItemFiller::Close(std::string_view name) {
    if (mOpen.size() < 2) [[unlikely]] {
        refuseClose();
    }
    const OpenContainer open = mOpen.back();
    mOpen.pop_back();
    giveChildren(open);
    KeltoItem& container = *open.container;
    if (!name.empty()) {
        nameContainer(container, name);
    }
    container.mOrderKind = KeltoItem::OrderKind::ByRule;
    return container;
}
