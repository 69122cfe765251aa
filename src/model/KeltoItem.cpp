#include "model/KeltoItem.h"

#include <algorithm>
#include <utility>

#include "foundation/Basics.h"
#include "foundation/Exceptions.h"
#include "foundation/ZopArraySorter.h"
#include "model/KeltoBlockHeader.h"
#include "model/KeltoDataRef.h"
#include "model/KeltoHelperTags.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemsTree.h"

int32_t KeltoItem::gInstanceID = 0;
int32_t KeltoItem::gSeed = 0;

namespace {

bool isEncryptedValue(int32_t type, const std::shared_ptr<KeltoDataRef>& data) {
    if (type == KeltoItem::TypeNcry) {
        return true;
    }
    if (type != KeltoItem::TypeBlok) {
        return false;
    }
    if (!data) {
        throw NilObjectException("KeltoItem: a block needs its header as data");
    }
    // A header too short for the field has no encryption flag; the tree builder refuses such
    // headers, so this is only for items made elsewhere.
    return data->len() >= KeltoBlockHeader::EncryptedOffset + 4 && data->UInt32Value(KeltoBlockHeader::EncryptedOffset) != 0;
}

}  // namespace

KeltoItem::KeltoItem(Private, int32_t type, uint32_t tag, std::shared_ptr<KeltoDataRef> data, int32_t id,
                     bool asChange)
    : mTag(tag), mDataRef(std::move(data)), mType(type), mID(id), mIsTextual(RBTag::IsTextual(tag)) {
    mEncrypted = isEncryptedValue(mType, mDataRef);
    Basics::Inc(gInstanceID, 1);
    mInstanceID = gInstanceID;
    if (asChange) {
        Basics::Inc(gSeed, 1);
    }
    mSerial = gSeed;
}

KeltoItem::KeltoItem(Private) {
    Basics::Inc(gInstanceID, 1);
    mInstanceID = gInstanceID;
    Basics::Inc(gSeed, 1);
    mSerial = gSeed;
}

KeltoItem::~KeltoItem() = default;

std::shared_ptr<KeltoItem> KeltoItem::Create(const std::shared_ptr<KeltoItem>& parent, int32_t type, uint32_t tag,
                                             bool hidden, bool asChange, std::shared_ptr<KeltoDataRef> data,
                                             int32_t id, int32_t index) {
    auto item = std::make_shared<KeltoItem>(Private{}, type, tag, std::move(data), id, asChange);
    if (parent) {
        parent->AddChild(item, index, hidden, asChange);
        item->mOrigIndex = static_cast<int32_t>(parent->mVisibleChildren.size()) - 1;
        if (item->mEncrypted) {
            parent->mEncrypted = true;
        }
    }
    return item;
}

std::shared_ptr<KeltoItem> KeltoItem::CreatePlaceholder() { return std::make_shared<KeltoItem>(Private{}); }

void KeltoItem::AddChild(const std::shared_ptr<KeltoItem>& child, int32_t index, bool hidden, bool asChange) {
    if (!child) {
        throw NilObjectException("KeltoItem.AddChild: no child given");
    }
    Exceptions::Assert(mItemsTree != nullptr, "Add: me.mItemsTree not set");
    Exceptions::Assert(child->mItemsTree == nullptr, "Add: item.mItemsTree must be nil");
    Exceptions::Assert(child->mParent == nullptr, "double parent");
    // Only reachable after an ignored assertion above; going on would make the tree a cycle.
    if (child.get() == this || isBelow(*child)) {
        Exceptions::Assert(false, "Add: item must not hold its new parent");
        return;
    }

    if (hidden) {
        mHiddenChildren.push_back(child);
    } else if (index < 0 || static_cast<size_t>(index) >= mVisibleChildren.size()) {
        mVisibleChildren.push_back(child);
    } else {
        mVisibleChildren.insert(mVisibleChildren.begin() + index, child);
    }
    child->reAttachParents(*this, asChange);
    clearCaches();
    if (asChange) {
        const KeltoChangeRecords records{
            std::make_shared<KeltoItemChanger>(KeltoItemChanger::RemoveAddedChild, shared_from_this(), child, 0)};
        registerChange(&records);
    }
}

void KeltoItem::reAttachParents(KeltoItem& parent, bool recursive) {
    if (!parent.mSelfRef) {
        parent.mSelfRef = std::make_shared<const MyWeakRef<KeltoItem>>(parent.shared_from_this());
    }
    mParent = parent.mSelfRef;
    mItemsTree = parent.mItemsTree;
    if (!recursive) {
        return;
    }
    for (const KeltoItemList* list : {&mHiddenChildren, &mVisibleChildren}) {
        for (const auto& child : *list) {
            if (!child->mParent) {
                child->reAttachParents(*this, true);
            }
        }
    }
}

bool KeltoItem::isBelow(const KeltoItem& item) const {
    std::vector<const KeltoItem*> pending{&item};
    while (!pending.empty()) {
        const KeltoItem* next = pending.back();
        pending.pop_back();
        for (const KeltoItemList* list : {&next->mHiddenChildren, &next->mVisibleChildren}) {
            for (const auto& child : *list) {
                if (child.get() == this) {
                    return true;
                }
                pending.push_back(child.get());
            }
        }
    }
    return false;
}

void KeltoItem::SetItemsTree(const std::shared_ptr<KeltoItemsTree>& tree) {
    if (!tree) {
        throw NilObjectException("KeltoItem.SetItemsTree: no tree given");
    }
    Exceptions::Assert(!mItemsTree || mItemsTree->Value() == tree, "must not change itemsTree");
    mItemsTree = std::make_shared<const MyWeakRef<KeltoItemsTree>>(tree);
}

void KeltoItem::Release() {
    for (const KeltoItemList* list : {&mHiddenChildren, &mVisibleChildren}) {
        for (const auto& child : *list) {
            child->Release();
        }
    }
    mParent = nullptr;
    mItemsTree = nullptr;
    clearCaches();
}

std::shared_ptr<KeltoItem> KeltoItem::Parent() const { return mParent ? mParent->Value() : nullptr; }

std::shared_ptr<KeltoItemsTree> KeltoItem::ItemsTree() const { return mItemsTree ? mItemsTree->Value() : nullptr; }

const KeltoItemList& KeltoItem::Children(bool sorted) const {
    if (!sorted || mVisibleChildren.size() < 2) {
        return mVisibleChildren;
    }
    if (mSortedChildren.empty()) {
        Exceptions::Assert(!KeltoHelper::IsOneOf(mTag, OrderSensitiveTags), "Attempt to sort " + RBTag::ToStr(mTag));
        // Sorted aside, so that a failing sort key leaves no half-sorted cache behind.
        KeltoItemList sortedChildren = mVisibleChildren;
        ZopArraySorter::SortValueArray(sortedChildren, true);
        mSortedChildren = std::move(sortedChildren);
    }
    return mSortedChildren;
}

KeltoItemList KeltoItem::ClonedChildren() const { return mVisibleChildren; }

std::shared_ptr<KeltoItem> KeltoItem::ChildByTag(uint32_t tag, bool create) const {
    return ChildByTag(tag, mVisibleChildren, create);
}

std::shared_ptr<KeltoItem> KeltoItem::ChildByTag(uint32_t tag, const KeltoItemList& list, bool create) {
    const int32_t index = ChildIndexByTag(tag, list);
    if (index >= 0) {
        return list[static_cast<size_t>(index)];
    }
    return create ? CreatePlaceholder() : nullptr;
}

int32_t KeltoItem::ChildIndexByTag(uint32_t tag, const KeltoItemList& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->mTag == tag) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

KeltoItemList KeltoItem::ChildrenOfTags(std::span<const uint32_t> tags) const {
    KeltoItemList found;
    for (const auto& child : mVisibleChildren) {
        if (KeltoHelper::IsOneOf(child->mTag, tags)) {
            found.push_back(child);
        }
    }
    return found;
}

std::shared_ptr<KeltoItem> KeltoItem::ChildByIndex(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= mVisibleChildren.size()) {
        return nullptr;
    }
    return mVisibleChildren[static_cast<size_t>(index)];
}

int32_t KeltoItem::IndexOfChild(const std::shared_ptr<KeltoItem>& child) const {
    const auto found = std::find(mVisibleChildren.begin(), mVisibleChildren.end(), child);
    return found == mVisibleChildren.end() ? -1 : static_cast<int32_t>(found - mVisibleChildren.begin());
}

void KeltoItem::registerChange(const KeltoChangeRecords* records) {
    clearCaches();
    Basics::Inc(gSeed, 1);
    mSerial = gSeed;
    for (auto ancestor = Parent(); ancestor; ancestor = ancestor->Parent()) {
        ancestor->mSerial = gSeed;
    }
    if (records) {
        if (const auto tree = ItemsTree()) {
            tree->ReportChange(records);
        }
    }
}

void KeltoItem::clearCaches() const { mSortedChildren.clear(); }

std::string KeltoItem::DebugDataStr() const {
    if (!mDataRef) {
        return "";
    }
    // A block's password (see MakeEncryptedBlock) is never shown.
    if (mTag == RBTag::Code("pasw")) {
        return "****";
    }
    try {
        return PrintableValue(nullptr, false);
    } catch (const RuntimeException&) {
        return "?";
    }
}
