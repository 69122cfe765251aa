#pragma once
// How an item is made in its storage, given a view of its value and hung in its tree: inline, as
// the tree builder makes one item per value of a project (through KeltoItemFiller, whose header
// includes this one). For KeltoItem and its filler only.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>

#include "core/KeltoDataRef.h"
#include "foundation/Basics.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemFiller.h"
#include "model/KeltoItemStorage.h"
#include "platform/RuntimeException.h"

inline uint8_t KeltoItem::typeCode(int32_t type) noexcept {
    const auto* coded = std::find(std::begin(kCodedTypes), std::end(kCodedTypes), type);
    return coded == std::end(kCodedTypes) ? kTypeAside : static_cast<uint8_t>(coded - std::begin(kCodedTypes));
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

inline KeltoItem& KeltoItem::make(KeltoItemHome* home, int32_t type, uint32_t tag, int32_t id, bool asChange,
                                  bool container) {
    const bool branched = container || id != KeltoItemBranch::NoID;
    void* memory = home->storage->AllocateItem(sizeof(KeltoItem) + (branched ? sizeof(KeltoItemBranch) : 0));
    return *new (memory) KeltoItem(home, type, tag, id, asChange, branched);
}

inline bool KeltoItem::viewFits(const KeltoDataRef& data) noexcept {
    return data.len() <= std::numeric_limits<uint32_t>::max() && data.ofs() <= std::numeric_limits<uint32_t>::max();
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

// Add and attach are inlined where they are called: a call would cost a fair part of what making a
// value item does.
[[gnu::always_inline]] inline KeltoItem& KeltoItemFiller::attach(KeltoItem& item, int32_t type, bool hidden,
                                                                 bool opened) {
    OpenContainer& open = mOpen[mDepth - 1];
    // Only these types can be encrypted; a new item is not.
    if (type == KeltoItem::TypeNcry || type == KeltoItem::TypeBlok) {
        item.markEncryptedByValue();
        if (item.IsEncryptedBlock()) {
            open.container->setFlag(KeltoItem::Encrypted, true);
        }
    }
    (hidden ? open.hidden : open.visible).push_back(&item);
    item.mParent = open.container;
    item.mOrigIndex = static_cast<int32_t>(open.visible.size()) - 1;
    if (!opened) {
        item.mOrderKind = KeltoItem::OrderKind::OwnIndex;
        return item;
    }
    if (mDepth == mOpen.size()) {
        mOpen.push_back({});
    }
    mOpen[mDepth++].container = &item;
    return item;
}

[[gnu::always_inline]] inline KeltoItem& KeltoItemFiller::Add(int32_t type, uint32_t tag, bool hidden,
                                                              const KeltoDataRef* data, int32_t id, bool opened) {
    uint32_t place = 0;
    if (data && data->len() > 0) {
        place = mHome.storage->RecentPlace(data->ptr().get());
        if (place == KeltoItemStorage::kNotRecent || !KeltoItem::viewFits(*data)) {
            return addKeeping(type, tag, hidden, *data, id, opened);
        }
    }
    KeltoItem& item = make(type, tag, id, opened);
    if (data) {
        item.setView(*data, place);
    }
    return attach(item, type, hidden, opened);
}
