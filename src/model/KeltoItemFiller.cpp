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

KeltoItem& KeltoItemFiller::addAnyway(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data, int32_t id,
                                      bool opened) {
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

void KeltoItemFiller::ChildStack::grow() {
    const size_t size = Size();
    mSlots.resize(std::max<size_t>(64, 2 * mSlots.size()));
    mTop = mSlots.data() + size;
    mEnd = mSlots.data() + mSlots.size();
}

void KeltoItemFiller::giveHiddenChildren(const OpenContainer& open) {
    mHome.storage->AssignExact(open.container->extras().hidden, mHidden.From(open.firstHidden));
    mHidden.PopTo(open.firstHidden);
}

void KeltoItemFiller::refuseClose() { throw NilObjectException("KeltoItemFiller: no container is open"); }

void KeltoItemFiller::nameContainer(KeltoItem& container, std::string_view name) { container.extras().blockName = name; }

void KeltoItemFiller::Finish() { giveChildren(mOpen.front()); }

void KeltoItemFiller::ReplaceBytes(KeltoItem& item, std::string_view bytes) { item.setOwnedValue(bytes); }

std::string_view KeltoItemFiller::Bytes(const KeltoItem& item) { return item.bytes(); }
