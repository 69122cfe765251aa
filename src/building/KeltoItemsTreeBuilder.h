#pragma once
// The processor that turns a parse-event stream into a KeltoItemsTree: a 'ZeRE' root whose data is
// the file header, one 'Blok' item per block (its data a normalised copy of the block header),
// one 'Grup' item per group and one item per value, each hung under the innermost open container.
// The open containers are kept by the tree's filler (KeltoItemFiller), each with its children
// until it closes.
//
// What it decides on the way:
// - Inside an encrypted block (non-zero word at offset 20 of its header) every item is created
//   hidden, except 'Ncry' payloads and items tagged 'Name', 'Cont', 'bCls', 'Supr', 'Intr', 'flag',
//   'bNtr', 'Comp'. The block item itself is visible.
// - Every finished item but the root gets its order value: a value item its OwnIndex as a number;
//   a sortable group (KeltoHelper::IsSortableGroup) with a 'Name', 'name' or 'decl' child the tag's
//   four characters and that child's text; a block with a name the tag and the name; any other
//   block or group the tag and the last four digits of "000" + (OwnIndex + 1). The texts are read
//   when a sort asks for them (KeltoItem::SortValue), in the tree's encoding as it is then.
// - The items are made in the tree's storage, their values views of the bytes received
//   (KeltoItemFiller); the block header is copied.
// - The block header is copied, never changed in place: the copy gets 0 at offset 16 (the length
//   in its file) and, when the block is not encrypted, at 24 and 28; a cloning builder with a new
//   ID writes it at offset 8 of its first block.
// - With export options whose encoding differs from a textual 'Strn' value's, the value is
//   converted into the options' encoding. Otherwise value bytes are kept as received,
//   except in a loading builder (no export options) that receives an XML project's stream: its
//   texts arrive in UTF-8 whatever their items' encodings, so each textual 'Strn' value that
//   comes as UTF-8 is stored in the encoding the tree reads it in, as a binary project holds it:
//   that of the last 'Enco' before it in its container, or of the container's first 'Enco' when
//   none comes before it; a container without one takes its container's, the root the tree's
//   default. A text that encoding cannot hold stays UTF-8, with a warning. (Such a builder
//   expects a reader's stream: a tree's replay sends stored bytes.) When the parse decides the
//   default encoding as it goes (KeltoEncodingMarks), the texts that wait for it are converted
//   when the stream ends, and the tree (and the external trees read meanwhile) then gets it.
// - In reduced mode the tree is marked incomplete and groups, with everything inside them, are
//   left out; blocks and their own values stay.
// - A builder made by CloneForExternalsProcessing files its tree, at the end of each block, in its
//   parent builder's tree under the block's name.
//
// Failures raise KeltoException with the class name "KeltoItemsTreeBuilder"; the parse stops.
// A builder builds one tree.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "building/KeltoProcessingExportHelper.h"
#include "model/KeltoItemFiller.h"

class KeltoItem;
class TextEncoding;

class KeltoItemsTreeBuilder : public KeltoProcessingExportHelper {
public:
    // A builder for loading a project; `reduce` selects reduced mode. No export options: values
    // are stored as received.
    explicit KeltoItemsTreeBuilder(bool reduce);
    // A builder for copying a tree, not reduced, that converts textual values into `encoding`
    // (nullptr: no conversion). With useNewID the stream's first block gets newID as its ID.
    KeltoItemsTreeBuilder(const TextEncoding* encoding, bool useNewID, int32_t newID);

    // The tree built so far; nullptr before ProcessHeader.
    std::shared_ptr<KeltoItemsTree> ItemsTree() const { return tree; }

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    // Raises KeltoException "block header must be at least 32 bytes long" for a missing or shorter
    // header. Always answers True and leaves both flags as they came.
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    // Raises "internal error with group stack" unless the innermost open container is a group of
    // that tag.
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // Makes the root (a view of the header's bytes as its data, sharing its block) and the tree,
    // whose default encoding is the environment's. A second header raises "tree has already been created".
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // Raises "internal error: tree in wrong state" unless the innermost open container is a block.
    // The block's name is `name`, else the text of its 'Name' child. A builder for an external file
    // raises "duplicate externals" when its parent's tree already holds one of that name.
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    // The tree keeps no file that BlockLeave brings: False.
    bool UsesLocatedFiles() const override { return false; }
    // Raises "internal error: tree in wrong state" while a block or group is open. Clears the
    // tree's dirty state and raises Ready.
    void ProcessFinished() override;
    // A builder in the same mode, without export options or new ID, that files its tree in this
    // builder's tree. This builder must be owned by a std::shared_ptr (NilObjectException otherwise).
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    // Forgets the parent builder.
    void ExternalsProcessingFinished() override;

protected:
    std::string ClassName() const override { return "KeltoItemsTreeBuilder"; }
    // Replaced to keep the value path in step with the options, also when they come mid-stream.
    void SetExportOptions(std::shared_ptr<KeltoExportOptions> options) override;

    // The builder's event: the stream has ended and tree is complete. Nothing here.
    virtual void Ready(const std::shared_ptr<KeltoItemsTree>& finishedTree);

    // For a builder that receives one external file: the builder that made it.
    std::shared_ptr<KeltoItemsTreeBuilder> parent;

private:
    // What fills the tree; NilObjectException outside a stream.
    KeltoItemFiller& filler();
    // ProcessItem for a builder with export options or text scopes: a textual value may be
    // converted, or wait for its encoding; an 'Enco' settles the texts that waited for it.
    void processTextAware(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding);
    // ProcessItem off the plain path: an XML stream's value (ValuePath::Texts), or one that may be
    // dropped, hidden or converted.
    void processOtherValue(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding);
    // What a new value of an XML stream means for its text scope: a textual value in UTF-8 is
    // settled, or waits for the scope's encoding; an 'Enco' gives the scope its encoding.
    void noteInTextScope(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding,
                         KeltoItem& item);
    // Works out mValuePath again; called wherever one of its parts changes.
    void updateValuePath();
    // Whether an item of this type and tag is made hidden (inside an encrypted block).
    bool hidden(int32_t itemType, uint32_t tag) const;
    // A finished block's name: the one passed with BlockLeave, else the text of its 'Name' child.
    static std::string nameOfBlock(const KeltoItem& block, const std::string& passedName);
    // A textual value of an XML stream, still in UTF-8: its tag, its item, and whether its bytes
    // are all ASCII. That is told when the item is made, while its bytes are at hand: most texts
    // are, and an encoding that keeps ASCII leaves them as they are without a look at the item.
    struct PendingText {
        uint32_t tag;
        bool ascii;  // beside the tag, where it costs no room
        KeltoItem* item;
    };
    // One open container of an XML stream.
    struct TextScope {
        const TextEncoding* encoding;  // what its texts are read in, as far as known
        bool known;                    // an 'Enco' of its own has come (the root's is the default)
        size_t firstPending;           // where its waiting texts begin in mPendingTexts
    };
    // Only an XML stream has text scopes: the groups of the others pass without a call.
    void enterTextScope() {
        if (!mTextScopes.empty()) {
            openTextScope();
        }
    }
    // The root's scope stays, also after a broken stream's stray leave.
    void leaveTextScope() {
        if (mTextScopes.size() >= 2) {
            closeTextScope();
        }
    }
    void openTextScope();
    void closeTextScope();
    // Converts the texts from `first` on into the encoding in place (nullptr or UTF-8: they stay)
    // and forgets them.
    void settleTexts(std::vector<PendingText>& texts, size_t first, const TextEncoding* encoding);
    // Converts one text into the encoding in place (nullptr or UTF-8: it stays).
    void settleText(uint32_t tag, KeltoItem& item, const TextEncoding* encoding);
    // Converts one text from UTF-8 into an encoding other than UTF-8 in place, unless it would lose
    // characters (a warning then).
    void convertText(uint32_t tag, KeltoItem& item, const TextEncoding& encoding);
    // True unless the environment's encoding may still change (KeltoEncodingMarks).
    bool encodingDecided() const;
    // Gives the tree (and its externals) the decided encoding and converts the texts that waited
    // for it.
    void settleDecidedEncoding();

    std::shared_ptr<KeltoItemsTree> tree;
    // Fills the tree from ProcessHeader to ProcessFinished; it keeps the open containers.
    std::optional<KeltoItemFiller> mFiller;
    // The way ProcessItem takes values, so that the common ones cost one test.
    enum class ValuePath : uint8_t {
        // A stream is open, without export options, outside encrypted blocks and left-out groups,
        // and without text scopes: every value is made visible, as received.
        Plain,
        // The same in an XML stream, whose text scopes note each value.
        Texts,
        // Anything else: values may be dropped, hidden or converted; outside a stream, refused.
        Other,
    };
    ValuePath mValuePath = ValuePath::Other;
    bool mIsEncryptedBlock = false;
    bool mReduceForExternalsOnly = false;
    int32_t mSuppressItems = 0;  // depth of left-out groups; values are dropped while it is not 0
    bool mSuppressGroups = false;
    int32_t mNewID = 0;
    bool mUseNewID = false;
    // Where BlockEnter changes its copy of a block header before the block item takes it.
    std::string mHeaderCopy;
    // The encoding of an XML stream's texts, asked for every value.
    const TextEncoding* const mUTF8;
    // Root first; empty unless this loading builder receives an XML stream.
    std::vector<TextScope> mTextScopes;
    // The texts of the open containers that wait for an 'Enco', each container's (its closed
    // groups' included) behind those of the container it is in: one list for all, so that
    // opening and closing a container costs no list of its own.
    std::vector<PendingText> mPendingTexts;
    // The texts of an XML project (and of external files parsed meanwhile) that wait for the end
    // of the stream that decides the default encoding.
    std::vector<PendingText> mUndecidedTexts;
};
