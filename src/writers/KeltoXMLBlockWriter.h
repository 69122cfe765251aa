#pragma once
// The XML writer's rules for one block (KeltoXMLFileWriter.h says what they write), over a block
// recorded from its events (KeltoBlockRecord) or the tree that offered it (KeltoTreeBlock): both
// answer the same questions of their nodes, so the rules are written once.
//
// The encoding a value is read in follows the 'Enco' rules as the walk goes: a container's
// members before its first 'Enco' are read in that one's encoding (else in the container's own),
// each later member in the last 'Enco' before it.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RBTag.h"
#include "writers/KeltoXMLFileWriter.h"

template <class Block>
class KeltoXMLFileWriter::BlockWriter {
public:
    using Index = typename Block::Index;

    BlockWriter(KeltoXMLFileWriter& writer, const Block& block) : w(writer), b(block) {}

    // Writes the block; a failure is reported, and stops the writing of blocks.
    void Write();
    // The name of a block or external-reference container: its 'Name', else its 'name' item.
    std::string SmartName(Index container) const;

private:
    // A value to write: a node of the block, or one of the paths this writer makes.
    struct Value {
        uint32_t tag;
        int32_t type;
        std::string_view bytes;
        bool hasValue;
        const TextEncoding* received;
        Index parent;
        Index node;  // Block::None for a made value
    };
    // A member of a container with the encoding its values are read in.
    struct Member {
        Index node;
        const TextEncoding* encoding;
    };
    // Whether nothing forces the full form of a property group; the attributes of the compact
    // form, and whether it is a computed property.
    struct PropertyForm {
        bool compact = false;
        bool computed = false;
        std::string declaration;
        std::string flags;
        std::string compatibility;
        std::string shared;
    };

    // Inlined at every call: most of its fields are read from the node at once, or not at all.
    [[gnu::always_inline]] Value valueOf(Index node, Index parent) const {
        return {b.Tag(node), b.Type(node), b.Value(node), b.HasValue(node), b.Received(node), parent, node};
    }
    static TextValue textValue(const Value& item) { return {item.tag, item.bytes, item.received}; }
    // The encoding an 'Enco' member names, when it is one.
    std::optional<const TextEncoding*> namedEncoding(Index node) const;
    // Whether the member is an 'Enco' that names an encoding: then `encoding` is that one.
    bool followed(Index member, const TextEncoding*& encoding) const {
        if (b.Tag(member) != RBTag::Enco) {
            return false;
        }
        const auto named = namedEncoding(member);
        if (named) {
            encoding = *named;
        }
        return named.has_value();
    }
    // The encoding a container's members are read in up to their first 'Enco' (`own`: the
    // container's), for a walk that writes them as it goes.
    const TextEncoding* leadingEncoding(Index container, const TextEncoding* own) const;
    // The same rule for a walk that keeps what it takes: keep(member, encoding) for each visible
    // member with the encoding known so far, and at the first 'Enco' rekeep(its encoding), which
    // the members kept before it are read in.
    template <class Keep, class Rekeep>
    void keepMembers(Index container, const TextEncoding* own, Keep&& keep, Rekeep&& rekeep) const {
        const TextEncoding* encoding = own;
        bool leading = true;  // no 'Enco' yet
        for (const Index member : b.MembersOf(container)) {
            if (followed(member, encoding) && leading) {
                leading = false;
                rekeep(encoding);
            }
            keep(member, encoding);
        }
    }
    // The first visible member with each of the tags, with its encoding; None where there is none.
    template <size_t N>
    std::array<Member, N> membersByTag(Index container, const TextEncoding* own,
                                       const std::array<uint32_t, N>& tags) const;

    void writeItems(Index container, const TextEncoding* encoding, bool& pendingDecl);
    void writeItem(const Value& item, const TextEncoding* encoding, bool& pendingDecl, bool replacePaths);
    // writeItem's for the items that are not one line of a value (groups, rectangles, payloads,
    // texts in hexadecimal), or that are refused; `name` the element name given, if any.
    [[gnu::noinline]] void writeOtherItem(const Value& item, const XmlWriter::Name* name, const TextEncoding* encoding);
    void writeGroup(Index group, Index parent, const TextEncoding* encoding);
    PropertyForm propertyForm(Index property, const TextEncoding* encoding);
    void writePropertyValue(Index setting, const TextEncoding* encoding, const XmlWriter::Name& elementName);
    // The stored paths of the written external file, written at the container's end.
    void writeReplacedPaths(Index container, const std::shared_ptr<FolderItem>& written, bool& pendingDecl);
    // Whether the container holds payload items ('Ncry') and nothing else.
    bool holdsPayloadsOnly(Index container) const;
    // The first visible member with the tag, or None.
    Index childByTag(Index container, uint32_t tag) const {
        for (const Index member : b.MembersOf(container)) {
            if (b.Tag(member) == tag) {
                return member;
            }
        }
        return Block::None;
    }
    // Whether the container has a visible member of the type.
    bool hasChildOfType(Index container, int32_t type) const {
        for (const Index member : b.MembersOf(container)) {
            if (b.Type(member) == type) {
                return true;
            }
        }
        return false;
    }

    // The element name of an item of the tag under `parent`. Inlined at every call: nearly every
    // name is found in the cache, and the rare miss goes out of line.
    [[gnu::always_inline]] const XmlWriter::Name& translate(uint32_t tag, Index parent) {
        const XmlWriter::Name* const cached = w.cachedName(tag);
        return cached ? *cached : translateUncached(tag, parent);
    }
    const XmlWriter::Name& translateUncached(uint32_t tag, Index parent);
    std::string describeItem(Index item, std::string text) const;
    // Where an item stands, for messages: its block's name, then the tags down to it.
    std::string itemPath(Index item) const;

    // The display text of a value read in `encoding` (KeltoItem::PrintableValue's forms).
    std::string displayText(Index node, const TextEncoding* encoding) const;
    std::string printableValue(Index node, const TextEncoding* encoding) const;
    // The exact text of a 'Strn' value for an attribute; KeltoException naming `what` when there is
    // none (readers take an attribute for a text); valid until its next call (textOf's keep it).
    XmlWriter::ScannedText attributeText(Index node, const TextEncoding* encoding, std::string_view what) const;
    // attributeText's refusal of a value that is no text, or has none XML holds.
    [[noreturn, gnu::noinline]] void refuseAttributeText(Index node, const TextEncoding* encoding,
                                                        std::string_view what) const;

    // --- property order (KeltoXMLPropertyOrder.cpp) ---
    // Sorts a control's members by the order values of its class's property order.
    void sortProperties(std::vector<Member>& members, const std::string& className);
    // A setting's name as PropertyPositions::Find takes it: the bytes of ASCII that the stream's
    // encoding reads as ASCII, else the folded text; valid until the next call.
    std::string_view settingName(Index name);

    KeltoXMLFileWriter& w;
    const Block& b;
    bool mIsEncryptedBlock = false;
    Index mWritingItem = Block::None;  // for messages
};
