// The recorded changes of KeltoItem: removals, data and ID changes, and the replay of records.

#include <utility>

#include "foundation/Exceptions.h"
#include "model/KeltoBlockHeader.h"
#include "model/KeltoDataRef.h"
#include "model/KeltoHelperText.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemChanger.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

std::shared_ptr<KeltoItemChanger> KeltoItem::removeVisibleChildAt(size_t index) {
    const std::shared_ptr<KeltoItem> child = mVisibleChildren[index];
    mVisibleChildren.erase(mVisibleChildren.begin() + static_cast<std::ptrdiff_t>(index));
    child->DetachFromParent();
    return std::make_shared<KeltoItemChanger>(KeltoItemChanger::ReAddChild, shared_from_this(), child,
                                              static_cast<int32_t>(index));
}

void KeltoItem::RemoveChild(const std::shared_ptr<KeltoItem>& child, bool suppress) {
    const int32_t index = IndexOfChild(child);
    if (index < 0) {
        return;
    }
    auto record = removeVisibleChildAt(static_cast<size_t>(index));
    if (suppress) {
        // Not a change, but the sorted list must not keep the removed child.
        clearCaches();
        return;
    }
    const KeltoChangeRecords records{std::move(record)};
    registerChange(&records);
}

void KeltoItem::removeVisibleChildren(const std::function<bool(const KeltoItem&)>& matches) {
    KeltoChangeRecords records;
    // From the end, so that every recorded index is the child's index before the removals.
    for (size_t index = mVisibleChildren.size(); index-- > 0;) {
        if (matches(*mVisibleChildren[index])) {
            records.push_back(removeVisibleChildAt(index));
        }
    }
    registerChange(&records);
}

void KeltoItem::RemoveChildrenByTag(uint32_t tag) {
    removeVisibleChildren([tag](const KeltoItem& child) { return child.mTag == tag; });
}

void KeltoItem::RemoveAllChildren() {
    removeVisibleChildren([](const KeltoItem&) { return true; });
}

void KeltoItem::SetData(std::shared_ptr<KeltoDataRef> data) {
    const KeltoChangeRecords records{
        std::make_shared<KeltoItemChanger>(KeltoItemChanger::RestoreData, shared_from_this(), mDataRef, 0)};
    mDataRef = std::move(data);
    registerChange(&records);
}

void KeltoItem::rewriteHeaderField(size_t offset, uint32_t value) {
    if (!mDataRef) {
        throw NilObjectException("KeltoItem: the block has no header");
    }
    if (mDataRef->len() < offset + 4) {
        throw OutOfBoundsException("KeltoItem: the block header is too short for the field at " +
                                   KeltoHelper::MyStr(static_cast<int64_t>(offset)));
    }
    // The copy owns a new block from offset 0, big-endian like every data block.
    auto header = std::make_shared<KeltoDataRef>(*mDataRef);
    header->ptr()->SetUInt32Value(header->ofs() + offset, value);
    mDataRef = std::move(header);
}

void KeltoItem::SetID(int32_t id) {
    Exceptions::Assert(mType == TypeBlok, "SetID can only be applied to blocks");
    if (mType != TypeBlok) {
        return;
    }
    const KeltoChangeRecords records{
        std::make_shared<KeltoItemChanger>(KeltoItemChanger::RestoreID, shared_from_this(), std::monostate{}, mID)};
    rewriteHeaderField(KeltoBlockHeader::IDOffset, static_cast<uint32_t>(id));
    mID = id;
    registerChange(&records);
}

void KeltoItem::PerformModification(const std::shared_ptr<KeltoItemChanger>& record) {
    if (!record) {
        throw NilObjectException("KeltoItem.PerformModification: no record given");
    }
    switch (record->mAction) {
        case KeltoItemChanger::ReAddChild:
            AddChild(record->ChildParameter(), record->mPar2, false, true);
            break;
        case KeltoItemChanger::RemoveAddedChild:
            RemoveChild(record->ChildParameter(), false);
            break;
        case KeltoItemChanger::RestoreData:
            SetData(record->DataParameter());
            break;
        case KeltoItemChanger::RestoreID:
            SetID(record->mPar2);
            break;
        default:
            Exceptions::Assert(false, "invalid Action: " + KeltoHelper::MyStr(record->mAction));
            break;
    }
}
