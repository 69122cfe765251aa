#pragma once
// One node of a project's item tree: the root, a block (one project item with its block header),
// a group inside a block, or a typed value. The tree builder makes one per parse event; the
// items tree owns the root; everything downstream walks items by tag and reads their values.
//
// Memory (KeltoItemStorage.h): items live in the pages of a storage and are freed with it, never
// one by one; an item and its parent always share one storage. An item is small: its children are
// an array of pointers, its value a view (block, offset, length) of bytes that the storage keeps
// (the file's buffer for a loaded project: nothing is copied), its links up plain pointers. What
// the interfaces hand out are handles, std::shared_ptr<KeltoItem> that share the ownership of
// the item's storage (Handle), so an item lives while a handle to it or to any item of its
// storage does. The lists (Children) hold plain pointers, valid while their item is.
//
// Links: the parent link and the tree link (through the item's home) are non-owning. When a tree
// ends, its items answer no tree and no parent at once, as if released; items held elsewhere
// stay readable and can be attached again.
//
// Broken invariants (attaching an item twice, attaching below an item without tree, sorting an
// order-sensitive list) go to Exceptions::Assert; an operation on a missing object (no data, no
// tree where one is needed) raises NilObjectException; a value that does not have the length
// its type needs raises its data reference's error. Nothing reads outside an item's bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperTags.h"
#include "core/RBTag.h"
#include "foundation/ZopSortableValue.h"
#include "model/KeltoChildList.h"
#include "platform/MemoryBlock.h"

class KeltoItem;
class KeltoItemChanger;
class KeltoItemsTree;
class MemoryBlock;
class TextEncoding;
struct KeltoItemExtras;
struct KeltoItemHome;
class KeltoItemStorage;

using KeltoItemList = std::vector<std::shared_ptr<KeltoItem>>;
// The change records of one registered change, in the order they were made.
using KeltoChangeRecords = std::vector<std::shared_ptr<KeltoItemChanger>>;

// Sorted by ZopArraySorter through SortValue, the key of ZopSortableValue (a node carries no
// virtual table).
class KeltoItem {
public:
    // Item types: four-character codes, first character most significant.
    static constexpr int32_t TypeZeRE = static_cast<int32_t>(RBTag::ZeRE);  // the root
    static constexpr int32_t TypeBlok = static_cast<int32_t>(RBTag::Blok);  // data: the block header
    static constexpr int32_t TypeGrup = static_cast<int32_t>(RBTag::Grup);  // no data
    static constexpr int32_t TypeStrn = static_cast<int32_t>(RBTag::Strn);  // text bytes
    static constexpr int32_t TypeInt = static_cast<int32_t>(RBTag::Int);   // 4 bytes, big-endian
    static constexpr int32_t TypeRect = static_cast<int32_t>(RBTag::Rect);  // 4 x 4 bytes, big-endian
    static constexpr int32_t TypePadn = static_cast<int32_t>(RBTag::Padn);  // padding
    static constexpr int32_t TypeNcry = static_cast<int32_t>(RBTag::Ncry);  // encrypted payload

    // Tags whose child order is meaningful; sorting their children is a broken invariant.
    static constexpr uint32_t OrderSensitiveTags[] = {RBTag::Ctrl, RBTag::Code("CBhv"), RBTag::Code("MItm"),
                                                      RBTag::Code("OTab"), RBTag::Code("AXCl")};
    // Items of an encrypted block that stay visible: what names and places the block.
    static constexpr uint32_t EncryptedBlockVisibleTags[] = {RBTag::Name, RBTag::Cont, RBTag::bCls,
                                                             RBTag::Code("Supr"), RBTag::Code("Intr"), RBTag::flag,
                                                             RBTag::Code("bNtr"), RBTag::Comp};
    // Whether an item of an encrypted block is hidden: all are but the payload and those above.
    static bool HiddenInEncryptedBlock(int32_t itemType, uint32_t tag) {
        return itemType != TypeNcry && !KeltoHelper::IsOneOf(tag, EncryptedBlockVisibleTags);
    }

    // A new item with the given item type, tag, data (the item keeps a view of its bytes, sharing the
    // block) and ID, made in the parent's storage, or in a new one without a parent. With a parent it
    // is attached by the parent's AddChild(item, index, hidden, asChange); its OwnIndex is then
    // the upper bound of the parent's visible list after the attach, and an encrypted item ('Ncry',
    // or a 'Blok' whose header holds a non-zero value at offset 20) marks its parent encrypted.
    // With asChange the creation advances the shared modification counter.
    // Raises NilObjectException for a 'Blok' without data (before anything is attached); a block
    // header too short to hold the encryption field counts as not encrypted.
    static std::shared_ptr<KeltoItem> Create(const std::shared_ptr<KeltoItem>& parent, int32_t type, uint32_t tag,
                                             bool hidden, bool asChange, const std::shared_ptr<KeltoDataRef>& data,
                                             int32_t id, int32_t index);
    // A detached placeholder: item type 0, tag 0, no data, ID 0, a serial number of its own.
    static std::shared_ptr<KeltoItem> CreatePlaceholder();

    KeltoItem(const KeltoItem&) = delete;
    KeltoItem& operator=(const KeltoItem&) = delete;

    // A handle on this item, sharing the ownership of its storage.
    std::shared_ptr<KeltoItem> Handle() const;

    // --- attaching and detaching ---

    // Attaches a detached child. Hidden children are appended to the hidden list whatever the
    // index; a visible child is inserted at index when 0 <= index <= the upper bound of the
    // visible list, else appended. The child (and, with asChange, its unlinked descendants) takes
    // this item's tree link. With asChange the change is registered: this item and its ancestors
    // get a new serial number and a RemoveAddedChild record goes to the tree's change listener.
    // Asserts "Add: me.mItemsTree not set" when this item has no tree link,
    // "Add: item.mItemsTree must be nil" / "double parent" when the child is attached; after
    // Ignore it attaches all the same, except that a child which holds this item in its own
    // subtree is never attached (that would make the tree a cycle). NilObjectException for nullptr.
    void AddChild(const std::shared_ptr<KeltoItem>& child, int32_t index, bool hidden, bool asChange);

    // Gives the root its tree link. Asserts "must not change itemsTree" when the item is already
    // linked to another tree, or to one that is gone; after Ignore the link is replaced.
    void SetItemsTree(const std::shared_ptr<KeltoItemsTree>& tree);

    // Clears the parent and tree links of this item and its whole subtree (hidden children too)
    // and empties its sorted cache. The child lists stay, so the subtree can be attached again.
    void Release();
    // The same as Release. Callers take the item out of its parent's list first.
    void DetachFromParent() { Release(); }

    // --- recorded changes (KeltoItemChanges.cpp) ---
    // Each registers one change: this item and its ancestors get the next value of the shared
    // counter, and the records go to the tree's change listener when the item has a tree. A
    // listener's exception reaches the caller after the change is made.

    // Removes child from the visible list (identity); with suppress no change is registered.
    // Nothing at all happens when child is not a visible child.
    void RemoveChild(const std::shared_ptr<KeltoItem>& child, bool suppress);
    // Removes every visible child with the tag, from the last to the first: one ReAddChild record
    // each, in descending order of index, registered together, also when none matched.
    void RemoveChildrenByTag(uint32_t tag);
    // The same for every visible child; hidden children stay.
    void RemoveAllChildren();
    // Replaces the data (nullptr: none) by a view of the bytes given, sharing their block; records
    // the previous data. The encrypted and textual marks stay as they were.
    void SetData(const std::shared_ptr<KeltoDataRef>& data);
    // Writes id into the block header (offset 8) and takes it as the ID; records the previous ID.
    // The item gets a header of its own first, so bytes that others hold stay as they were.
    // Asserts "SetID can only be applied to blocks" for another item type (after Ignore nothing
    // changes); NilObjectException for a block without data and OutOfBoundsException for a header
    // too short, both before anything changes.
    void SetID(int32_t id);
    // Replays record on this item (call it on record->mItem), which records the inverse step.
    // Asserts "invalid Action: " + code for an unknown action (after Ignore nothing happens);
    // TypeMismatchException when mPar1 is not of the class the action needs, NilObjectException
    // for a missing record; AddChild's assertions when a removed child was attached elsewhere.
    void PerformModification(const std::shared_ptr<KeltoItemChanger>& record);

    // --- property groups: 'PDef' items with a 'name', a 'PVal' and an optional 'Enco' child
    //     (KeltoItemProperties.cpp) ---
    // Failures of the group's form raise KeltoException with the class "KeltoItem." + operation;
    // an item without tree where its encoding is needed raises NilObjectException.

    // On a property group: its name and its value as text ('Int ' in decimal), decoded in the
    // group's 'Enco' encoding or else CurrentEncoding. Raises "PDef required", "unknown tag '" +
    // tag + "' in PDef", "PDef has missing name or value" or "unsupported PVal type: " + type
    // (after name has been set).
    void GetProperty(std::string& name, std::string& value) const;
    // The first visible 'PDef' child whose first 'name' child, decoded in CurrentEncoding, matches
    // name ignoring case; nullptr when none does. NilObjectException for a 'name' without data.
    std::shared_ptr<KeltoItem> ChildProperty(const std::string& name) const;
    // The 'PVal' child (the last one) of the first visible 'PDef' child whose last 'name' child
    // matches as in ChildProperty; nullptr when none matches or the group has no 'PVal'.
    // NilObjectException for a group without 'name' child or a 'name' without data.
    std::shared_ptr<KeltoItem> ChildPropertyValue(const std::string& name) const;
    // ChildPropertyAsText(name, &visible children).
    std::string ChildPropertyAsText(const std::string& name) const;
    // The value text of the first 'PDef' item of items whose name matches ignoring case, "" when
    // none does or items is nullptr. Each group met is checked as in GetProperty, so a malformed
    // one before the match raises; texts are decoded in the group's 'Enco' encoding or else the
    // tree's default project encoding.
    std::string ChildPropertyAsText(const std::string& name, const KeltoItemList* items) const;
    std::string ChildPropertyAsText(const std::string& name, const KeltoChildList* items) const;
    // On a property group: replaces all visible children by a 'name' and a 'PVal' (text in
    // CurrentEncoding, or a 4-byte integer), each step recorded. Raises "PDef required" and
    // NilObjectException without tree before anything changes.
    void SetProperty(const std::string& name, const std::string& value);
    void SetProperty(const std::string& name, int32_t value);

    // --- display name and comparison (KeltoItemSmartName.cpp, KeltoItemEquals.cpp) ---

    // The item's short name by the fixed rules of its tag: a control's "Name" property, a method's
    // simple declaration, a property's declared name, the 'Name' or 'name' child, ... ; then the
    // hidden 'Name' child; "" when nothing gives one. Missing parts of a method or hook instance
    // raise NilObjectException; a malformed property group of a control raises KeltoException.
    std::string SmartName() const;
    // Compares this item and everything below it with other: item types, tags, data bytes, child
    // counts and, for items directly under a root, IDs (unless ignoreIDs). With
    // ignoreExternalPaths, differences in child counts and in path items ('ppth', 'path', 'alis',
    // 'svin') inside external-reference blocks are passed over. On False, diffItem and diffOther
    // hold the deepest differing pair found first (hidden children before visible ones); a child
    // without partner on the other side makes the two parents the pair. On True they are left
    // alone (or hold a pair passed over). NilObjectException for a missing other.
    bool Equals(const std::shared_ptr<KeltoItem>& other, std::shared_ptr<KeltoItem>& diffItem,
                std::shared_ptr<KeltoItem>& diffOther, bool ignoreIDs, bool ignoreExternalPaths) const;

    // --- encrypted blocks (KeltoItemEncryption.cpp); the system holds no cipher ---

    // False for every password: no block is ever decrypted.
    bool IsCorrectPassword(const std::string& password) const;
    // Marks the block encrypted and keeps password (its bytes as they are) in a hidden 'pasw'
    // item, recorded as a change; visible 'pasw' children are removed as changes and an earlier
    // hidden password item is replaced. The header stays as it was.
    void MakeEncryptedBlock(const std::string& password);
    // Switches an external-reference block between 'pExt' (plain) and 'pEEx' (encrypted), in the
    // tag and in the header at offset 4 (a header of its own). Not recorded. Asserts "internal
    // error (not 'pEEx' nor 'pExt')" and "internal error (pEEx/pExt is encrypted)"; after Ignore it
    // goes on. NilObjectException without data and OutOfBoundsException for a header too short,
    // both before anything changes.
    void SetExternalEncryption(bool encrypted);
    // Asserts "wrong encryption state" unless this item and its parent are marked encrypted; then
    // False, as no password is correct, and nothing changes. NilObjectException without parent.
    bool DecryptBlock(const std::string& password);

    // --- links ---
    std::shared_ptr<KeltoItem> Parent() const;           // nullptr without a parent link or when it is gone
    std::shared_ptr<KeltoItemsTree> ItemsTree() const;   // nullptr without a tree link or when it is gone

    // --- child lists ---

    // The visible children: the item's own live list. With sorted and two or more visible
    // children, the cached copy sorted by order value instead (numbers before texts, texts
    // ignoring case; equal values in any order), built on first use and kept until the child
    // list changes. Building it for an order-sensitive tag asserts "Attempt to sort " + the tag.
    // Inline, as every walk of a tree asks it per container.
    const KeltoChildList& Children(bool sorted) const { return sorted ? sortedChildren() : visible(); }
    // A new list of the visible children in their order (the items themselves).
    KeltoItemList ClonedChildren() const;
    bool HasChildren() const noexcept { return !visible().empty(); }
    // Whether everything below is groups and values without members: no block or root, no value
    // that holds items (what a replay's events refuse), so a walk of the tree meets what they give.
    bool HoldsGroupsAndPlainValues() const noexcept;
    // How many hidden children the item keeps (items no lookup returns; see AddChild).
    size_t HiddenChildCount() const;
    // The upper bound of the parent's visible list right after this item was attached (-1 when a
    // hidden item had no visible sibling); 0 for an item made without a parent.
    int32_t OwnIndex() const noexcept { return mOrigIndex; }

    // --- lookups (visible children only, in list order; tags compared as numbers) ---

    // The first visible child with the tag; when there is none, a new placeholder with create,
    // else nullptr.
    std::shared_ptr<KeltoItem> ChildByTag(uint32_t tag, bool create) const;
    // The same over any list.
    static std::shared_ptr<KeltoItem> ChildByTag(uint32_t tag, const KeltoChildList& list, bool create);
    static std::shared_ptr<KeltoItem> ChildByTag(uint32_t tag, const KeltoItemList& list, bool create);
    // The index in list of the first item with the tag, or -1.
    static int32_t ChildIndexByTag(uint32_t tag, const KeltoChildList& list);
    static int32_t ChildIndexByTag(uint32_t tag, const KeltoItemList& list);
    // A new list of the visible children whose tag is one of tags.
    KeltoItemList ChildrenOfTags(std::span<const uint32_t> tags) const;
    // The visible child at index, or nullptr outside 0 .. upper bound.
    std::shared_ptr<KeltoItem> ChildByIndex(int32_t index) const;
    // The index of child (by identity) in the visible list, or -1 (also for a hidden child).
    int32_t IndexOfChild(const std::shared_ptr<KeltoItem>& child) const;
    int32_t IndexOfChild(const KeltoItem* child) const;

    // --- values as text (KeltoItemValues.cpp) ---

    // The value as display text: "" without data; 'Int ' in decimal; 'Strn' decoded with encoding,
    // or with CurrentEncoding when it is nullptr; 'Rect' as its four integers joined by ","; 'Padn'
    // as "****..."; any other type (and a 'Rect' shorter than 16 bytes) as "$" and its bytes in
    // hexadecimal. A decoded text of a textual item that holds a NUL byte is reported to the tree
    // (ReportBadText) unless noCheck, and returned as it is. A 'Strn' read without encoding needs
    // the tree: NilObjectException without one; an 'Int ' of other than 4 bytes raises its data
    // reference's error.
    std::string PrintableValue(const TextEncoding* encoding, bool noCheck) const;
    // True for 'Int ' values and for 'Strn' values with a textual tag.
    bool IsTextualOrNumeric() const noexcept;
    // RBTag::IsTextual of the tag (read from the tag when asked: the tags it can change to, 'pExt'
    // and 'pEEx', are not textual).
    bool IsTextual() const noexcept { return RBTag::IsTextual(mTag); }
    // The tree's encoding for this item (nullptr when the tree has none); NilObjectException when
    // the item belongs to no tree.
    const TextEncoding* CurrentEncoding() const;
    // The text of a visible child with the tag, "" when there is none. The child read is the first
    // one with the tag after an 'Enco' child, else the last one before it, else the last one; a
    // 'Strn' is decoded in the encoding that 'Enco' child names (none for code 0), or in the tree's
    // default project encoding when there is no 'Enco' child. Raises KeltoException "encoding tag
    // not allowed" for 'Enco' and "unsupported type: " + type for a child that is neither 'Int '
    // nor 'Strn' (class "KeltoItem.ChildAsText"); NilObjectException for a child without data or,
    // when the tree's encoding is needed, an item without tree.
    std::string ChildAsText(uint32_t tag, bool noCheck) const;
    // PrintableValue(encoding, false) of every visible child with the tag, in order.
    std::vector<std::string> ChildrenOfTagPrintable(uint32_t tag, const TextEncoding* encoding) const;
    // 'Int ' as its number; 'Strn' as the number its ASCII text begins with (0 when none; a
    // fraction is cut off, values beyond Int32 saturate); 0 without data or for other types.
    int32_t IntValue() const;
    // The same readings; True when the number is not zero.
    bool BoolValue() const;

    // --- accessors ---
    int32_t Type() const noexcept {
        return mTypeCode < std::size(kCodedTypes) ? kCodedTypes[mTypeCode] : typeAside();
    }
    uint32_t Tag() const noexcept { return mTag; }
    int32_t ID() const noexcept {
        const KeltoItemBranch* branch = findBranch();
        return branch ? branch->id : KeltoItemBranch::NoID;
    }
    // A view of the item's bytes (sharing the block they are in), nothing when the item has none.
    std::optional<KeltoDataRef> DataRef() const;
    // The same into a view kept by the caller from item to item: moved onto the item's bytes,
    // its block shared anew only when the item's bytes lie in another one. False (the view left
    // as it was) when the item has none.
    bool ViewData(KeltoDataRef& view) const;
    // Whether the item has bytes (DataRef would give a view, maybe an empty one), without reading
    // them.
    bool HasDataBytes() const noexcept { return hasFlag(HasData); }
    // Reads the bytes of value after value where the tree keeps them, for a reader that needs no
    // view object (empty for an item without; valid while the tree lives and the item keeps its
    // value), and keeps where the last one's block lies: in a walk over a block the next value's
    // bytes are mostly in the same block of the same home, and then no table is looked up. For a
    // walk over items that do not change meanwhile.
    class BytesReader {
    public:
        std::string_view operator()(const KeltoItem& item) {
            if (item.mLength == 0) {
                return {};
            }
            if (item.mHome != mHome || item.mBlock != mBlock) {
                lookUp(item);
            }
            if (!MemoryBlock::RangeInside(mSize, item.mOffset, item.mLength)) {
                valueOutside();
            }
            return {mData + item.mOffset, item.mLength};
        }

    private:
        void lookUp(const KeltoItem& item);

        uint32_t mHome = UINT32_MAX;  // no home has this number
        uint32_t mBlock = 0;
        const char* mData = nullptr;
        size_t mSize = 0;
    };
    // The shared modification counter's value at the item's creation or at the last change
    // registered on it or below it.
    int32_t SerialNumber() const;
    int32_t InstanceID() const noexcept { return mInstanceID; }  // 1 for the first item of the run
    // The item is an encrypted payload, an encrypted block, or holds an encrypted child.
    bool IsEncryptedBlock() const noexcept { return hasFlag(Encrypted); }
    // A number for the library's users; nothing in the library reads it.
    int32_t UserRefNum() const;
    void SetUserRefNum(int32_t value);

    // The order value: the key by which the parent's sorted children are ordered; empty until the
    // tree builder sets it or SetOrderValue gives one. The builder's keys are worked out when
    // asked: a value item's OwnIndex as a number; a finished block's or group's tag followed by
    // its name (a block's, the name it was left with or else the text of its 'Name' child; a
    // sortable group's, the text of its 'Name', 'name' or 'decl' child) read in its tree's
    // encoding (as stored, without a tree), or for any other block or group by the last four
    // digits of "000" + (OwnIndex + 1).
    SortKey SortValue() const;
    void SetOrderValue(SortKey value);

    // Texts for debugging: the tag's and the type's four characters, the value as display text
    // ("?" when reading it fails; "****" for a password item).
    std::string DebugTagStr() const { return RBTag::ToStr(mTag); }
    std::string DebugTypeStr() const { return RBTag::ToStr(static_cast<uint32_t>(Type())); }
    std::string DebugDataStr() const;

private:
    friend class KeltoItemFiller;
    friend class KeltoItemsTree;
    friend class KeltoItemStorage;

    enum Flag : uint8_t {
        Encrypted = 1,
        HasData = 2,
        HasExtras = 4,
        BranchInline = 8,  // the branch stands right behind the item
        BranchAside = 16,  // the branch is in the extras
        SerialAside = 32,  // the serial number is in the extras, not the home's
    };
    // What SortValue answers (see there).
    enum class OrderKind : uint8_t { None, OwnIndex, ByRule, Given };
    // The item types an item holds as their place in this table (the most common first); another
    // type is kept in the extras (code kTypeAside).
    static constexpr int32_t kCodedTypes[] = {TypeInt, TypeStrn, TypeGrup, TypeBlok, TypeRect,
                                              TypePadn, TypeNcry, TypeZeRE, 0};
    static constexpr uint8_t kTypeAside = 0xFF;
    static inline uint8_t typeCode(int32_t type) noexcept;  // KeltoItemMaking.h
    int32_t typeAside() const noexcept;

    // A new item in home's storage, linked to nothing but its home; with a branch behind it
    // (KeltoItemBranch) when it is made as a container or has an ID. Both are inline, in
    // KeltoItemMaking.h.
    inline KeltoItem(KeltoItemHome* home, int32_t type, uint32_t tag, int32_t id, bool asChange, bool branched);
    static inline KeltoItem& make(KeltoItemHome* home, int32_t type, uint32_t tag, int32_t id, bool asChange,
                                  bool container);
    // The same without a branch (a container's maker places it behind), for a type with a code of
    // its own, while the shared counter stands at its home's serial number (KeltoItemMaking.h):
    // what the tree builder makes for most values and groups, without a call.
    inline KeltoItem(const KeltoItemHome& home, uint8_t typeCode, uint32_t tag) noexcept;

    // The branch (children and ID); nullptr for a value item that has none.
    const KeltoItemBranch* findBranch() const noexcept {
        if (hasFlag(BranchInline)) {
            return std::launder(reinterpret_cast<const KeltoItemBranch*>(this + 1));
        }
        return hasFlag(BranchAside) ? asideBranch() : nullptr;
    }
    // The branch to change, made in the extras for a value item that has none.
    KeltoItemBranch& branch() {
        if (hasFlag(BranchInline)) {
            return *std::launder(reinterpret_cast<KeltoItemBranch*>(this + 1));
        }
        return branchAside();
    }
    // The branch kept in the extras, made there on first use.
    KeltoItemBranch& branchAside();
    const KeltoItemBranch* asideBranch() const noexcept;
    // Children(true): the cached sorted copy of the visible children (the list itself for fewer
    // than two).
    const KeltoChildList& sortedChildren() const;
    // The visible children (an empty list for an item without branch).
    const KeltoChildList& visible() const noexcept {
        const KeltoItemBranch* branch = findBranch();
        return branch ? branch->visible : kNoChildren;
    }

    bool hasFlag(Flag flag) const noexcept { return (mFlags & flag) != 0; }
    void setFlag(Flag flag, bool on) noexcept { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    inline KeltoItemHome& home() const noexcept;         // KeltoItemStorage.h
    inline KeltoItemStorage& storage() const noexcept;  // KeltoItemStorage.h
    // The extras, made on first use; nullptr from findExtras when the item has none.
    KeltoItemExtras& extras();
    KeltoItemExtras* findExtras() const;
    // Whether the item's links are still good: false once its tree has ended.
    bool linksValid() const noexcept;
    // The parent while the parent link is good, else nullptr.
    KeltoItem* parentItem() const noexcept { return linksValid() ? mParent : nullptr; }
    // The tree while the tree link is good, else nullptr.
    KeltoItemsTree* treeOf() const noexcept;
    bool hasTreeLink() const noexcept { return treeOf() != nullptr; }

    // The value's bytes, checked against its block as it is now.
    std::string_view bytes() const;
    // OutOfBoundsException for a value that lies outside its block.
    [[noreturn]] static void valueOutside();
    // The block the value's bytes lie in (call it only when mLength > 0).
    const std::shared_ptr<MemoryBlock>& block() const noexcept;
    // Moves the item into another home, its block number and serial number with it.
    void moveHome(KeltoItemHome* into);
    // Takes serial as the serial number: kept aside unless it is the home's.
    void setSerial(int32_t serial);
    // Takes a view of data's bytes (the block is kept by the storage); nullptr: no data.
    void setValue(const KeltoDataRef* data);
    // Whether data's offset and length fit a view; the bytes of one that does not are copied
    // (setOwnedValue, which refuses a value of 4 GiB or more). KeltoItemMaking.h.
    static inline bool viewFits(const KeltoDataRef& data) noexcept;
    // The same for a view that fits, whose block the storage keeps already, at place `kept` of its
    // table (KeltoItemMaking.h).
    inline void setView(const KeltoDataRef& data, uint32_t kept);
    // Takes bytes of the storage's own as the value. OutOfBoundsException for 4 GiB or more.
    void setOwnedValue(std::string_view bytes);
    // The encrypted mark of a new item with this data ('Ncry', or a 'Blok' whose header holds a
    // non-zero value at offset 20). NilObjectException for a 'Blok' without data.
    void markEncryptedByValue();
    // Attaches child (any storage: they are joined) as AddChild does; the caller has checked it.
    void attach(KeltoItem& child, int32_t index, bool hidden, bool asChange);

    // Links this item to parent (and to parent's tree); with recursive also the descendants that
    // have no parent link (a subtree whose links Release cleared).
    void reAttachParents(KeltoItem& parent, bool recursive);
    // Registers a change of this item: empties its sorted cache, advances the shared counter and
    // stamps this item and all its ancestors with it, then hands records (when given) to the
    // tree, if the item has one that still exists.
    void registerChange(const KeltoChangeRecords* records);
    // Empties the sorted-children cache, which only an item with extras can have.
    void clearCaches() const {
        if (hasFlag(HasExtras)) {
            clearSortedCache();
        }
    }
    void clearSortedCache() const;
    // Gives the block a header of its own with value at offset, so that bytes another item, a
    // record or a reader holds stay as they were. Raises before any change: NilObjectException
    // without data, OutOfBoundsException when the header is too short.
    void rewriteHeaderField(size_t offset, uint32_t value);
    // Takes the visible child at index out of the list and detaches it; the record that undoes it.
    std::shared_ptr<KeltoItemChanger> removeVisibleChildAt(size_t index);
    // Removes the visible children for which matches holds, last first, registered as one change.
    void removeVisibleChildren(const std::function<bool(const KeltoItem&)>& matches);
    // The hidden children (an empty list for an item without).
    const KeltoChildList& hiddenChildren() const;
    // The hidden children's list, then the visible children's.
    std::array<const KeltoChildList*, 2> childLists() const;
    // The name that a 'Name' or 'name' child or the tag's fallback rule gives an item with
    // visible children (KeltoItemSmartName.cpp).
    std::string nameByChild() const;
    // Whether this item and other agree in themselves, children aside (KeltoItemEquals.cpp).
    bool sameNode(const KeltoItem& other, bool ignoreIDs, bool ignoreExternalPaths) const;
    bool equals(const KeltoItem& other, std::shared_ptr<KeltoItem>& diffItem, std::shared_ptr<KeltoItem>& diffOther,
                bool ignoreIDs, bool ignoreExternalPaths) const;
    // Whether this item stands somewhere in the subtree below item.
    bool isBelow(const KeltoItem& item) const;
    // The builder's order value of a finished block or group (OrderKind::ByRule).
    SortKey orderByRule() const;
    // The value as PrintableValue shows it, a 'Strn' decoded in encoding as given (nullptr: none),
    // without the zero-byte check (KeltoItemValues.cpp).
    std::string displayText(const TextEncoding* encoding) const;

    KeltoItem* mParent = nullptr;  // good while linksValid(); nullptr: no parent link
    // The number of its home, the storage and tree it belongs to (KeltoItemHomes).
    uint32_t mHome;
    // The value's block by its number in the storage's table, counted from the home's base (see
    // KeltoItemStorage.h); it matters only when the value has bytes (mLength > 0).
    uint32_t mBlock = 0;
    uint32_t mOffset = 0;
    uint32_t mLength = 0;
    uint32_t mTag = 0;
    int32_t mOrigIndex = 0;
    int32_t mInstanceID = 0;
    uint8_t mTypeCode = 0;  // the place of the item type in kCodedTypes, or kTypeAside
    uint8_t mFlags = 0;
    OrderKind mOrderKind = OrderKind::None;
    // An inline branch follows here, in the storage.

    static inline const KeltoChildList kNoChildren{};

    static int32_t gInstanceID;  // items created so far in this run
    static int32_t gSeed;        // the shared modification counter
};
