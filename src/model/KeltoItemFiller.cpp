#include "model/KeltoItemFiller.h"

#include <algorithm>
#include <cstddef>

#include "core/KeltoDataRef.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemMaking.h"
#include "model/KeltoItemStorage.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace {

// A value in a block no larger than this of its own is copied: keeping the block would cost more
// than the bytes.
constexpr size_t kCopiedBlockSize = 256;

}  // namespace

KeltoItemFiller::KeltoItemFiller(KeltoItem& root) : mHome(root.home()) { mOpen.push_back({&root, 0, 0}); }

void KeltoItemFiller::SetRootData(const KeltoDataRef* data) { mOpen.front().container->setValue(data); }

KeltoItem& KeltoItemFiller::addKeeping(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef& data,
                                       int32_t id, bool opened) {
    if (!KeltoItem::viewFits(data) || data.ptr()->Size() <= kCopiedBlockSize) {
        return AddCopying(type, tag, hidden, data.Bytes(), id, opened);
    }
    const uint32_t place = mHome.storage->KeepNew(data.ptr());
    KeltoItem& item = make(type, tag, id, opened);
    item.setView(data, place);
    return attach(item, type, hidden, opened);
}

KeltoItem& KeltoItemFiller::AddCopying(int32_t type, uint32_t tag, bool hidden, std::string_view bytes, int32_t id,
                                       bool opened) {
    KeltoItem& item = make(type, tag, id, opened);
    item.setOwnedValue(bytes);
    return attach(item, type, hidden, opened);
}

void KeltoItemFiller::addValueAnyway(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data) {
    Add(type, tag, hidden, data, -1, false);
}

void KeltoItemFiller::ChildStack::grow() {
    const size_t size = Size();
    mSlots.resize(std::max<size_t>(64, 2 * mSlots.size()));
    mTop = mSlots.data() + size;
    mEnd = mSlots.data() + mSlots.size();
}

void KeltoItemFiller::giveChildren(const OpenContainer& open) {
    // The container has no children yet: an empty group or block needs no list.
    KeltoItem& container = *open.container;
    KeltoItemStorage& storage = *mHome.storage;
    if (mVisible.Size() > open.firstVisible) {
        storage.AssignExact(container.branch().visible, mVisible.From(open.firstVisible));
        mVisible.PopTo(open.firstVisible);
    }
    if (mHidden.Size() > open.firstHidden) [[unlikely]] {
        storage.AssignExact(container.extras().hidden, mHidden.From(open.firstHidden));
        mHidden.PopTo(open.firstHidden);
    }
}

KeltoItem& KeltoItemFiller::Close(std::string_view name) {
    if (mOpen.size() < 2) {
        throw NilObjectException("KeltoItemFiller: no container is open");
    }
    const OpenContainer open = mOpen.back();
    mOpen.pop_back();
    giveChildren(open);
    KeltoItem& container = *open.container;
    if (!name.empty()) {
        container.extras().blockName = name;
    }
    container.mOrderKind = KeltoItem::OrderKind::ByRule;
    return container;
}

void KeltoItemFiller::Finish() { giveChildren(mOpen.front()); }

void KeltoItemFiller::ReplaceBytes(KeltoItem& item, std::string_view bytes) { item.setOwnedValue(bytes); }

std::string_view KeltoItemFiller::Bytes(const KeltoItem& item) { return item.bytes(); }
