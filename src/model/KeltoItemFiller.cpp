#include "model/KeltoItemFiller.h"

#include "model/KeltoDataRef.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemStorage.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace {

// A value no longer than this, in a block no larger than this of its own, is copied: keeping the
// block would cost more than the bytes.
constexpr size_t kCopiedBlockSize = 256;

}  // namespace

KeltoItem& KeltoItemFiller::AddChild(KeltoItem& container, int32_t type, uint32_t tag, bool hidden,
                                     const KeltoDataRef* data, int32_t id) {
    if (data && data->ptr() && data->ptr()->Size() <= kCopiedBlockSize) {
        return AddChildCopying(container, type, tag, hidden, data->Bytes(), id);
    }
    KeltoItem& item = KeltoItem::make(container.storage().DetachedHome(), type, tag, id, false);
    item.setValue(data);
    return attachNew(container, item, hidden);
}

KeltoItem& KeltoItemFiller::AddChildCopying(KeltoItem& container, int32_t type, uint32_t tag, bool hidden,
                                            std::string_view bytes, int32_t id) {
    KeltoItem& item = KeltoItem::make(container.storage().DetachedHome(), type, tag, id, false);
    item.setOwnedValue(bytes);
    return attachNew(container, item, hidden);
}

KeltoItem& KeltoItemFiller::attachNew(KeltoItem& container, KeltoItem& item, bool hidden) {
    item.markEncryptedByValue();
    container.attach(item, -1, hidden, false);
    item.mOrigIndex = static_cast<int32_t>(container.mVisibleChildren.size()) - 1;
    if (item.IsEncryptedBlock()) {
        container.setFlag(KeltoItem::Encrypted, true);
    }
    return item;
}

void KeltoItemFiller::OrderByOwnIndex(KeltoItem& item) { item.mOrderKind = KeltoItem::OrderKind::OwnIndex; }

void KeltoItemFiller::ReplaceBytes(KeltoItem& item, std::string_view bytes) { item.setOwnedValue(bytes); }

std::string_view KeltoItemFiller::Bytes(const KeltoItem& item) { return item.bytes(); }

KeltoItem* KeltoItemFiller::Parent(const KeltoItem& item) { return item.parentItem(); }

void KeltoItemFiller::FinishContainer(KeltoItem& container, const std::string& name) {
    if (!name.empty()) {
        container.extras().blockName = name;
    }
    container.mOrderKind = KeltoItem::OrderKind::ByRule;
}
