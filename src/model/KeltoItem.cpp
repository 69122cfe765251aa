/*
 * Makes the items of a tree, links them as parents and children and answers for their values,
 * order and changes. An item owns no memory: its bytes, extras and child arrays live in a storage
 * shared with its relatives, while its home gives the tree it belongs to, the base of its block
 * numbers and a default serial number. Adding a child joins the two storages, then moves the child
 * to its parent's home. A change is recorded by registerChange, which drops caches, renumbers the
 * item and its ancestors and reports to the tree.
 */
#include "model/KeltoItem.h"

#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "events/KeltoBlockHeader.h"
#include "foundation/Basics.h"
#include "foundation/Exceptions.h"
#include "foundation/ZopArraySorter.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemMaking.h"
#include "model/KeltoItemStorage.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"

// A storage frees its pages without visiting the items in them.
static_assert(std::is_trivially_destructible_v<KeltoItem> && std::is_trivially_destructible_v<KeltoItemBranch>);
// Items with and without a branch follow one another in a page: both keep the items' alignment.
static_assert(sizeof(KeltoItem) % alignof(KeltoItem) == 0 && sizeof(KeltoItemBranch) % alignof(KeltoItem) == 0);
static_assert(alignof(KeltoItemBranch) <= alignof(KeltoItem));
// Most of a loaded tree's memory is value items: keep them this small.
static_assert(sizeof(KeltoItem) <= 40);

int32_t KeltoItem::gInstanceID = 0;
// The counter behind serial numbers, shared by all trees. registerChange and CreatePlaceholder
// raise it before they use it.
int32_t KeltoItem::gSeed = 0;

// --- construction ---

std::shared_ptr<KeltoItem> KeltoItem::Create(const std::shared_ptr<KeltoItem>& parent, int32_t type, uint32_t tag,
                                             bool hidden, bool asChange, const std::shared_ptr<KeltoDataRef>& data,
                                             int32_t id, int32_t index) {
    if (type == TypeBlok && !data) {
        throw NilObjectException("KeltoItem: a block needs its header as data");
    }
    // Holds a parentless item's new storage until the handle below shares its ownership. With a
    // parent, the item is made in the parent's storage instead, so both already live together when
    // attach joins them.
    std::shared_ptr<KeltoItemStorage> ownStorage;
    KeltoItemHome* home = nullptr;
    if (parent) {
        home = parent->storage().DetachedHome();
    } else {
        ownStorage = KeltoItemStorage::Create();
        home = ownStorage->DetachedHome();
    }
    KeltoItem& item = make(home, type, tag, id, asChange, true);
    item.setValue(data.get());
    item.markEncryptedByValue();
    // The handle is taken first: it keeps the new item's storage alive whatever the attach does.
    auto handle = item.Handle();
    if (parent) {
        parent->AddChild(handle, index, hidden, asChange);
        // Counts the visible children after the add, whatever index was asked for: an item
        // inserted at 0 before two others gets 2. A hidden item is not counted itself, so under a
        // parent without visible children it gets -1.
        item.mOrigIndex = static_cast<int32_t>(parent->visible().size()) - 1;
        if (item.IsEncryptedBlock()) {
            parent->setFlag(Encrypted, true);
        }
    }
    return handle;
}

std::shared_ptr<KeltoItem> KeltoItem::CreatePlaceholder() {
    // The counter first: the new storage's home and its one item then share the serial number.
    Basics::Inc(gSeed, 1);
    const auto storage = KeltoItemStorage::Create();
    return make(storage->DetachedHome(), 0, 0, 0, false, true).Handle();
}

std::shared_ptr<KeltoItem> KeltoItem::Handle() const {
    // The handle points at this item but shares ownership of the whole storage, so one handle
    // keeps every item in that storage alive. The cast lets const walks hand out handles.
    return std::shared_ptr<KeltoItem>(storage().shared_from_this(), const_cast<KeltoItem*>(this));
}

// Marks the item as having extras, which findExtras relies on to skip the lookup for items without
// them. Reading code should use findExtras, as a call here gives the item extras it may not need.
KeltoItemExtras& KeltoItem::extras() {
    setFlag(HasExtras, true);
    return storage().ExtrasOf(*this);
}

KeltoItemExtras* KeltoItem::findExtras() const { return hasFlag(HasExtras) ? storage().FindExtras(*this) : nullptr; }

int32_t KeltoItem::typeAside() const noexcept {
    const KeltoItemExtras* extras = findExtras();
    return extras ? extras->type : 0;
}

KeltoItemBranch& KeltoItem::branchAside() {
    KeltoItemBranch& aside = extras().aside;
    setFlag(BranchAside, true);
    return aside;
}

const KeltoItemBranch* KeltoItem::asideBranch() const noexcept {
    const KeltoItemExtras* extras = findExtras();
    return extras ? &extras->aside : nullptr;
}

// --- values ---

const std::shared_ptr<MemoryBlock>& KeltoItem::block() const noexcept {
    // mBlock counts from the home's base, not from the start of the storage, so it means nothing
    // without the item's current home.
    return storage().KeptAt(home().blockBase + mBlock);
}

// Changes the home while keeping the item's value and serial number. The block number is rebased:
// 3 on a base of 10 becomes 9 on a base of 4, both naming place 13. The serial is read first,
// because an item without one of its own answers with its home's, which is about to change.
void KeltoItem::moveHome(KeltoItemHome* into) {
    const int32_t serial = SerialNumber();
    mBlock = mBlock + home().blockBase - into->blockBase;
    mHome = into->number;
    setSerial(serial);
}

int32_t KeltoItem::SerialNumber() const {
    const KeltoItemExtras* aside = hasFlag(SerialAside) ? findExtras() : nullptr;
    return aside ? aside->serial : home().serial;
}

void KeltoItem::setSerial(int32_t serial) {
    // A serial equal to the home's needs no extras. Once an item has its own, that one must be
    // updated even when both are equal, since SerialNumber reads it first.
    if (hasFlag(SerialAside) || serial != home().serial) {
        extras().serial = serial;
        setFlag(SerialAside, true);
    }
}

std::string_view KeltoItem::bytes() const {
    // An empty value may have no block behind it, so the block is not looked up.
    if (mLength == 0) {
        return {};
    }
    const MemoryBlock& kept = *block();
    if (!MemoryBlock::RangeInside(kept.Size(), mOffset, mLength)) {
        valueOutside();
    }
    return {kept.Bytes().data() + mOffset, mLength};
}

// Remembers the block last looked up, so that items of the same block can be read without another
// lookup. Home and block number are kept together, as the number alone is relative to the home.
void KeltoItem::BytesReader::lookUp(const KeltoItem& item) {
    const std::string_view kept = item.block()->Bytes();
    mHome = item.mHome;
    mBlock = item.mBlock;
    mData = kept.data();
    mSize = kept.size();
}

void KeltoItem::valueOutside() { throw OutOfBoundsException("KeltoItem: the value lies outside its block"); }

void KeltoItem::setValue(const KeltoDataRef* data) {
    // No data clears the flag, unlike empty data, which is still a value: DataRef answers nothing
    // for the first and an empty reference for the second.
    if (!data) {
        setFlag(HasData, false);
        mOffset = 0;
        mLength = 0;
        return;
    }
    if (data->len() == 0) {
        // Place 0 is only a filler here, since a value of length 0 is never read from its block.
        setView(*data, 0);
    } else if (!viewFits(*data)) {
        // A range that the item's fields cannot hold as a view is copied. Otherwise the item
        // refers to the original block, which the storage keeps for it.
        setOwnedValue(data->Bytes());
    } else {
        setView(*data, storage().Keep(data->ptr()));
    }
}

void KeltoItem::setOwnedValue(std::string_view value) {
    // The item becomes an empty value before anything can throw, so a failure below leaves no old
    // range paired with a new block.
    setFlag(HasData, true);
    mOffset = 0;
    mLength = 0;
    if (value.empty()) {
        return;
    }
    if (value.size() > std::numeric_limits<uint32_t>::max()) {
        throw OutOfBoundsException("KeltoItem: a value of 4 GiB or more cannot be held");
    }
    const auto owned = storage().Own(value);
    // Own answers a place in the storage, and the item stores it relative to its home, as block()
    // adds the base again.
    mBlock = owned.place - home().blockBase;
    mOffset = static_cast<uint32_t>(owned.offset);
    mLength = static_cast<uint32_t>(value.size());
}

// Works the flag out afresh from type and value, clearing it where neither calls for it, so it
// must run after the value is set. In a block header any non-zero number in the field counts as
// encrypted.
void KeltoItem::markEncryptedByValue() {
    bool encrypted = false;
    if (Type() == TypeNcry) {
        encrypted = true;
    } else if (Type() == TypeBlok) {
        if (!hasFlag(HasData)) {
            throw NilObjectException("KeltoItem: a block needs its header as data");
        }
        // A header too short for the field has no encryption flag; the tree builder refuses such
        // headers, so this is only for items made elsewhere.
        const std::string_view header = bytes();
        encrypted = header.size() >= KeltoBlockHeader::EncryptedOffset + 4 &&
                    BigEndian::ReadUInt32(header, KeltoBlockHeader::EncryptedOffset) != 0;
    }
    setFlag(Encrypted, encrypted);
}

std::optional<KeltoDataRef> KeltoItem::DataRef() const {
    if (!hasFlag(HasData)) {
        return std::nullopt;
    }
    if (mLength == 0) {
        return KeltoDataRef();
    }
    return KeltoDataRef(block(), mOffset, mLength);
}

bool KeltoItem::ViewData(KeltoDataRef& view) const {
    if (!hasFlag(HasData)) {
        return false;
    }
    if (mLength == 0) {
        view = KeltoDataRef();
        return true;
    }
    const std::shared_ptr<MemoryBlock>& kept = block();
    // When the caller's view is already on this block only its range moves, which spares the
    // reference counting of a new view. A walk gains from passing the same view for each item.
    if (view.ptr() == kept) {
        view.SetRange(mOffset, mLength);
    } else {
        view = KeltoDataRef(kept, mOffset, mLength);
    }
    return true;
}

// --- links ---

bool KeltoItem::linksValid() const noexcept { return !home().Gone(); }

KeltoItemsTree* KeltoItem::treeOf() const noexcept { return home().tree; }

std::shared_ptr<KeltoItem> KeltoItem::Parent() const {
    const KeltoItem* parent = parentItem();
    return parent ? parent->Handle() : nullptr;
}

std::shared_ptr<KeltoItemsTree> KeltoItem::ItemsTree() const {
    KeltoItemsTree* tree = treeOf();
    return tree ? tree->shared_from_this() : nullptr;
}

// This item must already be linked to a tree, and the child must have neither tree nor parent. To
// move an item, it has to be taken out of its old place first.
void KeltoItem::AddChild(const std::shared_ptr<KeltoItem>& child, int32_t index, bool hidden, bool asChange) {
    if (!child) {
        throw NilObjectException("KeltoItem.AddChild: no child given");
    }
    Exceptions::Assert(hasTreeLink(), "Add: me.mItemsTree not set");
    Exceptions::Assert(!child->hasTreeLink(), "Add: item.mItemsTree must be nil");
    Exceptions::Assert(child->parentItem() == nullptr, "double parent");
    // Only reachable after an ignored assertion above; going on would make the tree a cycle.
    if (child.get() == this || isBelow(*child)) {
        Exceptions::Assert(false, "Add: item must not hold its new parent");
        return;
    }
    attach(*child, index, hidden, asChange);
    if (asChange) {
        // The record names the step that undoes the add, and its handles keep both items alive for
        // as long as it is kept. It is reported after the attach, when the tree is already in its
        // new state.
        const KeltoChangeRecords records{
            std::make_shared<KeltoItemChanger>(KeltoItemChanger::RemoveAddedChild, Handle(), child, 0)};
        registerChange(&records);
    }
}

void KeltoItem::attach(KeltoItem& child, int32_t index, bool hidden, bool asChange) {
    // The storages are joined first, because the list is about to hold a plain pointer to the
    // child, which is valid only while both share one storage.
    KeltoItemStorage& joined = KeltoItemStorage::Join(storage(), child.storage());
    if (hidden) {
        joined.Append(extras().hidden, &child);
    } else {
        KeltoChildList& list = branch().visible;
        // A negative index or one at or past the end appends: in a list of three, -1, 3 and 7 all
        // append, while 0 inserts at the front. Hidden children ignore the index.
        if (index < 0 || static_cast<size_t>(index) >= list.size()) {
            joined.Append(list, &child);
        } else {
            joined.Insert(list, static_cast<size_t>(index), &child);
        }
    }
    child.reAttachParents(*this, asChange);
    clearCaches();
}

// Links the item to its parent and takes over the parent's home. The recursive form restores a
// subtree that Release took apart: its lists are still filled, but its items have lost their
// parents. A child that still has a parent is skipped together with all below it.
void KeltoItem::reAttachParents(KeltoItem& parent, bool recursive) {
    mParent = &parent;
    moveHome(&parent.home());
    if (!recursive) {
        return;
    }
    for (const KeltoChildList* list : childLists()) {
        for (KeltoItem* child : *list) {
            if (!child->parentItem()) {
                child->reAttachParents(*this, true);
            }
        }
    }
}

// Tells whether this item lies anywhere under the given one, through visible or hidden children.
// It walks downwards with its own stack, as a detached subtree may have lost the parent links that
// a walk upwards would need.
bool KeltoItem::isBelow(const KeltoItem& item) const {
    std::vector<const KeltoItem*> pending{&item};
    while (!pending.empty()) {
        const KeltoItem* next = pending.back();
        pending.pop_back();
        for (const KeltoChildList* list : next->childLists()) {
            for (const KeltoItem* child : *list) {
                if (child == this) {
                    return true;
                }
                pending.push_back(child);
            }
        }
    }
    return false;
}

void KeltoItem::SetItemsTree(const std::shared_ptr<KeltoItemsTree>& tree) {
    if (!tree) {
        throw NilObjectException("KeltoItem.SetItemsTree: no tree given");
    }
    // A tree home that is gone was a link to a tree that is gone.
    const bool linked = home().treeHome;
    Exceptions::Assert(!linked || home().tree == tree.get(), "must not change itemsTree");
    // Moves this item alone; its children keep their homes.
    moveHome(tree->homeFor(*this));
}

// Cuts the item and everything below it loose from parent and tree, children first. The child
// lists stay filled, so the subtree keeps its shape and can be attached again. The former parent's
// list is not touched here, so the caller has to take the item out of it.
void KeltoItem::Release() {
    for (const KeltoChildList* list : childLists()) {
        for (KeltoItem* child : *list) {
            child->Release();
        }
    }
    mParent = nullptr;
    // The detached home belongs to the same storage, so values and extras stay reachable, and
    // moveHome carries the serial number over.
    moveHome(storage().DetachedHome());
    clearCaches();
}

// --- child lists ---

std::array<const KeltoChildList*, 2> KeltoItem::childLists() const { return {&hiddenChildren(), &visible()}; }

const KeltoChildList& KeltoItem::hiddenChildren() const {
    const KeltoItemExtras* extras = findExtras();
    return extras ? extras->hidden : kNoChildren;
}

size_t KeltoItem::HiddenChildCount() const { return hiddenChildren().size(); }

// True when the visible children are groups that pass the same test or values without visible
// children of their own. A block, a root or a value with children makes it false at once. An empty
// item passes, and hidden children are not looked at.
bool KeltoItem::HoldsGroupsAndPlainValues() const noexcept {
    // The codes are compared as stored: a walk over every item of a block.
    constexpr auto codeOf = [](int32_t type) {
        return static_cast<uint8_t>(std::find(std::begin(kCodedTypes), std::end(kCodedTypes), type) -
                                    std::begin(kCodedTypes));
    };
    // The types are turned into their stored codes at compile time, each code being the type's
    // position in kCodedTypes.
    constexpr uint8_t group = codeOf(TypeGrup);
    constexpr uint8_t block = codeOf(TypeBlok);
    constexpr uint8_t root = codeOf(TypeZeRE);
    // Most members are values without a branch: one test of their type and flags each.
    constexpr uint8_t branched = BranchInline | BranchAside;
    for (const KeltoItem* member : visible()) {
        const uint8_t code = member->mTypeCode;
        if (code == group) {
            if (!member->HoldsGroupsAndPlainValues()) {
                return false;
            }
        } else if (code == block || code == root || ((member->mFlags & branched) != 0 && !member->visible().empty())) {
            return false;
        }
    }
    return true;
}

const KeltoChildList& KeltoItem::sortedChildren() const {
    // With fewer than two children the visible list is its own sorted copy, so no extras are made
    // for it.
    if (visible().size() < 2) {
        return visible();
    }
    // The cache is filled on first demand, even through a const item, and kept until
    // clearSortedCache drops it.
    KeltoItemExtras& cache = const_cast<KeltoItem*>(this)->extras();
    if (!cache.sortedBuilt) {
        Exceptions::Assert(!KeltoHelper::IsOneOf(mTag, OrderSensitiveTags), "Attempt to sort " + RBTag::ToStr(mTag));
        // Each key is worked out once; the sort is the sorter's own, on the keys' order.
        struct Keyed {
            SortKey key;
            KeltoItem* item;
            SortKey SortValue() const { return key; }
        };
        std::vector<Keyed> keyed;
        keyed.reserve(visible().size());
        for (KeltoItem* child : visible()) {
            keyed.push_back({child->SortValue(), child});
        }
        // Pointers are taken only once keyed is complete, as growing it would move its entries.
        // The sorter then moves pointers instead of keys that may hold long texts.
        std::vector<const Keyed*> order;
        order.reserve(keyed.size());
        for (const Keyed& entry : keyed) {
            order.push_back(&entry);
        }
        ZopArraySorter::SortValueArray(order, true);
        std::vector<KeltoItem*> items;
        items.reserve(order.size());
        for (const Keyed* entry : order) {
            items.push_back(entry->item);
        }
        storage().Assign(cache.sorted, items);
        // Set last, so that an exception while keys are read or sorted leaves the cache marked as
        // not built.
        cache.sortedBuilt = true;
    }
    return cache.sorted;
}

// A snapshot in visible order. Unlike the list itself, it stays valid when children are added or
// removed during a walk.
KeltoItemList KeltoItem::ClonedChildren() const {
    KeltoItemList children;
    children.reserve(visible().size());
    for (const KeltoItem* child : visible()) {
        children.push_back(child->Handle());
    }
    return children;
}

namespace {

template <class List>
int32_t indexByTag(uint32_t tag, const List& list) {
    // The first match wins when several children carry the same tag.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->Tag() == tag) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The two overloads let one search serve lists of plain pointers and lists of handles.
std::shared_ptr<KeltoItem> handleOf(KeltoItem* item) { return item->Handle(); }
std::shared_ptr<KeltoItem> handleOf(const std::shared_ptr<KeltoItem>& item) { return item; }

template <class List>
std::shared_ptr<KeltoItem> childByTag(uint32_t tag, const List& list, bool create) {
    const int32_t index = indexByTag(tag, list);
    if (index >= 0) {
        return handleOf(list[static_cast<size_t>(index)]);
    }
    // The placeholder stands alone: it is not added to the list and its tag is 0, not the one
    // asked for. Whatever is written to it does not reach the item searched.
    return create ? KeltoItem::CreatePlaceholder() : nullptr;
}

}  // namespace

std::shared_ptr<KeltoItem> KeltoItem::ChildByTag(uint32_t tag, bool create) const {
    return ChildByTag(tag, visible(), create);
}

std::shared_ptr<KeltoItem> KeltoItem::ChildByTag(uint32_t tag, const KeltoChildList& list, bool create) {
    return childByTag(tag, list, create);
}

std::shared_ptr<KeltoItem> KeltoItem::ChildByTag(uint32_t tag, const KeltoItemList& list, bool create) {
    return childByTag(tag, list, create);
}

int32_t KeltoItem::ChildIndexByTag(uint32_t tag, const KeltoChildList& list) { return indexByTag(tag, list); }

int32_t KeltoItem::ChildIndexByTag(uint32_t tag, const KeltoItemList& list) { return indexByTag(tag, list); }

KeltoItemList KeltoItem::ChildrenOfTags(std::span<const uint32_t> tags) const {
    KeltoItemList found;
    for (KeltoItem* child : visible()) {
        if (KeltoHelper::IsOneOf(child->mTag, tags)) {
            found.push_back(child->Handle());
        }
    }
    return found;
}

std::shared_ptr<KeltoItem> KeltoItem::ChildByIndex(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= visible().size()) {
        return nullptr;
    }
    return visible()[static_cast<size_t>(index)]->Handle();
}

int32_t KeltoItem::IndexOfChild(const std::shared_ptr<KeltoItem>& child) const { return IndexOfChild(child.get()); }

// Looks for the very same item, not an equal one. A hidden child or a null pointer gives -1.
int32_t KeltoItem::IndexOfChild(const KeltoItem* child) const {
    const auto found = std::find(visible().begin(), visible().end(), child);
    return found == visible().end() ? -1 : static_cast<int32_t>(found - visible().begin());
}

// --- changes ---

void KeltoItem::registerChange(const KeltoChangeRecords* records) {
    clearCaches();
    // One new number goes to the item and to all its ancestors: if the counter stood at 41, each
    // of them now answers 42. Comparing an ancestor's serial with an earlier one thus shows that
    // something below it changed.
    Basics::Inc(gSeed, 1);
    setSerial(gSeed);
    for (KeltoItem* ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        ancestor->setSerial(gSeed);
    }
    // Without records only caches and serials are renewed. An item outside a tree has no one to
    // report to.
    if (records) {
        if (const auto tree = ItemsTree()) {
            tree->ReportChange(records);
        }
    }
}

// Empties the sorted copy so that the next sortedChildren builds it again. An item that was never
// sorted is left as it is and gains no extras.
void KeltoItem::clearSortedCache() const {
    KeltoItemExtras* cache = findExtras();
    if (cache && cache->sortedBuilt) {
        storage().Clear(cache->sorted);
        cache->sortedBuilt = false;
    }
}

// --- order values and the user's number ---

SortKey KeltoItem::SortValue() const {
    switch (mOrderKind) {
        case OrderKind::None:
            return {};
        case OrderKind::OwnIndex:
            return static_cast<double>(mOrigIndex);
        case OrderKind::ByRule:
            return orderByRule();
        case OrderKind::Given:
            // A given key is kept in the extras, which are read after the switch.
            break;
    }
    const KeltoItemExtras* given = findExtras();
    return given ? given->order : SortKey();
}

void KeltoItem::SetOrderValue(SortKey value) {
    extras().order = std::move(value);
    mOrderKind = OrderKind::Given;
}

// Builds a text key from the tag and a name, or else the item's position. A block uses its stored
// name, then its name child, and falls back to the position when both are empty. A sortable group
// takes the first child found among three name tags, even when its text is empty.
SortKey KeltoItem::orderByRule() const {
    const std::string tag = RBTag::ToStr(mTag);
    const auto textOf = [](const KeltoItem& child) {
        // In the tree's encoding, as the builder read it; without a tree the bytes are read
        // without an encoding (KeltoDataRef::AsText).
        const KeltoItemsTree* tree = child.treeOf();
        return child.displayText(tree ? tree->NodeEncoding(child) : nullptr);
    };
    if (Type() == TypeBlok) {
        const KeltoItemExtras* left = findExtras();
        if (left && !left->blockName.empty()) {
            return tag + left->blockName;
        }
        const int32_t index = ChildIndexByTag(RBTag::Name, visible());
        if (index >= 0) {
            std::string name = textOf(*visible()[static_cast<size_t>(index)]);
            if (!name.empty()) {
                return tag + name;
            }
        }
    } else if (KeltoHelper::IsSortableGroup(mTag)) {
        for (const uint32_t nameTag : {RBTag::Name, RBTag::name, RBTag::decl}) {
            const int32_t index = ChildIndexByTag(nameTag, visible());
            if (index >= 0) {
                return tag + textOf(*visible()[static_cast<size_t>(index)]);
            }
        }
    }
    // Padding to four digits makes text order follow number order: position 9 gives "0010" and
    // position 1 gives "0002", where the bare "10" would sort before "2".
    const std::string number = "000" + KeltoHelper::MyStr(int64_t{mOrigIndex} + 1);
    return tag + number.substr(number.size() - 4);
}

// Reading the number gives an item no extras; one without them answers 0.
int32_t KeltoItem::UserRefNum() const {
    const KeltoItemExtras* extras = findExtras();
    return extras ? extras->userRefNum : 0;
}

void KeltoItem::SetUserRefNum(int32_t value) { extras().userRefNum = value; }

std::string KeltoItem::DebugDataStr() const {
    if (!hasFlag(HasData)) {
        return "";
    }
    // A block's password (see MakeEncryptedBlock) is never shown.
    if (mTag == RBTag::pasw) {
        return "****";
    }
    // Text for debugging must not raise an error of its own, so a value that cannot be shown
    // becomes a question mark.
    try {
        return PrintableValue(nullptr, false);
    } catch (const RuntimeException&) {
        return "?";
    }
}
