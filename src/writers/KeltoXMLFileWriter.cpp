/*
 * Turns the event stream of a project into an XML document, one block at a time. ProcessHeader
 * opens the output and the root element; between BlockEnter and BlockLeave a block is only
 * gathered, as a record in mBlock or as a borrowed tree in mTreeBlock, because names, encodings
 * and the order of members can depend on members that come later. BlockLeave then writes it
 * through BlockWriter, and ProcessFinished closes the document and the file. The block rules share
 * the output, the indent, the name tables and mFailed with the writer; once a block has failed,
 * later events are still accepted but no longer recorded or written.
 */
#include "writers/KeltoXMLFileWriter.h"

#include "writers/KeltoBlockRecord.h"
#include "writers/KeltoTreeBlock.h"
#include "writers/KeltoXMLBlockWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperEncodings.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "core/KeltoTagTranslator.h"
#include "core/RBTag.h"
#include "declarations/KeltoHelperDeclarations.h"
#include "events/KeltoBlockHeader.h"
#include "files/KeltoHelperPaths.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"

namespace {

// Never written: a stored password, and two kinds of stored settings.
constexpr uint32_t kSuppressedTags[] = {RBTag::pasw, RBTag::Code("AChp"), RBTag::Code("OPSp")};

// Levels deeper than this all start at the same column (see lineBlanks).
constexpr int32_t kMaxIndent = 44;
// Four big-endian integers of 4 bytes each.
constexpr size_t kRectLength = 16;

// Besides the empty version this is the one the constructor accepts. It turns on the warnings for
// properties that do not fit the compact form.
const std::string kReducedVersion = "5.5.5";

// The names this writer writes besides those of the tag-name table, checked once.
const XmlWriter::Name kVersion("version");
const XmlWriter::Name kType("type");
const XmlWriter::Name kID("ID");
const XmlWriter::Name kNameAttribute("Name");
const XmlWriter::Name kFlags("Flags");
const XmlWriter::Name kCompatibility("Compatibility");
const XmlWriter::Name kShared("Shared");
const XmlWriter::Name kHeaderBytes("headerbytes");
const XmlWriter::Name kBytes("bytes");
const XmlWriter::Name kDeclaration("Declaration");
const XmlWriter::Name kComputedProperty("ComputedProperty");
const XmlWriter::Name kEncryptedProjectItem("EncryptedProjectItem");
const XmlWriter::Name kHex("Hex");
const XmlWriter::Name kRect("Rect");
// In the order of the integers in a rectangle's bytes: writeRect passes names and sides as two
// parallel arrays, so reordering one without the other swaps the sides.
const XmlWriter::Name kRectSides[] = {XmlWriter::Name("left"), XmlWriter::Name("top"), XmlWriter::Name("width"),
                                      XmlWriter::Name("height")};

// An integer as decimal text, in `room`.
std::string_view decimal(int64_t value, std::array<char, 24>& room) {
    // The result is not checked, because 24 characters hold any int64_t: the longest,
    // -9223372036854775808, has 20. The returned view points into `room`, which must outlive it.
    const auto end = std::to_chars(room.data(), room.data() + room.size(), value).ptr;
    return {room.data(), static_cast<size_t>(end - room.data())};
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : separator) + parts[i];
    }
    return out;
}

// Reads two's complement, so FF FF FF FE gives -2. The callers check first that four bytes stand
// at the offset.
int32_t int32At(std::string_view bytes, size_t offset) {
    return static_cast<int32_t>(BigEndian::ReadUInt32(bytes, offset));
}

// The bytes of a view handed over by an event.
std::optional<std::string_view> bytesOf(const KeltoDataRef* data) {
    // No data and empty data stay apart: the first gives nullopt, the second an empty view, and
    // the record is told which of the two it was.
    if (!data) {
        return std::nullopt;
    }
    return data->Bytes();
}

}  // namespace

KeltoXMLFileWriter::KeltoXMLFileWriter(std::shared_ptr<KeltoExportOptions> options) {
    if (!options) {
        throw NilObjectException("KeltoXMLFileWriter: no export options");
    }
    // `options` is moved from here, so what follows reads mExportOptions.
    SetExportOptions(std::move(options));
    readPropOrders();
    versionStr = mExportOptions->projectVersion;
    if (versionStr == kReducedVersion) {
        optionShortProp = true;
    } else if (!versionStr.empty()) {
        raiseExc("invalid version specified for xml export");
    }
}

KeltoXMLFileWriter::~KeltoXMLFileWriter() = default;

int32_t KeltoXMLFileWriter::FileFormat() const { return FormatCode; }

std::shared_ptr<KeltoProcessing> KeltoXMLFileWriter::newFileWriter(const std::shared_ptr<FolderItem>& file,
                                                                   int32_t format) {
    return KeltoSupport::NewFileWriter(file, format, mExportOptions);
}

// BlockEnter sets mInBlock and BlockLeave clears it; the events that belong to a block ask this
// before they touch mBlock.
void KeltoXMLFileWriter::requireBlock(const char* event) const {
    if (!mInBlock) {
        raiseExc(std::string(event) + " outside a block");
    }
}

// --- events ---

void KeltoXMLFileWriter::ProcessHeader(const KeltoDataRef*, const std::shared_ptr<KeltoParseResults>& results,
                                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                       const std::shared_ptr<FolderItem>& file, int32_t format) {
    HelperSetup(results, environment);
    // ProcessFinished does not clear mStarted, so a second header fails this check even after the
    // first document is complete.
    Assert(!mStarted, "header already written");
    mStarted = true;
    mStreamIsXML = format == KeltoExportOptions::FormatXML;
    // Without an environment there is no stream encoding. Texts that no 'Enco' covers are then
    // taken as UTF-8 bytes, without conversion.
    mStreamEncoding = environment ? environment->CurrentEncoding() : nullptr;
    prepareOutputFile(file, format);
    openOutputStream();

    // The output is drained a piece at a time as blocks end: room for a piece and a block beyond.
    mXml.Output().Reserve(2 * OutputPiece);
    missingTranslations.clear();
    indent = 0;
    textIsNonPrintable = 0;
    writeLine();
    // The root element stands in no container, so the function that is asked for outer tags has
    // none to give. There is no block yet either, hence the writer's own translateUncached and not
    // the BlockWriter's.
    mXml.StartElement(translateUncached(RBTag::ZeRE, [] { return std::optional<uint32_t>(); }));
    mXml.Attribute(kVersion, versionStr);
    mXml.Text("");
}

// Keeps the header and writes nothing yet. The block begins as one recorded from events;
// ProcessBlockItems may still switch it to a tree.
bool KeltoXMLFileWriter::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                    bool&, bool&) {
    if (!mStarted) {
        raiseExc("BlockEnter without ProcessHeader");
    }
    Assert(!mInBlock, "BlockEnter inside a block");
    Assert(header && header->len() >= KeltoBlockHeader::Length, "block header must be at least 32 bytes long");
    // The header as a tree keeps it: no length, and in a plain block no reserved words.
    std::string bytes(header->Bytes());
    BinaryProjectFormat::SetWord(bytes, KeltoBlockHeader::LengthOffset, 0);
    // Decides whether the reserved words are cleared: an encrypted block keeps them, since its
    // header is written out in full beside the payload.
    mHeaderEncrypted = BigEndian::ReadUInt32(bytes, KeltoBlockHeader::EncryptedOffset) != 0;
    if (!mHeaderEncrypted) {
        for (const size_t offset : KeltoBlockHeader::ReservedOffsets) {
            BinaryProjectFormat::SetWord(bytes, offset, 0);
        }
    }
    // The record is started even if a tree is offered later, because BlockLeave takes the block's
    // ID and header from it in both cases.
    mBlock.Start(tag, blockID, bytes);
    // A tree is good only for the block in which it was offered.
    mTreeBlock = nullptr;
    mInBlock = true;
    return true;
}

// The same rule as KeltoTreeBlock::Hidden, so that a block hides the same items whether it came as
// events or as a tree. It needs the mHeaderEncrypted of the current block.
bool KeltoXMLFileWriter::hidden(int32_t itemType, uint32_t tag) const {
    return mHeaderEncrypted && KeltoItem::HiddenInEncryptedBlock(itemType, tag);
}

// Does for a value that comes as an event what KeltoTreeBlock::Received does for an item of a
// tree. Null means that the value has no encoding of its own and is read by the 'Enco' rules.
const TextEncoding* KeltoXMLFileWriter::keptEncoding(int32_t itemType, uint32_t tag, bool hasData,
                                                     const TextEncoding* encoding) const {
    return KeltoBlockRecord::KeepsReceivedEncoding(itemType, tag, hasData) ? keptTextEncoding(encoding) : nullptr;
}

const TextEncoding* KeltoXMLFileWriter::keptTextEncoding(const TextEncoding* encoding) const {
    // Textual values are read by the 'Enco' rules, except the UTF-8 texts of an XML project.
    return mStreamIsXML && encoding == TextEncoding::UTF8() ? encoding : nullptr;
}

void KeltoXMLFileWriter::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                     const TextEncoding* encoding) {
    requireBlock("ProcessItem");
    // After a failure the event is still checked for its place, but nothing is recorded, as no
    // further block will be written.
    if (!mFailed) {
        mBlock.AddValue(itemType, tag, bytesOf(data), keptEncoding(itemType, tag, data != nullptr, encoding),
                        hidden(itemType, tag));
    }
}

bool KeltoXMLFileWriter::ProcessBlockItems(const KeltoItem& block, const TextEncoding* encoding) {
    requireBlock("ProcessBlockItems");
    // A tree the events would refuse: they come, and say why.
    if (mFailed || !block.HoldsGroupsAndPlainValues()) {
        return false;
    }
    // Only the address is kept and nothing is copied, so the tree must live and stay unchanged
    // until BlockLeave has written it.
    mTreeBlock = &block;
    mTreeBlockEncoding = encoding;
    return true;
}

void KeltoXMLFileWriter::GroupEnter(uint32_t tag, int32_t) {
    requireBlock("GroupEnter");
    // mFailed is set while BlockLeave writes, not in the middle of a block's events, so a group's
    // opening and closing are either both recorded or both skipped.
    if (!mFailed) {
        mBlock.OpenGroup(tag, hidden(KeltoItem::TypeGrup, tag));
    }
}

void KeltoXMLFileWriter::GroupLeave(uint32_t tag, int32_t) {
    requireBlock("GroupLeave");
    if (!mFailed) {
        Assert(mBlock.CloseGroup(tag), "internal error with group stack");
    }
}

void KeltoXMLFileWriter::BlockLeave(uint32_t, int32_t, const std::string&, const std::shared_ptr<FolderItem>&) {
    requireBlock("BlockLeave");
    // Cleared before anything is written, so that the next BlockEnter is accepted even if this
    // block fails.
    mInBlock = false;
    if (mFailed) {
        return;
    }
    if (mTreeBlock) {
        // The header is viewed inside mBlock, not copied, so mBlock must not be started again
        // while this temporary block is being written.
        writeBlock(KeltoTreeBlock(*mTreeBlock, mBlock.BlockID(), mBlock.Value(mBlock.BlockNode()), mHeaderEncrypted,
                                  keptTextEncoding(mTreeBlockEncoding)));
        mTreeBlock = nullptr;
    } else {
        // The record has to be finished before the rules ask it for members; a group still open at
        // this point is an error in the events.
        Assert(mBlock.Finish(), "internal error: tree in wrong state");
        writeBlock(mBlock);
    }
    // Also reached when the block has just failed, because Write reports its failure and does not
    // throw these exceptions on; what was written up to there is kept.
    writeOutputPiece(mXml.Output());
}

template <class Block>
void KeltoXMLFileWriter::writeBlock(const Block& block) {
    BlockWriter<Block> rules(*this, block);
    // The first block stands for the whole document: ProcessFinished hands its name and tag to
    // finishOutputFile. They are taken now because neither the record nor the tree lasts until
    // then.
    if (!mFirstBlock) {
        mFirstBlock.emplace(rules.SmartName(block.BlockNode()), block.Tag(block.BlockNode()));
    }
    rules.Write();
}

void KeltoXMLFileWriter::ProcessFinished() {
    if (!mStarted) {
        throw NilObjectException("KeltoXMLFileWriter: ProcessFinished without ProcessHeader");
    }
    Assert(!mInBlock, "internal error: tree in wrong state");
    // After a failure `indent` still has the value of the place where writing stopped, so no line
    // is started from it.
    if (!mFailed) {
        writeLine();
    }
    mXml.Finish();
    if (!missingTranslations.empty()) {
        reportWarning("These \"tag\" translations are missing (see notes in the KeltoTagTranslator module): " +
                      joined(missingTranslations, ", "));
    }
    // BlockLeave drains the output by pieces; this takes the rest, including what Finish has
    // added. The stream must be complete and closed before the file is given its final place or
    // kept as incomplete.
    writeAllOutput(mXml.Output());
    closeOutputStream();
    if (!mFailed) {
        // A project without blocks passes an empty name and the tag 0.
        finishOutputFile(mFirstBlock ? mFirstBlock->first : "", mFirstBlock ? mFirstBlock->second : 0);
    } else {
        reportWarning("The incomplete XML document was kept as \"" + mOutputFileRef->Name() +
                      "\"; no earlier file was replaced");
        keepIncompleteOutput();
    }
    SetMainProjectProcessor(nullptr, nullptr);
}

// --- one block ---

template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::Write() {
    // An error that comes before the first member is then reported under the block's own name,
    // because itemPath takes None for the block.
    mWritingItem = Block::None;
    const size_t rootDepth = w.mXml.Depth();
    try {
        const Index block = b.BlockNode();
        // A block counts as encrypted by its header, or because its visible members are all
        // payloads. In both cases writeItem drops whatever is not a payload, and the element's
        // type is "Encrypted" in place of the block's own kind.
        mIsEncryptedBlock = w.mHeaderEncrypted || holdsPayloadsOnly(block);
        // The view points into a name kept by the writer and is used after a further call of
        // translate, so adding a name must not move those already kept.
        const std::string_view type =
            mIsEncryptedBlock ? "Encrypted" : translate(b.Tag(block), Block::Root).Text();
        w.startItemElement(translate(RBTag::Blok, Block::Root));
        w.mXml.Attribute(kType, type);
        std::array<char, 24> room;
        w.mXml.Attribute(kID, decimal(b.BlockID(), room));
        w.mXml.Text("");
        bool pendingDecl = false;
        // The stream's encoding is what the block's members are read in until an 'Enco' says
        // otherwise.
        writeItems(block, w.mStreamEncoding, pendingDecl);
        w.mXml.EndElement();
        return;
    } catch (const KeltoException& error) {
        w.reportError(error.Message());
    } catch (const RuntimeException& error) {
        // mWritingItem is the last item of the block that writeItem was given, so the path leads
        // to the item that failed or to the container being written around it.
        w.reportError("An unexpected exception occured while exporting to XML: " + itemPath(mWritingItem) + " (" +
                      error.Message() + ")");
    }
    // No block is written after this one. That is why `indent` and `textIsNonPrintable`, which the
    // exception left as they were, are not restored.
    w.mFailed = true;
    // Closes what the failed block left open: with a depth of 1 at the start and 4 at the failure,
    // three elements are ended, and the root stays open for ProcessFinished.
    while (w.mXml.Depth() > rootDepth) {
        w.mXml.EndElement();
    }
}

// The optional and the pointer in it say different things. nullopt means that the item names no
// encoding (another type, no value, or not exactly 4 bytes) and leaves the current one in force; a
// pointer replaces the current one.
template <class Block>
std::optional<const TextEncoding*> KeltoXMLFileWriter::BlockWriter<Block>::namedEncoding(Index node) const {
    if (b.Type(node) != KeltoItem::TypeInt || !b.HasValue(node)) {
        return std::nullopt;
    }
    const std::string_view bytes = b.Value(node);
    if (bytes.size() != 4) {
        return std::nullopt;
    }
    return KeltoHelper::Encoding(int32At(bytes, 0));
}

template <class Block>
const TextEncoding* KeltoXMLFileWriter::BlockWriter<Block>::leadingEncoding(Index container,
                                                                           const TextEncoding* own) const {
    const TextEncoding* encoding = own;
    for (const Index member : b.MembersOf(container)) {
        // `followed` changes `encoding` itself. An 'Enco' that names no encoding does not end the
        // search, and with no usable one the result is `own`.
        if (followed(member, encoding)) {
            break;
        }
    }
    return encoding;
}

// Finds several members in one walk. The result is in the order of `tags`, not of the members, so
// callers can bind it by position.
template <class Block>
template <size_t N>
auto KeltoXMLFileWriter::BlockWriter<Block>::membersByTag(Index container, const TextEncoding* own,
                                                         const std::array<uint32_t, N>& tags) const
    -> std::array<Member, N> {
    std::array<Member, N> found;
    found.fill({Block::None, nullptr});
    keepMembers(
        container, own,
        [&](Index member, const TextEncoding* encoding) {
            for (size_t i = 0; i < N; ++i) {
                // A slot is filled once, so of two members with the same tag the first is taken.
                if (found[i].node == Block::None && b.Tag(member) == tags[i]) {
                    found[i] = {member, encoding};
                }
            }
        },
        [&](const TextEncoding* leading) {
            // For the tags name and PVal and the members name, Enco, PVal: name is first kept with
            // `own`, is given the encoding of the 'Enco' here, and PVal then gets that encoding
            // from the walk. Slots still empty are changed too, which does no harm, as their node
            // stays None.
            for (Member& earlier : found) {
                earlier.encoding = leading;
            }
        });
    return found;
}

template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::writeItems(Index container, const TextEncoding* own, bool& pendingDecl) {
    // A control's members in the order of its class; any other container's as they came.
    std::vector<Member> ordered;
    bool replacePaths = false;
    std::shared_ptr<FolderItem> writtenFile;
    switch (b.Tag(container)) {
        case RBTag::Ctrl: {
            // An index, not a pointer, because `ordered` may move its elements as it grows.
            // SIZE_MAX stands for no 'ccls' yet.
            size_t classAt = SIZE_MAX;
            keepMembers(
                container, own,
                [&](Index member, const TextEncoding* encoding) {
                    if (classAt == SIZE_MAX && b.Tag(member) == RBTag::ccls) {
                        classAt = ordered.size();
                    }
                    ordered.push_back({member, encoding});
                },
                [&](const TextEncoding* leading) {
                    for (Member& earlier : ordered) {
                        earlier.encoding = leading;
                    }
                });
            // Without its class a control has no order table: its members keep their own order.
            if (classAt != SIZE_MAX) {
                // Read only after the walk, since an 'Enco' behind the 'ccls' can still change the
                // encoding the class name is read in.
                const Member classItem = ordered[classAt];
                sortProperties(ordered, displayText(classItem.node, classItem.encoding));
            }
            break;
        }
        case RBTag::pExt:
        case RBTag::pEEx: {
            // All stored paths are gathered before the first member is written, because they
            // decide together, with the container's name, whether this container's external file
            // was written by this export.
            std::vector<KeltoPathEntry> stored;
            for (const Index member : b.MembersOf(container)) {
                if (const uint32_t tag = b.Tag(member); w.pathTags.contains(tag)) {
                    // A path item without a value is passed as null, not as an empty value.
                    const KeltoDataRef value(std::string(b.Value(member)), nullptr);
                    stored.emplace_back(tag, w.storedPathValue(tag, b.HasValue(member) ? &value : nullptr));
                }
            }
            writtenFile = w.writtenExternalFor(SmartName(container), stored, nullptr);
            // From here the two halves belong together: writeItem leaves out the stored path
            // items, and writeReplacedPaths adds the new ones after the other members.
            replacePaths = writtenFile != nullptr;
            break;
        }
        default:
            break;
    }
    ++w.indent;
    // Sorting breaks the order in which an 'Enco' takes effect, so each sorted member brings the
    // encoding found for it beforehand. A control without visible members takes the other branch,
    // which then has nothing to walk.
    if (!ordered.empty()) {
        for (const Member& member : ordered) {
            writeItem(valueOf(member.node, container), member.encoding, pendingDecl, replacePaths);
        }
    } else {
        // With the members name, Enco A, text, Enco B, text, the walk starts in A, so name is read
        // in A; the first text is read in A as well, and the second in B.
        const TextEncoding* encoding = leadingEncoding(container, own);
        for (const Index member : b.MembersOf(container)) {
            followed(member, encoding);
            writeItem(valueOf(member, container), encoding, pendingDecl, replacePaths);
        }
    }
    if (replacePaths) {
        writeReplacedPaths(container, writtenFile, pendingDecl);
    }
    --w.indent;
    // Puts the end tag, which the caller writes next, on a line of its own at the container's
    // level; that is why the indent is lowered first.
    w.writeLine();
}

// Replaces the path items that writeItem left out with three computed for the file just written:
// the absolute path, the relative one and the save information. They are made relative to the
// folder of the output file.
template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::writeReplacedPaths(Index container,
                                                                 const std::shared_ptr<FolderItem>& written,
                                                                 bool& pendingDecl) {
    const auto folder = w.mOutputFileRef->Parent();
    if (!folder) {
        throw NilObjectException("KeltoXMLFileWriter: the output file has no folder");
    }
    std::string saveInfo;
    std::string absPath;
    std::string relPath;
    KeltoHelper::ComputePaths(written, folder, w.mExportOptions->newAliasFormat, saveInfo, absPath, relPath);
    const std::pair<uint32_t, const std::string*> paths[] = {
        {KeltoHelper::PathKind::Path, &absPath}, {KeltoHelper::PathKind::Ppth, &relPath}, {KeltoHelper::PathKind::Alis, &saveInfo}};
    // These go through writeItem with replacePaths false, else its test for path tags would drop
    // them like the stored ones.
    for (const auto& [tag, text] : paths) {
        // Our own texts are UTF-8, whatever the container's 'Enco' says.
        writeItem({tag, KeltoItem::TypeStrn, *text, true, TextEncoding::UTF8(), container, Block::None}, nullptr,
                  pendingDecl, false);
    }
}

// Inlined into the walk: most members are the one line of an integer or a text.
template <class Block>
[[gnu::always_inline]] inline void KeltoXMLFileWriter::BlockWriter<Block>::writeItem(const Value& item,
                                                                                    const TextEncoding* encoding,
                                                                                    bool& pendingDecl,
                                                                                    bool replacePaths) {
    // Paths made by this writer have no node; during them the message position stays at the last
    // real item.
    if (item.node != Block::None) {
        mWritingItem = item.node;
    }
    // Groups are dropped here too, with all they hold, so in an encrypted block the walk never
    // goes below the block's own members.
    if (mIsEncryptedBlock && item.type != KeltoItem::TypeNcry) {
        return;
    }
    const XmlWriter::Name* name = nullptr;
    // In a computed property the first 'decl' is written as 'Declaration'. The flag is cleared at
    // once, so a second 'decl' in the same property gets its usual name.
    if (pendingDecl && item.tag == RBTag::decl) {
        pendingDecl = false;
        name = &kDeclaration;
    }
    // A suppressed item is left out without a message, and if it is a group, so is everything in
    // it.
    if ((replacePaths && w.pathTags.contains(item.tag)) ||
        std::ranges::find(kSuppressedTags, item.tag) != std::end(kSuppressedTags)) {
        return;
    }
    XmlWriter& xml = w.mXml;
    // An integer without a value is not taken here: it goes on to writeOtherItem, which throws.
    if (item.type == KeltoItem::TypeInt && item.hasValue) {
        xml.IntegerLine(w.lineBlanks(), translate(item.tag, item.parent), KeltoDataRef::BytesAsInt(item.bytes));
        return;
    }
    // Inside an 'Icon' group the counter is above zero and texts go to writeOtherItem, which
    // writes them in hexadecimal. Elsewhere this happens only to a text that textOf can not give
    // exactly.
    if (item.type == KeltoItem::TypeStrn && w.textIsNonPrintable == 0) {
        if (const auto text = w.textOf(textValue(item), encoding)) {
            xml.TextLine(w.lineBlanks(), name ? *name : translate(item.tag, item.parent), *text);
            return;
        }
    }
    writeOtherItem(item, name, encoding);
}

template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::writeOtherItem(const Value& item, const XmlWriter::Name* name,
                                                             const TextEncoding* encoding) {
    XmlWriter& xml = w.mXml;
    switch (item.type) {
        case KeltoItem::TypeInt:
            throw NilObjectException("KeltoXMLFileWriter: integer without value");
        case KeltoItem::TypeStrn:
            w.startItemElement(name ? *name : translate(item.tag, item.parent));
            xml.Text("");
            w.writeHex(item.bytes);
            xml.EndElement();
            break;
        case KeltoItem::TypeRect:
            w.startItemElement(translate(item.tag, item.parent));
            xml.Text("");
            w.writeRect(item.hasValue, item.bytes);
            xml.EndElement();
            break;
        case KeltoItem::TypeGrup:
            // The encoding in force at the group becomes the group's own, which its members use
            // until they find an 'Enco' of their own.
            writeGroup(item.node, item.parent, encoding);
            break;
        case KeltoItem::TypeNcry:
            // Reached when a block with a plain header mixes payloads with other visible members,
            // because holdsPayloadsOnly is then false.
            w.Assert(mIsEncryptedBlock, "encrypted data inside unencrypted block");
            // The payload of a block, under the block's header.
            w.writeLine();
            xml.StartElement(kEncryptedProjectItem);
            // In an encrypted block writeItem lets no group through, so the payload's parent is
            // the block, and the value of a block is its header.
            xml.Attribute(kHeaderBytes, KeltoHelper::StrToHex(b.Value(item.parent)));
            w.writeHex(item.bytes);
            xml.EndElement();
            break;
        default:
            w.raiseUnknownValueType(item.type, item.tag);
    }
}

void KeltoXMLFileWriter::raiseUnknownValueType(int32_t type, uint32_t tag) const {
    raiseExc("unknown value type " + KeltoHelper::IntToStr4(static_cast<uint32_t>(type)) + " passed with tag " +
             RBTag::ToStr(tag));
}

// Writes a group in one of three shapes: a 'PDef' as a single named value, a 'Prop' in its compact
// form when that loses nothing, and any other group as an element around its members.
template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::writeGroup(Index group, Index parent, const TextEncoding* encoding) {
    const uint32_t tag = b.Tag(group);
    // The outer value is put back at the end, so the effect of an 'Icon' covers its nested groups
    // but not the siblings that follow it.
    const int32_t outerNonPrintable = w.textIsNonPrintable;
    if (tag == RBTag::Icon) {
        ++w.textIsNonPrintable;
    }
    const XmlWriter::Name& name = translate(tag, parent);
    if (tag == RBTag::PDef) {
        writePropertyValue(group, encoding, name);
    } else {
        bool pendingDecl = false;
        PropertyForm property;
        if (tag == RBTag::Prop) {
            property = propertyForm(group, encoding);
            // The element is then named ComputedProperty, and writeItem gives the first 'decl'
            // inside it the name Declaration.
            pendingDecl = property.computed;
        }
        w.startItemElement(property.computed ? kComputedProperty : name);
        XmlWriter& xml = w.mXml;
        if (property.compact) {
            xml.Attribute(kFlags, property.flags);
            xml.Attribute(kCompatibility, property.compatibility);
            // A property without 'shrd' and one whose 'shrd' is 0 are both written without this
            // attribute.
            if (property.shared == "1") {
                xml.Attribute(kShared, "true");
            }
            xml.Text("");
            xml.Text(property.declaration);
        } else {
            xml.Text("");
            writeItems(group, encoding, pendingDecl);
        }
        xml.EndElement();
    }
    w.textIsNonPrintable = outerNonPrintable;
}

template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::writePropertyValue(Index setting, const TextEncoding* encoding,
                                                                 const XmlWriter::Name& elementName) {
    // Both members come from one walk, each with the encoding that holds where it stands, so an
    // 'Enco' between the name and the value is respected.
    const auto [nameAt, valueAt] = membersByTag(setting, encoding, std::array{RBTag::name, RBTag::PVal});
    const auto required = [](const Member& member, uint32_t tag) {
        if (member.node == Block::None) {
            throw NilObjectException("KeltoXMLFileWriter: 'PDef' without '" + RBTag::ToStr(tag) + "'");
        }
    };
    required(nameAt, RBTag::name);
    // The name may point into mConvertedAttribute. That buffer is separate from the one textOf
    // uses, so the name stays valid while the value's text is converted below.
    const XmlWriter::ScannedText name = attributeText(nameAt.node, nameAt.encoding, "property name");
    required(valueAt, RBTag::PVal);
    const Index value = valueAt.node;
    const int32_t type = b.Type(value);
    // A value written as text makes the setting one line.
    XmlWriter& xml = w.mXml;
    // The setting is written as one element with the name as attribute and the value as content,
    // so a 'name' of Left and a 'PVal' of 20 give one line.
    if (type == KeltoItem::TypeInt && b.HasValue(value)) {
        xml.IntegerLine(w.lineBlanks(), elementName, kNameAttribute, name, KeltoDataRef::BytesAsInt(b.Value(value)));
        return;
    }
    std::optional<XmlWriter::ScannedText> text;
    if (type == KeltoItem::TypeStrn) {
        text = w.textOf(textValue(valueOf(value, setting)), valueAt.encoding);
    } else if (type == KeltoItem::TypeInt) {
        text.emplace(std::string_view());  // an integer without a value: the empty text
    }
    // Still empty for a text that can not be written exactly, for a rectangle and for types that
    // are refused; these need the longer form below.
    if (text) {
        xml.TextLine(w.lineBlanks(), elementName, kNameAttribute, name, *text);
        return;
    }
    w.startItemElement(elementName);
    xml.Attribute(kNameAttribute, name.Text());
    xml.Text("");
    switch (type) {
        case KeltoItem::TypeStrn:
            w.writeHex(b.Value(value));
            break;
        case KeltoItem::TypeRect:
            w.writeRect(b.HasValue(value), b.Value(value));
            break;
        default:
            // The element is already open at this point; after the exception Write closes it.
            w.raiseUnknownValueType(type, RBTag::PVal);
    }
    xml.EndElement();
}

// Walks the property's members until one of them does not fit the compact form. It fits if it
// holds at most one each of 'decl', 'flag', 'Comp' and 'shrd', besides 'Enco' items and a 'sorc'
// that only repeats the declaration.
template <class Block>
auto KeltoXMLFileWriter::BlockWriter<Block>::propertyForm(Index property, const TextEncoding* own) -> PropertyForm {
    PropertyForm form;
    const auto [declAt] = membersByTag(property, own, std::array{RBTag::decl});
    if (declAt.node == Block::None) {
        throw NilObjectException("KeltoXMLFileWriter: 'Prop' without 'decl'");
    }
    // The compact form reads back as the texts 'decl' and 'Comp' and the integers 'flag' and 'shrd'
    // (1 or 0), one each: a member it cannot carry exactly keeps the property in full.
    const auto exact = [&](const Member& member, int32_t type) -> std::optional<std::string> {
        if (b.Type(member.node) != type) {
            return std::nullopt;
        }
        if (type == KeltoItem::TypeStrn) {
            const auto text = w.textOf(textValue(valueOf(member.node, property)), member.encoding);
            // Copied, because the text may lie in the buffer that the next textOf writes over.
            return text ? std::optional<std::string>(text->Text()) : std::nullopt;
        }
        // An integer without a value gives the empty text here, not nullopt.
        return printableValue(member.node, nullptr);
    };
    const auto declaration = exact(declAt, KeltoItem::TypeStrn);
    // Even a declaration that has no exact text gets a readable one, which the warning below
    // shows; `full` then keeps the property out of the compact form.
    form.declaration = declaration.value_or(displayText(declAt.node, declAt.encoding));
    bool full = !declaration;
    std::vector<uint32_t> carried;
    const TextEncoding* encoding = leadingEncoding(property, own);
    for (const Index member : b.MembersOf(property)) {
        if (full) {
            break;
        }
        const uint32_t tag = b.Tag(member);
        // An 'Enco' does not force the full form: the compact one holds texts already converted,
        // so it needs only the effect on later members.
        if (tag == RBTag::Enco) {
            followed(member, encoding);
            continue;
        }
        if (tag == RBTag::decl || tag == RBTag::shrd || tag == RBTag::Comp || tag == RBTag::flag) {
            // A second member with the same tag would have no place in the attributes, so it
            // forces the full form.
            full = std::find(carried.begin(), carried.end(), tag) != carried.end();
            carried.push_back(tag);
            // The declaration was already read above, from the first 'decl', which is this one.
            if (tag == RBTag::decl || full) {
                continue;
            }
            const auto text = exact({member, encoding}, tag == RBTag::Comp ? KeltoItem::TypeStrn : KeltoItem::TypeInt);
            // An attribute can say only whether the property is shared, so any other value of
            // 'shrd', such as 2 or none, forces the full form.
            full = !text || (tag == RBTag::shrd && *text != "0" && *text != "1");
            (tag == RBTag::shrd ? form.shared : tag == RBTag::Comp ? form.compatibility : form.flags) = text.value_or("");
        } else if (tag == RBTag::sorc) {
            // Source lines are left out of the compact form if they say nothing new. With the
            // declaration "Width As Integer", the lines "width as integer" and "" pass, while "//
            // note" forces the full form. The view points into form.declaration, which must not
            // change during the loop.
            const std::string_view trimmed = KeltoHelper::Trimmed(form.declaration);
            const TextEncoding* lineEncoding = leadingEncoding(member, encoding);
            for (const Index line : b.MembersOf(member)) {
                if (full) {
                    break;
                }
                followed(line, lineEncoding);
                const std::string text = displayText(line, lineEncoding);
                // Only the declaration is trimmed, so a line that differs from it by a leading
                // blank counts as different.
                full = !text.empty() && !Strings::EqualsIgnoringCase(text, trimmed);
            }
        } else {
            // The walk ends after this member, so the first one that has no place in the compact
            // form decides whether the property counts as computed.
            form.computed = tag == RBTag::CPrg || tag == RBTag::CPrs;
            full = true;
        }
    }
    // The attributes may be partly filled by now; writeGroup reads them only when `compact` is
    // set. The property is written in full for both accepted versions, and the reduced one adds a
    // warning.
    if (full) {
        if (w.optionShortProp) {
            w.reportWarning("Reduced information: " + describeItem(property, form.declaration));
        }
        return form;
    }
    form.declaration = *declaration;
    form.compact = true;
    return form;
}

void KeltoXMLFileWriter::startItemElement(const XmlWriter::Name& name) {
    writeLine();
    mXml.StartElement(name);
}

// The attribute counts the bytes of the value, not the digits that stand for them.
void KeltoXMLFileWriter::writeHex(std::string_view bytes) {
    mXml.StartElement(kHex);
    std::array<char, 24> room;
    mXml.Attribute(kBytes, decimal(static_cast<int64_t>(bytes.size()), room));
    mXml.Text(KeltoHelper::StrToHex(bytes));
    mXml.EndElement();
}

void KeltoXMLFileWriter::writeRect(bool hasValue, std::string_view bytes) {
    Assert(hasValue && bytes.size() == kRectLength, "len must be 16 for rects");
    std::array<int64_t, 4> sides;
    for (size_t i = 0; i < sides.size(); ++i) {
        // Reads at the offsets 0, 4, 8 and 12. The integers are signed, so a left or top side may
        // be negative.
        sides[i] = int32At(bytes, i * 4);
    }
    mXml.IntegerElement(kRect, kRectSides, sides);
}

template <class Block>
bool KeltoXMLFileWriter::BlockWriter<Block>::holdsPayloadsOnly(Index container) const {
    bool holdsAny = false;
    for (const Index child : b.MembersOf(container)) {
        if (b.Type(child) != KeltoItem::TypeNcry) {
            return false;
        }
        holdsAny = true;
    }
    // False for a container without visible members: an empty block under a plain header is not
    // taken for an encrypted one.
    return holdsAny;
}

void KeltoXMLFileWriter::writeLine() { mXml.LineBreak(lineBlanks()); }

// An indent of 3 gives 3 blanks, one of 50 gives 44, and a negative one gives none.
size_t KeltoXMLFileWriter::lineBlanks() const {
    // One blank per level.
    return static_cast<size_t>(std::clamp(indent, 0, kMaxIndent));
}

// Out of line: inlined, the rare miss crowds the walk's hot paths.
template <class Block>
[[gnu::noinline]] const XmlWriter::Name& KeltoXMLFileWriter::BlockWriter<Block>::translateUncached(uint32_t tag, Index parent) {
    // Looks first among the names already settled for this tag under this parent's tag; the full
    // walk through the table is needed only when there is none.
    if (const XmlWriter::Name* const named = parent == Block::None ? nullptr : w.contextName(tag, b.TagOf(parent))) {
        return *named;
    }
    // The containers' tags from the parent outwards, each container found only when asked for.
    auto outerTag = [this, node = parent, stepOut = false]() mutable -> std::optional<uint32_t> {
        // The first call gives the tag of the parent itself and each later one goes a container
        // further out. Above the block comes Root with its own tag, and after it nothing, which
        // ends the walk.
        if (stepOut && node != Block::None) {
            node = b.ParentOf(node);
        }
        stepOut = true;
        return node == Block::None ? std::nullopt : std::optional<uint32_t>(b.TagOf(node));
    };
    return w.translateUncached(tag, outerTag);
}

// Finds the name for the innermost containers the table knows. Each table holds names and, for
// some tags, a further table for the container around them. For a tag T in a container P the first
// round looks up T, and if T has contexts, the second looks up P in T's table. A round that finds
// no name leaves the one found before in place.
template <class OuterTag>
const XmlWriter::Name& KeltoXMLFileWriter::translateUncached(uint32_t tag, OuterTag&& outerTag) {
    const KeltoTagTranslator::TagNames* table = &KeltoTagTranslator::TagToNameTranslations();
    const bool contextFree = !table->contexts.contains(tag);
    const std::string* name = nullptr;
    const std::string* ownName = nullptr;  // the tag's name outside any context
    uint32_t key = tag;
    size_t outerTagsAsked = 0;     // how many containers' tags the table asked for
    uint32_t innermostOuter = 0;   // the first of them
    bool tableEnded = false;       // the walk stopped where the table has no further context
    for (;;) {
        if (const auto found = table->names.find(key); found != table->names.end()) {
            name = &found->second;
        }
        // If the tag has no name outside a context, the first name found further out takes this
        // place, and the check for reading back does not apply to it.
        if (!ownName) {
            ownName = name;
        }
        const auto context = table->contexts.find(key);
        if (context == table->contexts.end()) {
            tableEnded = true;
            break;
        }
        const std::optional<uint32_t> outer = outerTag();
        // The containers ran out while the table still had contexts, so under the same parent but
        // deeper down the answer could differ. `tableEnded` stays false and the name is not kept
        // for this parent.
        if (!outer) {
            break;
        }
        if (outerTagsAsked++ == 0) {
            innermostOuter = *outer;
        }
        table = context->second.get();
        key = *outer;
    }
    // Readers map names back without context: a context's name that stands for another tag
    // ("ItemName", a constant's 'name', for a 'Name' in a constant) would read back as that tag.
    if (name && name != ownName &&
        KeltoTagTranslator::NameToTagTranslations().Lookup(*name, "") != RBTag::ToStr(tag)) {
        name = ownName;
    }
    if (!name || name->empty()) {
        const auto [unknown, isNew] = mUnknownNames.try_emplace(tag);
        // The made-up name is built once per tag, and so the list that ProcessFinished reports
        // names each tag once.
        if (isNew) {
            unknown->second = KeltoTagTranslator::UnknownTagName(tag);
            missingTranslations.push_back(RBTag::ToStr(tag));
        }
        name = &unknown->second;
    }
    // Each name is checked once, when first written.
    auto checked = mCheckedNames.find(name);
    // Names are found by the address of their string, not by its text, so the strings in the table
    // and in mUnknownNames must stay where they are.
    if (checked == mCheckedNames.end()) {
        checked = mCheckedNames.emplace(name, XmlWriter::Name(*name)).first;
    }
    // Without contexts the name depends on the tag alone. A later tag with the same slot replaces
    // this entry, which costs no more than another lookup.
    if (contextFree) {
        mNameCache[nameCacheSlot(tag)] = {tag, &checked->second};
    } else if (tableEnded && outerTagsAsked == 1) {
        // Exactly one container was asked for and the table had nothing further, so the name
        // depends on the tag and its parent alone. After two or more the grandparent matters too,
        // and a key of two tags would give wrong names.
        mContextNames.emplace(contextKey(tag, innermostOuter), &checked->second);
    }
    return checked->second;
}

template <class Block>
std::string KeltoXMLFileWriter::BlockWriter<Block>::SmartName(Index container) const {
    Index name = childByTag(container, RBTag::Name);
    if (name == Block::None) {
        name = childByTag(container, RBTag::name);
    }
    if (name != Block::None) {
        // No encoding is passed, so the name is read in the stream's encoding, whatever an 'Enco'
        // in the container says.
        return printableValue(name, nullptr);
    }
    // An encrypted container that shows nothing but its payload.
    const bool encrypted = (container == b.BlockNode() && w.mHeaderEncrypted) ||
                           hasChildOfType(container, KeltoItem::TypeNcry);
    // childByTag sees visible members only. If something is hidden, the result is the empty text,
    // not "<encrypted>", because the placeholder is meant for containers that have nothing but
    // what they show.
    const bool named = encrypted && !b.MembersOf(container).empty() && !b.HasHiddenChild(container);
    return named ? "<encrypted>" : "";
}

template <class Block>
std::string KeltoXMLFileWriter::BlockWriter<Block>::itemPath(Index item) const {
    std::string path;
    // Goes from the item outwards and puts each step in front, so a 'PVal' in a 'PDef' of a block
    // named Window1 gives "Window1/PDef/PVal". The loop ends because ParentOf leads to Root from
    // any item, even one that has lost its parent.
    for (Index node = item == Block::None ? b.BlockNode() : item; node != Block::Root; node = b.ParentOf(node)) {
        const std::string step = node == b.BlockNode() ? SmartName(node) : RBTag::ToStr(b.Tag(node));
        path = path.empty() ? step : step + "/" + path;
    }
    return path.empty() ? "the project" : path;
}

template <class Block>
std::string KeltoXMLFileWriter::BlockWriter<Block>::describeItem(Index item, std::string text) const {
    // Begins at the item itself and puts the 'name' of each container that has one in front,
    // outermost first: inside a block named Window1, "Width As Integer" becomes "Window1:Width As
    // Integer".
    for (Index node = item; node != Block::Root; node = b.ParentOf(node)) {
        if (const Index name = childByTag(node, RBTag::name); name != Block::None) {
            text = printableValue(name, nullptr) + ":" + text;
        }
    }
    return text;
}

// --- texts ---

// Inlined into its two callers: once a text is scanned, most need nothing more.
[[gnu::always_inline]] inline std::optional<XmlWriter::ScannedText> KeltoXMLFileWriter::exactText(
    const TextValue& item, const XmlWriter::ScannedText& bytes, const TextEncoding* itemEncoding,
    std::string& room) const {
    // The encoding a value came with goes before the one the 'Enco' rules give.
    const TextEncoding* const encoding = item.received ? item.received : itemEncoding;
    // Readers keep a value that is not textual as the document's UTF-8 bytes, and ASCII that the
    // encoding reads as ASCII is its own text: such bytes stand as text when XML holds them.
    if (((!encoding || encoding->KeepsASCII()) && bytes.ASCII()) || !RBTag::IsTextual(item.tag)) {
        // Printable ASCII is made of characters XML holds.
        return (bytes.ASCII() && !bytes.HoldsControls()) || XmlWriter::CanHold(item.bytes)
                   ? std::optional<XmlWriter::ScannedText>(bytes)
                   : std::nullopt;
    }
    // Left for here are textual values with bytes beyond ASCII, or in an encoding that does not
    // keep ASCII. The result then points into `room`, and in the other cases into the item's own
    // bytes.
    return convertedText(item.bytes, encoding, room);
}

// Inlined: the walk asks it of nearly every text.
[[gnu::always_inline]] inline std::optional<XmlWriter::ScannedText> KeltoXMLFileWriter::textOf(
    const TextValue& item, const TextEncoding* itemEncoding) const {
    // The result may point into mConvertedText, which the next call writes over, so callers write
    // or copy it before they ask again. nullopt tells them that the value needs another form, such
    // as hexadecimal.
    const XmlWriter::ScannedText bytes(item.bytes);
    // A text line holds no byte below 32 but TAB.
    if (bytes.HoldsControls()) {
        return std::nullopt;
    }
    const auto text = exactText(item, bytes, itemEncoding, mConvertedText);
    // A reader takes a text of blanks only for the empty text.
    if (text && !text->Text().empty() &&
        std::ranges::all_of(text->Text(), [](char c) { return c == ' ' || c == '\t'; })) {
        return std::nullopt;
    }
    return text;
}

std::optional<XmlWriter::ScannedText> KeltoXMLFileWriter::convertedText(std::string_view bytes,
                                                                        const TextEncoding* encoding,
                                                                        std::string& room) const {
    room = encoding ? encoding->ToUTF8(bytes) : std::string(bytes);
    // The text must convert back to the very same bytes, else a reader would store a different
    // value. This catches bytes the encoding has no character for. Without an encoding only XML's
    // own limits are checked.
    if ((encoding && encoding->FromUTF8(room) != bytes) || !XmlWriter::CanHold(room)) {
        return std::nullopt;
    }
    return XmlWriter::ScannedText(room);
}

// A form for messages, names and comparisons, which need not lead back to the stored bytes. A null
// encoding stands for the stream's.
template <class Block>
std::string KeltoXMLFileWriter::BlockWriter<Block>::printableValue(Index node, const TextEncoding* encoding) const {
    if (!b.HasValue(node)) {
        return "";
    }
    const std::string_view bytes = b.Value(node);
    switch (b.Type(node)) {
        case KeltoItem::TypeInt:
            return KeltoDataRef::BytesAsIntString(bytes);
        case KeltoItem::TypeStrn:
            return KeltoDataRef::BytesAsText(bytes, encoding ? encoding : w.mStreamEncoding);
        case KeltoItem::TypeRect:
            // Bytes behind the sixteenth are ignored, so the sides 10, 20, 300 and 200 give
            // "10,20,300,200". A shorter value falls through to the hexadecimal form.
            if (bytes.size() >= kRectLength) {
                std::string text;
                for (size_t offset = 0; offset < kRectLength; offset += 4) {
                    text += (offset == 0 ? "" : ",") + KeltoHelper::MyStr(int32At(bytes, offset));
                }
                return text;
            }
            break;
        default:
            break;
    }
    return "$" + KeltoHelper::StrToHex(bytes);
}

template <class Block>
std::string KeltoXMLFileWriter::BlockWriter<Block>::displayText(Index node, const TextEncoding* encoding) const {
    if (b.Type(node) != KeltoItem::TypeStrn) {
        return printableValue(node, nullptr);
    }
    // The exact text is preferred, so what is compared or shown matches what would be written. The
    // parent is not needed, because textValue takes only the tag, the bytes and the received
    // encoding.
    if (const auto text = w.textOf(textValue(valueOf(node, Block::None)), encoding)) {
        return std::string(text->Text());
    }
    return printableValue(node, encoding);
}

// Inlined: every property setting asks it of its name.
template <class Block>
[[gnu::always_inline]] inline XmlWriter::ScannedText KeltoXMLFileWriter::BlockWriter<Block>::attributeText(
    Index node, const TextEncoding* encoding, std::string_view what) const {
    if (b.Type(node) != KeltoItem::TypeStrn) {
        refuseAttributeText(node, encoding, what);
    }
    const Value item = valueOf(node, Block::None);
    // Asks exactText and not textOf, whose further limits, on control characters and on texts of
    // blanks only, apply to the content of a text line and not to an attribute.
    const auto text = w.exactText(textValue(item), XmlWriter::ScannedText(item.bytes), encoding, w.mConvertedAttribute);
    if (!text) {
        refuseAttributeText(node, encoding, what);
    }
    return *text;
}

template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::refuseAttributeText(Index node, const TextEncoding* encoding,
                                                                  std::string_view what) const {
    // attributeText comes here for both reasons, so the type is asked again to choose the message.
    if (b.Type(node) != KeltoItem::TypeStrn) {
        w.raiseExc(std::string(what) + " is not a text: " + printableValue(node, nullptr));
    }
    w.raiseExc(std::string(what) + " holds characters that XML can not hold: " + printableValue(node, encoding));
}

// The property order's part of the rules (KeltoXMLPropertyOrder.cpp) reads values through these.
template class KeltoXMLFileWriter::BlockWriter<KeltoBlockRecord>;
// One instantiation for each kind of block that BlockLeave hands to writeBlock; a further kind
// needs its own.
template class KeltoXMLFileWriter::BlockWriter<KeltoTreeBlock>;
