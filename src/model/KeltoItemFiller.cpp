#include "model/KeltoItemFiller.h"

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

KeltoItemFiller::KeltoItemFiller(KeltoItem& root) : mHome(root.home()) {
    mOpen.push_back({&root, {}, {}});
    mDepth = 1;
}

void KeltoItemFiller::SetRootData(const KeltoDataRef* data) { mOpen.front().container->setValue(data); }

KeltoItem& KeltoItemFiller::make(int32_t type, uint32_t tag, int32_t id, bool opened) {
    // A value item gets no branch: it has no children, and an ID only when one is given.
    return KeltoItem::make(&mHome, type, tag, id, false, opened);
}

KeltoItem& KeltoItemFiller::Add(int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data, int32_t id,
                                bool opened) {
    uint32_t place = 0;
    if (data && data->len() > 0) {
        if (!KeltoItem::viewFits(*data)) {
            return AddCopying(type, tag, hidden, data->Bytes(), id, opened);
        }
        KeltoItemStorage& storage = *mHome.storage;
        place = storage.RecentPlace(data->ptr().get());
        if (place == KeltoItemStorage::kNotRecent) {
            if (data->ptr()->Size() <= kCopiedBlockSize) {
                return AddCopying(type, tag, hidden, data->Bytes(), id, opened);
            }
            place = storage.KeepNew(data->ptr());
        }
    }
    KeltoItem& item = make(type, tag, id, opened);
    if (data) {
        item.setView(*data, place);
    }
    return attach(item, type, hidden, opened);
}

KeltoItem& KeltoItemFiller::AddCopying(int32_t type, uint32_t tag, bool hidden, std::string_view bytes, int32_t id,
                                       bool opened) {
    KeltoItem& item = make(type, tag, id, opened);
    item.setOwnedValue(bytes);
    return attach(item, type, hidden, opened);
}

KeltoItem& KeltoItemFiller::attach(KeltoItem& item, int32_t type, bool hidden, bool opened) {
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

void KeltoItemFiller::giveChildren(OpenContainer& open) {
    KeltoItem& container = *open.container;
    KeltoItemStorage& storage = container.storage();
    storage.AssignExact(container.branch().visible, open.visible);
    if (!open.hidden.empty()) {
        storage.AssignExact(container.extras().hidden, open.hidden);
    }
    open.visible.clear();
    open.hidden.clear();
}

KeltoItem& KeltoItemFiller::Close(const std::string& name) {
    if (mDepth < 2) {
        throw NilObjectException("KeltoItemFiller: no container is open");
    }
    OpenContainer& open = mOpen[--mDepth];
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
