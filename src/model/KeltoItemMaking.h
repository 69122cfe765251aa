#pragma once
// How an item is made in its storage and given a view of its value: inline, as the tree builder
// (KeltoItemFiller) makes one item per value of a project. For KeltoItem and its filler only.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>

#include "core/KeltoDataRef.h"
#include "foundation/Basics.h"
#include "model/KeltoItem.h"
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
