#pragma once
// The reader of XML project files (format code 2): a UTF-8 text whose root element is
// "RBProject", one "block" element per block, one element per item inside, named by the tag-name
// table (KeltoTagTranslator). It loads the whole file at Open and, on each Parse, runs it through
// KeltoXMLParser and turns the element events into one parse-event stream:
// - "RBProject" sends the simulated header ('ZeRE', 1, 0, 0, 20);
// - "block type=... ID=..." sends BlockEnter with a made header ('Blok', tag, ID, zeros) and
//   BlockLeave at its end; a block of type "Encrypted" sends BlockEnter only at the end of its
//   "EncryptedProjectItem" (header from "headerbytes", payload from its "Hex"), then, as the
//   processor answers, the payload's items through a binary reader, nothing, or one 'Ncry' item;
// - an item element holding item elements becomes a group (GroupEnter at its first child, with
//   an ID from getNextGroupID); any other sends one value at its end: 'Rect' from a "Rect" child,
//   bytes from a "Hex" child, 'Int ' for a plain decimal integer text, else 'Strn';
//   "PropertyVal Name=..." comes as a 'PDef' group ('name', 'PVal') and a compact "Property"
//   (attributes Flags, Compatibility, Shared) as a 'Prop' group ('decl', 'flag', 'Comp', 'shrd').
// Values from character data come with UTF-8 as their encoding (whatever 'Enco' items say),
// bytes from hexadecimal with ASCII, rectangles and empty values with none. Element names are
// compared ignoring case; "unknown_" names (KeltoTagTranslator::UnknownTagName, which our writer
// gives tags outside the table) read as the tag they name. An item element whose name is none of
// these (one of a newer development environment) is skipped with its content and a warning
// naming it and its line. The reader reports no progress, writes no errors into the results and
// never sets their encrypted-items flag.
//
// Every problem ends the parse with a KeltoException naming the class, the file and, for what
// the reader finds itself, the line and column: text that is not well-formed XML, a document
// type declaration, an element where it cannot stand, a block type the table does not know, a bad
// attribute, a value that does not fit its form, elements nested deeper than MaxElementDepth.
// An exception of the processor passes unchanged. The events sent before stay sent;
// ProcessFinished is not sent then.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/KeltoDataRef.h"
#include "parsing/KeltoParsingHelper.h"
#include "readers/MadeValues.h"
#include "readers/KeltoXMLParsing.h"

class KeltoXMLParser;
class MemoryBlock;
class TextEncoding;

class KeltoXMLFileReader : public KeltoParsingHelper, private KeltoXMLParsing {
public:
    static constexpr int32_t FormatXML = 2;
    // Root, block, as many nested groups as the binary reader accepts, a value item and its "Hex".
    static constexpr size_t MaxElementDepth = 260;

    KeltoXMLFileReader() = default;

    // Loads the file when its first 512 characters hold "<RBProject" (case ignored); False for
    // another file or a folder, nothing loaded. IsMainPrjFile then tells whether they hold
    // "<block type=\"Project\"". Raises KeltoException "no file specified" for nullptr, "open
    // failed", "read failed" and "out of memory (<length>)".
    bool Open(const std::shared_ptr<FolderItem>& file) override;

    // Sends the events of the loaded file and returns `processor`. `options` must be nullptr,
    // `results` given, `mode` ParseMainFileOnly, and no parse of this reader may be running (a
    // refused nested parse leaves the running one as it was): else KeltoException. Each parse
    // starts from the file's start with a clean element state; group IDs go on rising over all
    // parses of one reader. NilObjectException for a nil processor; KeltoException when nothing
    // was opened.
    std::shared_ptr<KeltoProcessing> Parse(const std::shared_ptr<KeltoProcessing>& processor,
                                           const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                                           const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
                                           const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) override;

    // A fresh reader of whichever registered format recognises the external item's file, or
    // nullptr when the file is missing or no reader recognises it.
    std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) override;
    // This reader finds no external files itself: False, `file` unchanged.
    bool LocateExternalItem(const std::string& name, const std::string& fileName,
                            const std::vector<KeltoPathEntry>& paths, std::shared_ptr<FolderItem>& file) override;
    bool CanParseExternals() const override { return false; }
    // The name sent with every BlockLeave ("" for a main file).
    void SetExternalObjectName(const std::string& name) override { theExtObjName = name; }
    // The recognition of Open, nothing loaded; every failure gives False.
    bool CanOpen(const std::shared_ptr<FolderItem>& file) override;
    int32_t InputFormat() const override { return FormatXML; }

    // The next group ID: 1 for a new reader, then one more on every call. Inline: asked for every
    // group and property value; it wraps instead of overflowing (no file holds that many groups).
    int32_t getNextGroupID() {
        mGrpID = static_cast<int32_t>(static_cast<uint32_t>(mGrpID) + 1);
        return mGrpID;
    }

protected:
    std::string ClassName() const override { return "KeltoXMLFileReader"; }

private:
    // What an open element is; the stack of them is the nesting.
    enum class Element { Root, Block, Item, Hex, Rect, EncryptedItem, Skipped };
    // How a value's bytes are to be read.
    enum class ValueForm { Text, Hex, Rect };
    // No hexadecimal digit waits for its pair (NUL is no digit).
    static constexpr char NoPendingDigit = '\0';
    // One open item element (or "EncryptedProjectItem"), innermost last.
    struct OpenItem {
        uint32_t tag = 0;
        bool isGroup = false;
        int32_t groupID = 0;
        KeltoProcessing* groupSender = nullptr;  // of a group's start and end, in an entered block
    };
    // What the innermost open item has read for its value. Only the innermost item can read one
    // (an item holding items is a group, whose value is its items), so one is kept, started anew
    // at each item's start and reused with its buffers' room from value to value.
    struct OpenValue {
        // The character data, decoded hexadecimal or rectangle bytes; or, for character data
        // that came in one piece as it stands in the file, where it stands there.
        std::string bytes;
        bool inFile = false;
        uint64_t fileOffset = 0;
        size_t fileLength = 0;
        ValueForm form = ValueForm::Text;
        // What the form and the item's element add, set where they start (an item's start
        // restarts only the above): with the form Hex, the byte count its "Hex" announced and a
        // digit whose pair has not come yet; of a "PropertyVal", its Name (where it stands among
        // the made values, and its length); of a compact property, its attributes.
        int64_t hexBytes = 0;
        char pendingHex = NoPendingDigit;
        std::pair<size_t, size_t> propertyName;
        int32_t flags = 0;
        std::string compatibility;
        bool shared = false;

        void Restart() {
            bytes.clear();
            inFile = false;
            form = ValueForm::Text;
        }
    };
    // What an element name inside a block stands for: an item with its tag, "EncryptedProjectItem",
    // "Hex" or "Rect"; Skipped for a name that is none of these.
    struct NameMeaning {
        Element element = Element::Skipped;
        uint32_t tag = 0;
    };
    // The name that came after an element event (a start or end, of what and which tag) the last
    // time, and its meaning. A project repeats its sequences of names (the properties of every
    // control, say), so most names are told by one comparison with the name that stood there
    // before instead of a lookup in the tables.
    struct NamePrediction {
        static constexpr size_t MaxLength = 26;
        static constexpr uint64_t NoEvent = ~uint64_t{0};
        uint64_t event = NoEvent;
        NameMeaning meaning;
        uint8_t length = 0;
        char spelling[MaxLength] = {};
    };
    static constexpr size_t PredictionSlotBits = 9;
    // The open block.
    struct OpenBlock {
        uint32_t tag = 0;
        int32_t id = 0;
        bool skipped = false;
        bool awaitsEncryptedItem = false;  // type "Encrypted" before its "EncryptedProjectItem"
        bool hadEncryptedItem = false;
        std::shared_ptr<MemoryBlock> encryptionHeader;
    };

    bool openSub(const std::shared_ptr<FolderItem>& file, bool loading);
    void resetElementState();
    // Runs the parser over the loaded text, its events going to the element handlers.
    void parseElements();

    // KeltoXMLParsing: the element handlers, which the parser calls directly.
    friend class KeltoXMLParser;
    void xmlStartElement(std::string_view name, const XmlAttributeList& attributes) final;
    void xmlCharacters(std::string_view text) final;
    // What xmlCharacters does with a piece that is not in the parser's copy right after the
    // value's view on the file: lengthens the view all the same where the piece is the file's
    // bytes there, else adds it to the value's bytes or decodes its hexadecimal digits.
    void addCharacters(std::string_view text);
    // Whether the value can still be a view on the file (text, none of it copied).
    bool mayViewFile() const { return mValue.form == ValueForm::Text && mValue.bytes.empty(); }
    // Whether the piece, found in the file at `at`, starts the value's view on the file or
    // follows it there; if so the view takes it in.
    bool lengthensFileValue(std::string_view text, uint64_t at);
    void xmlEndElement() final;
    // Whether character data now can be part of a value (not the white space between elements).
    bool wantsCharacters() const;
    // "RBProject" and its blocks.
    void startOuterElement(std::string_view name, const XmlAttributeList& attributes);
    // Attribute and character-data texts arrive as UTF-8; an empty one has no encoding.
    const TextEncoding* textEncoding(std::string_view text) const { return text.empty() ? nullptr : mUTF8; }

    void startRoot();
    void startBlock(const XmlAttributeList& attributes);
    void startEncryptedItem(const XmlAttributeList& attributes);
    void startHex(const XmlAttributeList& attributes);
    void startRect(const XmlAttributeList& attributes);
    void startItem(std::string_view name, uint32_t tag, const XmlAttributeList& attributes);
    void endBlock();
    void endEncryptedItem();
    void endItem();
    // Starts the innermost item's value.
    OpenItem& openItem();
    void sendValue(uint32_t tag);
    // The value's bytes so far.
    std::string_view valueBytes() const;
    // Copies a value still in the file into the open value, so that more can be added to it.
    void keepValue();
    // Raises unless the value holds exactly the bytes its "Hex" announced (none without one).
    void checkHexValue() const;
    // The form of the innermost open item's value; Text for a group's.
    ValueForm innermostForm() const;

    // The meaning of a name inside a block: lookupTag's, else the value-form elements' names.
    NameMeaning meaningOf(std::string_view name) const;
    // meaningOf through the prediction for the element event before (renewed when it fails).
    NameMeaning predictedMeaning(std::string_view name);
    // Makes the element's start or end the event the next name is predicted after.
    void noteEvent(Element element, uint32_t tag, bool isEnd) {
        mLastEvent = uint64_t{tag} << 8 | uint64_t{static_cast<uint8_t>(element)} << 1 | (isEnd ? 1 : 0);
    }

    // The tag of an element name or block type: the table's, else the reader's own names;
    // False for a name it does not know (tagFromName raises "unknown elem name: ").
    bool lookupTag(std::string_view name, uint32_t& tag) const;
    uint32_t tagFromName(std::string_view name) const;
    // Writes the values as big-endian 32-bit integers from offset 0.
    void fillMemBlk(MemoryBlock& block, std::initializer_list<int32_t> values) const;
    // The attribute as a decimal 32-bit integer; raises for a missing or other text.
    int32_t intAttribute(const XmlAttributeList& attributes, std::string_view name) const;
    // The same for the text of the attribute of that name, nullopt when the tag has none.
    int32_t intValue(std::string_view name, std::optional<std::string_view> text) const;

    // raiseExc with the parser's position beside the message.
    [[noreturn]] void fail(const std::string& message) const;
    // The same for the message followed by the name, and the element handlers' other messages.
    [[noreturn]] void fail(std::string_view message, std::string_view name) const;
    [[noreturn]] void failTooDeep() const;
    [[noreturn]] void failUnknownAttribute(std::string_view name, std::string_view attribute,
                                           std::string_view value) const;
    // Warns of an element whose name is none the reader knows, skipped with its content.
    void warnSkipped(std::string_view name);

    std::shared_ptr<MemoryBlock> prjData;
    MadeValues mMadeValues;  // the values of the parse under way that are not the file's bytes
    std::shared_ptr<KeltoProcessing> processor;  // during Parse only
    // Of the values and groups at the current level: the processor; in an entered block its
    // BlockReceiver, in a group the GroupReceiver of the one its start went to.
    KeltoProcessing* mReceiver = nullptr;
    KeltoXMLParser* theParser = nullptr;         // during Parse only
    std::string theExtObjName;
    int32_t mGrpID = 0;

    // Element state of the parse under way.
    std::vector<Element> mElements;
    std::optional<OpenBlock> mBlock;
    std::vector<OpenItem> mItems;
    OpenValue mValue;  // of mItems.back() when it is no group
    // By the event they follow; they only remember what meaningOf answered, so they hold over
    // parses.
    std::vector<NamePrediction> mPredictions;
    uint64_t mLastEvent = NamePrediction::NoEvent;
    KeltoDataRef mFileValue;  // a view on the file's bytes, moved from value to value
    const KeltoDataRef mNoValue{};  // of an empty value
    const TextEncoding* mUTF8 = nullptr;  // TextEncoding::UTF8(), looked up once per parse
};
