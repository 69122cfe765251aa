#pragma once
// What the tree builder does to the items of the tree it is building, beside the public item
// operations and without their checks and records: the builder makes every item of its tree as a
// child of the container it has open, in that container's storage, attached as
// KeltoItem::Create(container, ..., asChange False, index -1) attaches it, and sets order values
// by its rules. Nobody else holds the items yet, so there is nothing to check or to record.

#include <cstdint>
#include <string>
#include <string_view>

class KeltoDataRef;
class KeltoItem;

class KeltoItemFiller {
public:
    // A new last child of container (hidden or visible) with a view of data's bytes (nullptr: no
    // data), its OwnIndex and encrypted mark set as Create sets them. A small value in a block of
    // its own is copied into the storage rather than keeping its block. NilObjectException for a
    // 'Blok' without data.
    static KeltoItem& AddChild(KeltoItem& container, int32_t type, uint32_t tag, bool hidden, const KeltoDataRef* data,
                               int32_t id);
    // The same with a copy of bytes as its value, in the storage's own memory.
    static KeltoItem& AddChildCopying(KeltoItem& container, int32_t type, uint32_t tag, bool hidden,
                                      std::string_view bytes, int32_t id);
    // Replaces a value's bytes by a copy of these, without a record (the builder's conversions).
    static void ReplaceBytes(KeltoItem& item, std::string_view bytes);
    // The bytes of item's value ("" without one), checked against its block.
    static std::string_view Bytes(const KeltoItem& item);
    // The parent while the link is good, else nullptr.
    static KeltoItem* Parent(const KeltoItem& item);
    // Gives a value item its OwnIndex as order value.
    static void OrderByOwnIndex(KeltoItem& item);
    // Gives a finished block or group the builder's order value (KeltoItem::SortValue); for a
    // block, name is the name it was left with ("" when none was passed).
    static void FinishContainer(KeltoItem& container, const std::string& name);

private:
    // Marks, attaches and numbers a new item made with its value.
    static KeltoItem& attachNew(KeltoItem& container, KeltoItem& item, bool hidden);
};
