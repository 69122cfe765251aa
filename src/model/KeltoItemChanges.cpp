// The recorded changes of KeltoItem: removals, data and ID changes, and the replay of records.

#include <utility>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperText.h"
#include "events/KeltoBlockHeader.h"
#include "foundation/Exceptions.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemStorage.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

std::shared_ptr<KeltoItemChanger> KeltoItem::removeVisibleChildAt(size_t index) {
    KeltoChildList& list = branch().visible;
    KeltoItem& child = *list[index];
    storage().Erase(list, index);
    child.DetachFromParent();
    return std::make_shared<KeltoItemChanger>(KeltoItemChanger::ReAddChild, Handle(), child.Handle(),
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
    for (size_t index = visible().size(); index-- > 0;) {
        if (matches(*visible()[index])) {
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

void KeltoItem::SetData(const std::shared_ptr<KeltoDataRef>& data) {
    const auto previous = DataRef();
    const KeltoChangeRecords records{std::make_shared<KeltoItemChanger>(
        KeltoItemChanger::RestoreData, Handle(),
        previous ? std::make_shared<KeltoDataRef>(previous->SharedView()) : nullptr, 0)};
    setValue(data.get());
    registerChange(&records);
}

void KeltoItem::rewriteHeaderField(size_t offset, uint32_t value) {
    if (!hasFlag(HasData)) {
        throw NilObjectException("KeltoItem: the block has no header");
    }
    if (mLength < offset + 4) {
        throw OutOfBoundsException("KeltoItem: the block header is too short for the field at " +
                                   KeltoHelper::MyStr(static_cast<int64_t>(offset)));
    }
    std::string header(bytes());
    BigEndian::WriteUInt32(header, offset, value);
    setOwnedValue(header);
}

void KeltoItem::SetID(int32_t id) {
    Exceptions::Assert(Type() == TypeBlok, "SetID can only be applied to blocks");
    if (Type() != TypeBlok) {
        return;
    }
    const KeltoChangeRecords records{
        std::make_shared<KeltoItemChanger>(KeltoItemChanger::RestoreID, Handle(), std::monostate{}, ID())};
    rewriteHeaderField(KeltoBlockHeader::IDOffset, static_cast<uint32_t>(id));
    branch().id = id;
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
