// Property groups of KeltoItem: 'PDef' items holding one named property as a 'name', a 'PVal'
// and an optional 'Enco' child.

#include <utility>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperEncodings.h"
#include "core/KeltoHelperExceptions.h"
#include "core/KeltoHelperTags.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

namespace {

// Reads, looks up and rewrites named properties, each held by a PDef group as child items.
// GetProperty and both list forms of ChildPropertyAsText collect a group's children in
// PropertyParts, check that name and value are there, settle on an encoding and only then decode.
// ChildProperty and ChildPropertyValue scan the visible children themselves and answer handles
// instead of text. The SetProperty methods replace a group's children with a fresh name and value.
// Reads of an item's bytes go through dataOf, which throws when the item has no data.
KeltoDataRef dataOf(const KeltoItem& item) {
    auto data = item.DataRef();
    if (!data) {
        throw NilObjectException("KeltoItem: property item '" + item.DebugTagStr() + "' without data");
    }
    return std::move(*data);
}

// The children of one property group, checked: only 'Enco', 'PVal' and 'name', the last of each
// counting, and both a name and a value present.
struct PropertyParts {
    // These point at the group's own children and stay null for a tag that did not occur, so they
    // are valid only while the group keeps those children.
    const KeltoItem* encodingItem = nullptr;
    const KeltoItem* valueItem = nullptr;
    const KeltoItem* nameItem = nullptr;

    PropertyParts(const KeltoItem& group, const std::string& where) {
        for (const KeltoItem* child : group.Children(false)) {
            switch (child->Tag()) {
                case RBTag::Enco:
                    encodingItem = child;
                    break;
                case RBTag::PVal:
                    valueItem = child;
                    break;
                case RBTag::name:
                    nameItem = child;
                    break;
                // One stray child is enough to make the read fail, even when name and value were
                // already found.
                default:
                    KeltoHelper::RaiseExc("unknown tag '" + RBTag::ToStr(child->Tag()) + "' in PDef", where);
            }
        }
    }

    // The constructor accepts a group without name or value. Call this before NameText or
    // ValueText, which dereference the two pointers unchecked.
    void RequireNameAndValue(const std::string& where) const {
        KeltoHelper::Assert(nameItem && valueItem, "PDef has missing name or value", where);
    }

    // The encoding that the group's encoding item names; only for a group that has one.
    const TextEncoding* OwnEncoding() const { return KeltoHelper::Encoding(dataOf(*encodingItem).AsInt()); }

    std::string NameText(const TextEncoding* encoding) const { return dataOf(*nameItem).AsText(encoding); }

    // The value item's type decides how it is read: a number is turned into text and ignores
    // encoding, a string is decoded with it, and another type raises an exception.
    std::string ValueText(const TextEncoding* encoding, const std::string& where) const {
        switch (valueItem->Type()) {
            case KeltoItem::TypeInt:
                return dataOf(*valueItem).AsIntString();
            case KeltoItem::TypeStrn:
                return dataOf(*valueItem).AsText(encoding);
            default:
                KeltoHelper::RaiseExc(
                    "unsupported PVal type: " + KeltoHelper::IntToStr4(static_cast<uint32_t>(valueItem->Type())),
                    where);
        }
    }
};

// Whether a property's name item, decoded in encoding, is name (ignoring case).
bool nameMatches(const KeltoItem& nameItem, const TextEncoding* encoding, const std::string& name) {
    return Strings::EqualsIgnoringCase(dataOf(nameItem).AsText(encoding), name);
}

// Needed only for a group without an Enco child, so an item outside a tree can still read groups
// that name their own encoding.
const TextEncoding* defaultProjectEncoding(const KeltoItem& item) {
    const auto tree = item.ItemsTree();
    if (!tree) {
        throw NilObjectException("KeltoItem.ChildPropertyAsText: the item belongs to no tree");
    }
    return tree->DefaultProjectEncoding();
}

}  // namespace

void KeltoItem::GetProperty(std::string& name, std::string& value) const {
    static const std::string where = "KeltoItem.GetProperty";
    KeltoHelper::Assert(mTag == RBTag::PDef, "PDef required", where);
    const PropertyParts parts(*this, where);
    // The group's own encoding wins; without an Enco child the item's current one applies to both
    // name and value.
    const TextEncoding* encoding = parts.encodingItem ? parts.OwnEncoding() : CurrentEncoding();
    parts.RequireNameAndValue(where);
    name = parts.NameText(encoding);
    value = parts.ValueText(encoding, where);
}

// Answers the group itself, not its value. The first matching group in visible order wins, and
// nullptr means that none matched.
std::shared_ptr<KeltoItem> KeltoItem::ChildProperty(const std::string& name) const {
    for (const KeltoItem* group : visible()) {
        if (group->mTag != RBTag::PDef) {
            continue;
        }
        const int32_t nameIndex = ChildIndexByTag(RBTag::name, group->visible());
        // A group without a name cannot match and is passed over here, whereas ChildPropertyValue
        // throws for it.
        if (nameIndex < 0) {
            continue;
        }
        if (nameMatches(*group->visible()[static_cast<size_t>(nameIndex)], CurrentEncoding(), name)) {
            return group->Handle();
        }
    }
    return nullptr;
}

std::shared_ptr<KeltoItem> KeltoItem::ChildPropertyValue(const std::string& name) const {
    for (const KeltoItem* group : visible()) {
        if (group->mTag != RBTag::PDef) {
            continue;
        }
        const KeltoItem* nameItem = nullptr;
        const KeltoItem* valueItem = nullptr;
        // Other tags are ignored here, unlike in PropertyParts, and a repeated PVal or name
        // overrides the earlier one.
        for (const KeltoItem* child : group->visible()) {
            if (child->mTag == RBTag::PVal) {
                valueItem = child;
            } else if (child->mTag == RBTag::name) {
                nameItem = child;
            }
        }
        if (!nameItem) {
            throw NilObjectException("KeltoItem.ChildPropertyValue: property group without name");
        }
        if (nameMatches(*nameItem, CurrentEncoding(), name)) {
            // A matching name ends the search even when the group has no PVal, so nullptr can mean
            // either no such property or one without a value.
            return valueItem ? valueItem->Handle() : nullptr;
        }
    }
    return nullptr;
}

std::string KeltoItem::ChildPropertyAsText(const std::string& name) const {
    return ChildPropertyAsText(name, &visible());
}

namespace {

// The value text of the first property group of items named name, as ChildPropertyAsText says.
template <class List>
std::string propertyText(const KeltoItem& holder, const std::string& name, const List& items) {
    static const std::string where = "KeltoItem.ChildPropertyAsText";
    for (const auto& group : items) {
        if (group->Tag() != RBTag::PDef) {
            continue;
        }
        // Each group is checked before its name is compared. With groups A, B and C and a search
        // for B, a malformed A raises an exception, while C is never looked at.
        const PropertyParts parts(*group, where);
        parts.RequireNameAndValue(where);
        // The fallback is the default encoding of the holder's tree, not CurrentEncoding() as in
        // GetProperty.
        const TextEncoding* encoding = parts.encodingItem ? parts.OwnEncoding() : defaultProjectEncoding(holder);
        if (Strings::EqualsIgnoringCase(parts.NameText(encoding), name)) {
            return parts.ValueText(encoding, where);
        }
    }
    // The caller cannot tell a missing property from one whose value is the empty string.
    return "";
}

}  // namespace

// A null list counts as an empty one and gives an empty text. The template body serves both list
// types, as it only iterates and dereferences the elements.
std::string KeltoItem::ChildPropertyAsText(const std::string& name, const KeltoItemList* items) const {
    return items ? propertyText(*this, name, *items) : "";
}

std::string KeltoItem::ChildPropertyAsText(const std::string& name, const KeltoChildList* items) const {
    return items ? propertyText(*this, name, *items) : "";
}

void KeltoItem::SetProperty(const std::string& name, const std::string& value) {
    KeltoHelper::Assert(mTag == RBTag::PDef, "PDef required", "KeltoItem.SetProperty");
    // Both values are made before the first change, so a failure leaves the group as it was.
    const TextEncoding* encoding = CurrentEncoding();
    auto nameData = std::make_shared<KeltoDataRef>(name, encoding);
    auto valueData = std::make_shared<KeltoDataRef>(value, encoding);
    // This drops an Enco child too and none is made again, which is why the new texts are encoded
    // with CurrentEncoding(), the encoding GetProperty falls back to.
    RemoveAllChildren();
    const auto self = Handle();
    Create(self, TypeStrn, RBTag::name, false, true, nameData, -1, -1);
    Create(self, TypeStrn, RBTag::PVal, false, true, valueData, -1, -1);
}

void KeltoItem::SetProperty(const std::string& name, int32_t value) {
    KeltoHelper::Assert(mTag == RBTag::PDef, "PDef required", "KeltoItem.SetProperty");
    auto nameData = std::make_shared<KeltoDataRef>(name, CurrentEncoding());
    RemoveAllChildren();
    const auto self = Handle();
    Create(self, TypeStrn, RBTag::name, false, true, nameData, -1, -1);
    // The TypeInt mark makes ValueText read the data back as a number; under TypeStrn it would be
    // decoded as text.
    Create(self, TypeInt, RBTag::PVal, false, true, std::make_shared<KeltoDataRef>(value), -1, -1);
}
