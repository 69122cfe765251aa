#pragma once
// The sink that writes a parse-event stream as an XML project file (format code 2) as the stream
// comes: "RBProject", one "block" per block, one element per item, named by the tag-name table
// (KeltoTagTranslator), nested as the items are. Each block is written when it ends: one that
// comes as events is held from its start (KeltoBlockRecord), so the writer needs the memory of its
// largest block, never a document or a tree of the project; one that a tree's replay offers is
// read from the tree itself (KeltoTreeBlock), nothing copied. The same rules write both
// (KeltoXMLBlockWriter.h).
//
// - Values: 'Int ' as decimal text, 'Rect' as a "Rect" child, texts as text, or as a "Hex" child
//   when they hold a byte below 32 other than TAB, lie inside an 'Icon' group, or would not come
//   back as the same bytes (see below). Property settings ('PDef') become "PropertyVal Name=..."
//   (a name the attribute cannot carry exactly is refused); plain properties ('Prop') one
//   "Property" line with Flags, Compatibility and Shared when that reads back as their texts
//   'decl' and 'Comp' and integers 'flag' and 'shrd' (0 or 1), one each, else in full.
// - The members of each control group ('Ctrl') are written in the property order of the
//   control's class (KeltoXMLPropertyOrder.cpp). A control without 'ccls' (some keep the class
//   only in its name) is written with its members in their own order.
// - Encrypted blocks keep only their payloads ("EncryptedProjectItem"); a block that only its
//   payload items mark as encrypted is written so when it holds nothing else, else as the plain
//   block its header says, in which a payload is refused; 'pasw', 'AChp' and
//   'OPSp' items and the hidden items of encrypted blocks are never written. The stored paths of
//   an external-reference block whose item this export wrote are replaced by paths to that file.
// - Texts: each value's bytes are written as received (no conversion into the export encoding,
//   which an XML file does not use). A text is decoded from the encoding its bytes are in: a
//   textual value (RBTag::IsTextual) that arrived as UTF-8 in an XML stream is UTF-8; any other
//   textual value is in the encoding its item is read in ('Enco' rules: the last 'Enco' before it
//   in its container, else the container's first, else the container's container's, else the
//   stream's). Readers keep other values as the document's UTF-8 bytes, so their text is their
//   bytes. A value whose text does not give its bytes back, holds characters XML 1.0 cannot hold,
//   or is blanks only (which a reader takes for the empty text), is written as "Hex", so every
//   value reads back as it was. An element's name is one that reads back as its tag: the table's
//   name for a tag in a context ("ItemName" for a constant's 'Name') gives way to the tag's own
//   name where it stands for another tag.
//
// Failures of naming and writing the output file raise KeltoException with the class name
// "KeltoXMLFileWriter" to the caller of the parse, and so does a malformed stream (an item
// outside a block, unbalanced groups). A failure while a block is written stops the writing of
// blocks and is reported in the parse results' errors (a KeltoException with its message, any
// other run-time exception as "An unexpected exception occured while exporting to XML: " + where
// the item stands + " (" + the reason + ")"); the document written so far is completed, but only
// under its temporary ".rbtemp" name, with a warning naming it: an incomplete document never
// takes the final name nor replaces an earlier file, and is not recorded as written.
//
// Made by KeltoSupport::NewFileWriter for format 2 (once KeltoWriters::RegisterWriters ran); one
// writer serves one stream. Owned by std::shared_ptr.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "building/KeltoExportOptions.h"
#include "building/KeltoProcessingExportHelper.h"
#include "foundation/TextDict.h"
#include "platform/XmlWriter.h"
#include "writers/KeltoBlockRecord.h"

class KeltoXMLFileWriter : public KeltoProcessingExportHelper {
public:
    static constexpr int32_t FormatCode = KeltoExportOptions::FormatXML;

    // The writer shares the options; NilObjectException for nullptr. A projectVersion other than
    // "" and "5.5.5" raises KeltoException "invalid version specified for xml export".
    explicit KeltoXMLFileWriter(std::shared_ptr<KeltoExportOptions> options);
    ~KeltoXMLFileWriter() override;

    // Names the temporary output file and starts the document. A second header raises "header
    // already written".
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // "block header must be at least 32 bytes long". Always answers True and leaves both flags as
    // they came, so an encrypted block comes as one 'Ncry' value.
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    // Takes the block's members from the tree, read there when the block is written (BlockLeave).
    bool ProcessBlockItems(const KeltoItem& block, const TextEncoding* encoding) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    // "internal error with group stack" unless it ends the innermost open group, of its tag.
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // Writes the block.
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    // Ends the document, puts it in place and gives it its final name (finishOutputFile), or
    // keeps an incomplete one under its temporary name.
    void ProcessFinished() override;

protected:
    std::string ClassName() const override { return "KeltoXMLFileWriter"; }
    int32_t FileFormat() const override;
    std::shared_ptr<KeltoProcessing> newFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format) override;

private:
    // The rules that write one block, read from an event stream's record (KeltoBlockRecord) or
    // from the tree that offered it (KeltoTreeBlock); KeltoXMLBlockWriter.h.
    template <class Block>
    class BlockWriter;

    void requireBlock(const char* event) const;
    // Whether an item of an encrypted block is hidden: all but its payloads and what names and
    // places the block.
    bool hidden(int32_t itemType, uint32_t tag) const;
    // The encoding a value received in `encoding` keeps in the record (nullptr: the 'Enco' rules').
    const TextEncoding* keptEncoding(int32_t itemType, uint32_t tag, bool hasData, const TextEncoding* encoding) const;
    // The encoding that the textual values with bytes received in `encoding` keep (nullptr: none).
    const TextEncoding* keptTextEncoding(const TextEncoding* encoding) const;
    template <class Block>
    void writeBlock(const Block& block);

    // --- output shared by all blocks ---
    void startItemElement(const XmlWriter::Name& name);
    void writeHex(std::string_view bytes);
    // A "Rect" child with the four sides of a 'Rect' value.
    void writeRect(bool hasValue, std::string_view bytes);
    // KeltoException "unknown value type <type> passed with tag <tag>".
    [[noreturn]] void raiseUnknownValueType(int32_t type, uint32_t tag) const;
    // A line end and the blanks of the line (lineBlanks).
    void writeLine();
    size_t lineBlanks() const;
    // The element name of an item of a tag that has one name wherever it stands, once it was
    // looked up (translateUncached); nullptr before, and for tags named by their context.
    const XmlWriter::Name* cachedName(uint32_t tag) const noexcept {
        const NameCacheEntry& cached = mNameCache[nameCacheSlot(tag)];
        return cached.tag == tag ? cached.name : nullptr;
    }
    // The element name of an item of the tag (the tag-name table's, with context: each call of
    // `outerTag()` gives the tag of the next container around the item, innermost first, then
    // std::nullopt); valid as long as the writer. Fills cachedName's cache for a tag without
    // context rows, contextName's cache for a tag named by its container's tag alone.
    template <class OuterTag>
    const XmlWriter::Name& translateUncached(uint32_t tag, OuterTag&& outerTag);
    // translateUncached's answer for a tag with context rows inside a container of `outerTag`, when
    // nothing further out counts; nullptr before.
    const XmlWriter::Name* contextName(uint32_t tag, uint32_t outerTag) const {
        const auto found = mContextNames.find(contextKey(tag, outerTag));
        return found == mContextNames.end() ? nullptr : found->second;
    }
    static uint64_t contextKey(uint32_t tag, uint32_t outerTag) noexcept {
        return (static_cast<uint64_t>(tag) << 32) | outerTag;
    }
    static size_t nameCacheSlot(uint32_t tag) noexcept { return (tag * 2654435761u) >> 23; }

    // --- texts ---
    // What a text is read from: a value's tag, bytes and the encoding it came with (nullptr: none).
    struct TextValue {
        uint32_t tag;
        std::string_view bytes;
        const TextEncoding* received;
    };
    // The text of a 'Strn' value when it can stand as XML text and gives its bytes back; valid
    // until the next call.
    std::optional<XmlWriter::ScannedText> textOf(const TextValue& item, const TextEncoding* itemEncoding) const;
    // The XML text that readers turn back into the value's bytes (line ends and all), if any:
    // the bytes themselves (`bytes`, the scan of them), or a conversion made in `room`.
    std::optional<XmlWriter::ScannedText> exactText(const TextValue& item, const XmlWriter::ScannedText& bytes,
                                                    const TextEncoding* itemEncoding, std::string& room) const;
    // exactText's for bytes read in an encoding that changes them (nullptr: UTF-8), made in `room`.
    [[gnu::noinline]] std::optional<XmlWriter::ScannedText> convertedText(std::string_view bytes,
                                                                          const TextEncoding* encoding,
                                                                          std::string& room) const;

    // --- property order (KeltoXMLPropertyOrder.cpp) ---
    void readPropOrders();
    // Per class: the position of each property name in its order, found by the name's folded text
    // (FoldCase). An ASCII name needs no folded copy: its letters are folded as it is hashed and
    // compared.
    class PropertyPositions {
    public:
        // Each name at the position of its first listing.
        explicit PropertyPositions(const std::vector<std::string_view>& names);
        // The position of the name whose folded text is `name` once its ASCII letters are folded.
        std::optional<int32_t> Find(std::string_view name) const;

    private:
        struct Slot {
            std::string folded;
            int32_t position = -1;  // -1: a free slot
        };
        // Calls visit(word, offset) for the words of the name (eight bytes a word).
        template <class Visit>
        static void forWords(std::string_view name, Visit&& visit);
        // Whether the name with its ASCII letters folded is the folded text (of the same size).
        static bool foldsTo(std::string_view name, std::string_view folded);
        static uint32_t hash(std::string_view name) noexcept;
        std::vector<Slot> mSlots;  // open addressing; a power of two, at most half full
    };
    // The class's property order, or nullptr for a class without one.
    const PropertyPositions* propertyOrder(const std::string& className) const;

    // The stream.
    bool mStarted = false;
    bool mInBlock = false;
    bool mFailed = false;        // writing a block failed: the rest is not written
    bool mStreamIsXML = false;   // the stream came from an XML project: its texts are UTF-8
    const TextEncoding* mStreamEncoding = nullptr;  // the encoding the stream's texts are read in
    bool mHeaderEncrypted = false;  // the block's header says encrypted: its other items are hidden
    std::optional<std::pair<std::string, uint32_t>> mFirstBlock;  // name and tag, for the final name
    XmlWriter mXml;
    KeltoBlockRecord mBlock;  // the block from its events
    // The block a tree's replay offered, written from the tree instead of mBlock's members.
    const KeltoItem* mTreeBlock = nullptr;
    const TextEncoding* mTreeBlockEncoding = nullptr;  // the encoding the replay gave with it

    // Writing a block.
    int32_t textIsNonPrintable = 0;  // 'Icon' groups open around the item being written
    int32_t indent = 0;
    mutable std::string mConvertedText;  // textOf's text when it is not the value's bytes
    mutable std::string mConvertedAttribute;  // attributeText's

    std::string versionStr;
    bool optionShortProp = false;
    std::vector<std::string> missingTranslations;
    std::unordered_map<uint32_t, std::string> mUnknownNames;  // the names given to tags outside the table
    // The checked element names, by the text they view (the table's, or mUnknownNames').
    std::unordered_map<const std::string*, XmlWriter::Name> mCheckedNames;
    struct NameCacheEntry {
        uint32_t tag = 0;
        const XmlWriter::Name* name = nullptr;
    };
    std::array<NameCacheEntry, 512> mNameCache{};  // translate's answers for tags without context rows
    std::unordered_map<uint64_t, const XmlWriter::Name*> mContextNames;  // by contextKey
    TextDict<PropertyPositions> propOrders;
    // The order the sorter made for the last control of a class (by its property order): the
    // members' order values, the place among them of each member in turn, and the names of its
    // settings by their places (what a setting's order value follows from).
    struct SortedOrder {
        // What a setting's order value follows from: its name item's type and bytes (type 0:
        // a member that is no setting).
        struct SettingName {
            int32_t type = 0;
            bool hasValue = false;
            std::string bytes;
            bool Is(int32_t otherType, bool otherHasValue, std::string_view otherBytes) const {
                return type != 0 && type == otherType && hasValue == otherHasValue && bytes == otherBytes;
            }
        };
        std::vector<double> orders;
        std::vector<uint32_t> places;
        std::vector<SettingName> settings;
    };
    std::unordered_map<const PropertyPositions*, SortedOrder> mSortedOrders;
    std::string mFoldedName;  // a setting's folded name, when it is not ASCII
};
