#pragma once
// The sink that writes a parse-event stream as an XML project file (format code 2): it builds
// the stream's item tree (it is a tree builder) and, when the stream ends, writes the whole tree
// as one document (platform/XmlDocument.h): "RBProject", one "block" per block, one element per
// item, named by the tag-name table (KeltoTagTranslator), nested as the items are.
//
// - Values: 'Int ' as decimal text, 'Rect' as a "Rect" child, texts as text, or as a "Hex" child
//   when they hold a byte below 32 other than TAB, lie inside an 'Icon' group, or would not come
//   back as the same bytes (see below). Property settings ('PDef') become "PropertyVal Name=...",
//   plain properties ('Prop') one "Property" line with Flags, Compatibility and Shared.
// - The members of each control group ('Ctrl') are written in the property order of the
//   control's class (KeltoXMLPropertyOrder.cpp); the tree's own member list keeps its order,
//   only the members' order values are set. A control without 'ccls' (some keep the class only in
//   its name) is written with its members in their own order.
// - Encrypted blocks keep only their payloads ("EncryptedProjectItem"); 'pasw', 'AChp' and
//   'OPSp' items and hidden items are never written. The stored paths of an external-reference
//   block whose item this export wrote are replaced by paths to that file (appended to the tree).
// - Texts: the tree keeps each value's bytes as received (no conversion into the export
//   encoding, which an XML file does not use). A text is decoded from the encoding its bytes are
//   in: a textual value (RBTag::IsTextual) that arrived as UTF-8 in an XML stream is UTF-8;
//   any other textual value is in the encoding its item is read in ('Enco' rules: the last
//   'Enco' before it in its container, else the container's first, else the container's
//   container's, else the tree's default); other values are in the encoding they arrived with,
//   else the parse's. A value whose decoded text does not give its bytes back, holds characters
//   XML 1.0 cannot hold, or is blanks only (which a reader takes for the empty text), is written
//   as "Hex", so every value reads back as it was.
//
// Failures before the blocks (output naming) and after them (saving, finishing the file) raise
// KeltoException with the class name "KeltoXMLFileWriter" to the caller of the parse. A failure
// while the blocks are written stops the blocks and is reported in the parse results' errors
// (a KeltoException with its message, any other run-time exception as "An unexpected exception
// occured while exporting to XML: " + where the item stands + " (" + the reason + ")"); the document built so far is still saved, but only under
// its temporary ".rbtemp" name, with a warning naming it: an incomplete document never takes
// the final name nor replaces an earlier file, and is not recorded as written.
//
// Made by KeltoSupport::NewFileWriter for format 2 (once KeltoWriters::RegisterWriters ran); one
// writer serves one stream. Owned by std::shared_ptr.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "building/KeltoExportOptions.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "foundation/TextDict.h"
#include "model/KeltoItem.h"

class XmlDocument;
class XmlNode;

class KeltoXMLFileWriter : public KeltoItemsTreeBuilder {
public:
    static constexpr int32_t FormatCode = KeltoExportOptions::FormatXML;

    // The writer shares the options; NilObjectException for nullptr. A projectVersion other than
    // "" and "5.5.5" raises KeltoException "invalid version specified for xml export".
    explicit KeltoXMLFileWriter(std::shared_ptr<KeltoExportOptions> options);
    ~KeltoXMLFileWriter() override;

    // The builder's, keeping the value's bytes as they came and noting their encoding.
    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // The export base's: each external item's file goes to a writer of its own.
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& externalTree) override;

protected:
    std::string ClassName() const override { return "KeltoXMLFileWriter"; }
    int32_t FileFormat() const override;
    std::shared_ptr<KeltoProcessing> newFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // The stream has ended: writes the tree (myProcessAll).
    void Ready(const std::shared_ptr<KeltoItemsTree>& finishedTree) override;

private:
    void myProcessAll(const std::shared_ptr<KeltoItemsTree>& itemsTree);
    // Writes the blocks; a failure is reported and answers False.
    bool writeBlocks(const KeltoItem& root);
    void myProcessItems(const std::shared_ptr<KeltoItem>& item, bool isBlock);
    void myProcessItem(const std::shared_ptr<KeltoItem>& item, bool& pendingDecl, bool replacePaths);
    // The property group in compact form when nothing forces the full form (True), else False
    // with isComputed telling whether it is a computed property.
    bool myProcessProperty(const KeltoItem& item, bool& isComputed);
    void writePropertyValue(const KeltoItem& item);
    // The stored paths of the written external file, appended to the block and written.
    void writeReplacedPaths(const std::shared_ptr<KeltoItem>& block, const std::shared_ptr<FolderItem>& written,
                            bool& pendingDecl);
    // A new element for item (named `name`, or by the table when it is empty) under currXMLItem,
    // after a line break, holding `text` as its first child.
    XmlNode& writeItem(const KeltoItem& item, const std::string& text, const std::string& name);
    XmlNode& appendHex(XmlNode& holder, const std::string& bytes);
    void writeLine() { writeLine(*currXMLItem); }
    void writeLine(XmlNode& node);
    std::string translate(const KeltoItem& item, uint32_t tag);
    std::string describeItem(const KeltoItem& item, std::string text);
    // Where an item stands, for messages: its block's name, then the tags down to it.
    static std::string itemPath(const std::shared_ptr<const KeltoItem>& item);

    // --- texts ---
    // The text of a 'Strn' value when it can stand as XML text and gives its bytes back.
    std::optional<std::string> textOf(const KeltoItem& item, const TextEncoding* itemEncoding) const;
    // The display text of a child of a group whose children are read in `inherited`.
    std::string displayText(const KeltoItem& item, const TextEncoding* itemEncoding) const;
    // The encoding a textual child at index of children is read in ('Enco' rules).
    static const TextEncoding* encodingAt(const KeltoItemList& children, size_t index, const TextEncoding* inherited);
    // A text for an attribute; KeltoException naming `what` when XML cannot hold it.
    std::string attributeText(const std::string& text, const std::string& what) const;

    // --- property order (KeltoXMLPropertyOrder.cpp) ---
    void readPropOrders();
    // Sets the order values of a control's members and sorts `members` by them.
    void sortProperties(KeltoItemList& members, const std::string& className) const;

    int32_t textIsNonPrintable = 0;  // 'Icon' groups open around the item being written
    std::unique_ptr<XmlDocument> xmlDoc;
    XmlNode* currXMLItem = nullptr;
    std::set<uint32_t> suppressedTags;
    std::string versionStr;
    int32_t indent = 0;
    bool optionShortProp = false;
    std::vector<std::string> missingTranslations;
    TextDict<std::string> propOrders;
    bool mIsEncryptedBlock = false;  // the block being written
    std::weak_ptr<KeltoItem> mWritingItem;  // the item being written, for messages
    // The encoding the values of the container being written are read in, as far as known.
    const TextEncoding* mContainerEncoding = nullptr;

    bool mStreamIsXML = false;  // the stream came from an XML project: its texts are UTF-8
    // The encoding each received 'Strn' value came with, by the data its item holds.
    std::unordered_map<const KeltoDataRef*, const TextEncoding*> mReceivedEncodings;
};
