#include "writers/KeltoTextFileWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <typeinfo>

#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "declarations/SourceIndentation.h"
#include "files/KeltoHelperVault.h"
#include "model/KeltoItem.h"
#include "parsing/KeltoReadLimits.h"
#include "platform/BinaryStream.h"
#include "platform/ByteWords.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextDecoding.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"
#include "readers/KeltoTextFormat.h"

namespace Format = KeltoTextFormat;
namespace Binary = BinaryProjectFormat;

namespace {

// A source group with a note line before its source is kept plain.
constexpr std::string_view kNoteLineTag = "ntln";
constexpr std::string_view kSourceIndentation = "\t\t";
constexpr std::string_view kFormatPage = "https://kelto-tools.example/text-project-format";

std::string_view bytesOf(const KeltoDataRef* data) { return data ? data->Bytes() : std::string_view(); }

uint32_t wordAt(std::string_view bytes, size_t offset) { return BigEndian::ReadUInt32(bytes, offset); }

std::string hexOf(std::string_view bytes) { return KeltoHelper::StrToHex(bytes); }

bool holdsLineEnd(uint64_t word) { return ByteWords::HoldsByte(word, '\n') || ByteWords::HoldsByte(word, '\r'); }

uint64_t load4(const char* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Item texts are short: tested eight bytes at a time, the last (or only) eight overlapping the
// ones before, a text of fewer bytes in one word made of overlapping pieces; no call, no loop
// per byte.
bool holdsLineEnd(std::string_view text) {
    const char* const bytes = text.data();
    const size_t size = text.size();
    if (size >= 8) {
        for (size_t at = 0; at + 8 < size; at += 8) {
            if (holdsLineEnd(ByteWords::Load(bytes + at))) {
                return true;
            }
        }
        return holdsLineEnd(ByteWords::Load(bytes + size - 8));
    }
    if (size >= 4) {
        return holdsLineEnd(load4(bytes) | load4(bytes + size - 4) << 32);
    }
    if (size == 0) {
        return false;
    }
    const auto byte = [bytes](size_t at) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[at])); };
    return holdsLineEnd(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
}

constexpr std::string_view kBlanks = "                                            ";
static_assert(kBlanks.size() == KeltoTextFormat::MaxIndentation);

// Whether a reader takes the tag's four bytes back from the start of a line: not cut at a line
// end, a kind separator or a value separator, not trimmed away, not taken for a comment. Asked
// for every line, so the bytes are tested together; only a tag holding the value separator's
// first byte is looked at byte by byte.
bool isCarriedByLines(const char (&tag)[4]) {
    if (Format::IsWhiteSpace(tag[0]) || tag[0] == Format::CommentStart) {
        return false;
    }
    const char padded[8] = {tag[0], tag[1], tag[2], tag[3], 0, 0, 0, 0};
    const uint64_t word = ByteWords::Load(padded);
    if (ByteWords::HoldsByte(word, Format::KindSeparator) || ByteWords::HoldsByte(word, '\n') ||
        ByteWords::HoldsByte(word, '\r')) {
        return false;
    }
    if (!ByteWords::HoldsByte(word, static_cast<unsigned char>(Format::ValueSeparator[0]))) {
        return true;
    }
    return std::string_view(tag, 4).find(Format::ValueSeparator) == std::string_view::npos;
}

// The decimal form of a 32-bit integer (as KeltoHelper::MyStr writes it) at `at`; its end.
char* putDecimal(char* at, int32_t value) {
    return std::to_chars(at, at + 11, value).ptr;
}

std::string_view valueOf(std::string_view line) {
    const size_t at = line.find(Format::ValueSeparator);
    return at == std::string_view::npos ? std::string_view() : line.substr(at + Format::ValueSeparator.size());
}

std::string joined(const std::vector<std::string_view>& parts) {
    std::string text;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index != 0) text += Format::MemberSeparator;
        text += parts[index];
    }
    return text;
}

}  // namespace

KeltoTextFileWriter::KeltoTextFileWriter(std::shared_ptr<KeltoExportOptions> options)
    : KeltoTextFileWriter(std::move(options), ItemLines::ThroughWriteItem) {}

KeltoTextFileWriter::KeltoTextFileWriter(std::shared_ptr<KeltoExportOptions> options, ItemLines itemLines)
    : mItemLines(itemLines) {
    if (!options) {
        throw NilObjectException("KeltoTextFileWriter: no export options");
    }
    optionShowGroupIDs = !options->suppressGrpIDs;
    optionOptimizeOutput = options->optimizedTxtFormat;
    optionSimplifiedOutput = options->simplifiedTxtOutput;
    const std::string_view lineEnd = Strings::EndOfLine();
    Assert(lineEnd.size() <= sizeof mLineEnd.bytes, "a line end of more than two bytes");
    std::memcpy(mLineEnd.bytes, lineEnd.data(), lineEnd.size());
    mLineEnd.size = lineEnd.size();
    SetExportOptions(std::move(options));
}

int32_t KeltoTextFileWriter::FileFormat() const { return Format::FormatCode; }

std::shared_ptr<KeltoProcessing> KeltoTextFileWriter::newFileWriter(const std::shared_ptr<FolderItem>& file,
                                                                    int32_t format) {
    return KeltoSupport::NewFileWriter(file, format, mExportOptions);
}

bool KeltoTextFileWriter::FileStart(const KeltoDataRef*) { return false; }

void KeltoTextFileWriter::BlockComplete(const std::vector<std::string>&, const std::string&, uint32_t, int32_t, bool,
                                        int32_t, const std::shared_ptr<FolderItem>&) {}

void KeltoTextFileWriter::FileEnd() {}

std::string KeltoTextFileWriter::buildFirstHdrLine(std::string_view identifier) const {
    return std::string(Format::FirstLineMarker) + std::string(identifier) + Format::FieldSeparator +
           KeltoHelper::MyStr(Format::WrittenVersion) + Format::FieldSeparator +
           std::string(Format::FirstLineCommentStart) + "<" + std::string(kFormatPage) + ">";
}

// --- lines ---

std::string_view KeltoTextFileWriter::indented() const { return kBlanks.substr(0, std::min(indent, Format::MaxIndentation)); }

void KeltoTextFileWriter::appendLine(std::string_view line) {
    ++mLinesBuilt;
    mLines.Append(line);
    mLines.Append(mLineEnd.view());
}

std::vector<std::string_view> KeltoTextFileWriter::linesFrom(size_t offset) const {
    std::vector<std::string_view> lines;
    std::string_view rest = mLines.View(offset, mLines.Size());
    while (!rest.empty()) {
        const size_t end = rest.find(mLineEnd.view());
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + mLineEnd.size);
    }
    return lines;
}

std::string_view KeltoTextFileWriter::groupIDText(int32_t groupID) {
    return optionShowGroupIDs ? std::string_view(mNumbers, putDecimal(mNumbers, groupID)) : std::string_view();
}

[[gnu::always_inline]] inline void KeltoTextFileWriter::putItemLine(std::string_view kind, uint32_t tag,
                                                                    std::string_view text) {
    char tagText[4];
    BigEndian::StoreUInt32(tagText, tag);
    uint32_t& carried = mCarriedTags[(tag * 0x9E3779B1u) >> (32 - kCarriedTagBits)];
    if (tag != carried) {
        carried = carriedTag(tag);
    }
    const size_t depth = std::min(indent, Format::MaxIndentation);
    const size_t kindLength = optionSimplifiedOutput ? 0 : 1 + kind.size();
    const size_t length = depth + 4 + kindLength + Format::ValueSeparator.size() + text.size() + mLineEnd.size;
    ++mLinesBuilt;
    char* at = mLines.Extend(length);
    // The whole indentation's room is written (the buffer's slack takes what lies beyond the line's
    // own): a store of fixed size, where one of the line's depth would be a call.
    static_assert(ByteBuffer::Slack >= Format::MaxIndentation);
    std::memcpy(at, kBlanks.data(), Format::MaxIndentation);
    at += depth;
    std::memcpy(at, tagText, 4);
    at += 4;
    // Every kind but that of a value of unknown type is one character: "/", its room and ": " are
    // then one store, and the kind goes into its room.
    if (!optionSimplifiedOutput && kind.size() == 1) {
        static constexpr char kSeparators[4] = {Format::KindSeparator, '?', Format::ValueSeparator[0],
                                                Format::ValueSeparator[1]};
        static_assert(Format::ValueSeparator.size() == 2);
        std::memcpy(at, kSeparators, 4);
        at[1] = kind[0];
        at += 4;
    } else {
        if (!optionSimplifiedOutput) {
            at[0] = Format::KindSeparator;
            at = ByteBuffer::Put(at + 1, kind);
        }
        std::memcpy(at, Format::ValueSeparator.data(), Format::ValueSeparator.size());
        at += Format::ValueSeparator.size();
    }
    at = ByteBuffer::Put(at, text);
    // One store of the line end's room (the slack takes a second byte the line end may not have).
    std::memcpy(at, mLineEnd.bytes, sizeof mLineEnd.bytes);
}

void KeltoTextFileWriter::writeItem(std::string_view kind, uint32_t tag, std::string_view text, TextCheck check) {
    Assert(check == TextCheck::KnownWithoutLineEnd || !holdsLineEnd(text),
           "text contains line delimiter -> must be encoded!");
    putItemLine(kind, tag, text);
}

[[gnu::always_inline]] inline void KeltoTextFileWriter::writeOwnLine(std::string_view kind, uint32_t tag,
                                                                     std::string_view text) {
    if (mLinesThroughWriteItem) {
        writeItem(kind, tag, text, TextCheck::KnownWithoutLineEnd);
    } else {
        putItemLine(kind, tag, text);
    }
}

uint32_t KeltoTextFileWriter::carriedTag(uint32_t tag) const {
    char tagText[4];
    BigEndian::StoreUInt32(tagText, tag);
    if (!isCarriedByLines(tagText)) {
        raiseExc("tag $" + KeltoHelper::Hex8(tag) + " can not be written in a text line");
    }
    return tag;
}

void KeltoTextFileWriter::writeLine(std::string_view line) {
    appendLine(line);
    handOverLines();
}

void KeltoTextFileWriter::countLines(size_t count) {
    mLinesWritten += count;
    // The reader counts the empty line after the last line end too.
    const uint64_t limit = KeltoReadLimits::Current().projectFileLines;
    if (mLinesWritten + 1 > limit) {
        raiseExc(KeltoReadLimits::TooManyLines(mLinesWritten + 1, limit), LastOutputFile());
    }
}

void KeltoTextFileWriter::handOverLines() {
    if (mLinesBuilt == 0) {
        return;
    }
    if (outputStreamOpen()) {
        countLines(mLinesBuilt);
        mLinesBuilt = 0;
        writeOutputPiece(mLines);
        return;
    }
    for (const std::string_view line : linesFrom(0)) {
        blockLines.emplace_back(line);
    }
    mLines.Truncate(0);
    mLinesBuilt = 0;
}

void KeltoTextFileWriter::raiseOutsideBlock(const char* event) const {
    raiseExc(std::string(event) + " outside a block");
}

// --- events ---

void KeltoTextFileWriter::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                                        const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                        const std::shared_ptr<FolderItem>& file, int32_t format) {
    HelperSetup(results, environment);
    Assert(!outputStreamOpen() && !mInBlock, "header already written");
    // The writer's own writeItem is the one that builds lines in place.
    mLinesThroughWriteItem = mItemLines == ItemLines::ThroughWriteItem && typeid(*this) != typeid(KeltoTextFileWriter);
    const std::string_view bytes = bytesOf(header);
    Assert(bytes.size() >= Binary::WordLength && wordAt(bytes, 0) == Binary::FileMagic, "not a valid prj header");
    Assert(static_cast<int64_t>(bytes.size()) >= Binary::MinHeaderLength,
           "block header must be at least 20 bytes long");

    blockLines.clear();
    mLines.Truncate(0);
    mLinesBuilt = 0;
    groupEntered = false;
    blockObjName.clear();
    refuseUnreadableEncoding(file);
    prepareOutputFile(file, format);
    formatLine = optionOptimizeOutput ? Format::OptimizedFormatLine : Format::PlainFormatLine;
    mBlockLinesMode = FileStart(header);
    if (mBlockLinesMode) {
        return;
    }
    // A header line ends at the first line end: a name holding one would not read back.
    const std::string name = file->Name();
    if (name.find_first_of("\r\n") != std::string::npos) {
        raiseExc("the file name holds a line end, which a text project cannot store", file);
    }
    openOutputStream();
    mLinesWritten = 0;
    writeLine(KeltoHelper::UTF8BOM() + buildFirstHdrLine(Format::ProjectIdentifier));
    writeLine(std::string(Format::OrigFileNameKey) + name);
    writeLine(std::string(Format::OrigFormatKey) + KeltoHelper::MyStr(format));
    const std::string typeAndCreator = file->Exists() ? file->MacType() + "," + file->MacCreator() : "";
    if (!typeAndCreator.empty() && typeAndCreator.find_first_of("\r\n") == std::string::npos) {
        writeLine(std::string(Format::MacTypeCreatorKey) + typeAndCreator);
    }
    writeLine(formatLine);
    writeItem({&Format::Kind::FileHeader, 1}, RBTag::ZeRE, hexOf(bytes), TextCheck::KnownWithoutLineEnd);
}

bool KeltoTextFileWriter::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                     bool&, bool&) {
    Assert(outputStreamOpen() || mBlockLinesMode, "BlockEnter without an open output file");
    Assert(!mInBlock && blockLines.empty(), "internal error in BlockEnter");
    const std::string_view bytes = bytesOf(header);
    // The reader takes a block's ID from its header and refuses headers of another length.
    Assert(static_cast<int64_t>(bytes.size()) == Binary::BlockHeaderLength, "block header must be 32 bytes long");
    Assert(wordAt(bytes, Binary::BlockIDOffset) == static_cast<uint32_t>(blockID), "wrong id in block header");
    if (mBlockLinesMode) {
        blockLines.push_back(formatLine);
    }
    // Hexadecimal, as the file header's line: no line end to look for.
    writeItem({&Format::Kind::BlockStart, 1}, tag, hexOf(bytes), TextCheck::KnownWithoutLineEnd);
    ++indent;
    mInBlock = true;
    mBlockTag = tag;
    currBlockIsEncrypted = wordAt(bytes, Binary::BlockEncryptedOffset) != 0;
    mSuppressItemsInThisBlock = false;
    blockContainerID = 0;
    mOpenGroups.clear();
    handleExternalRefsAtBlockEnter(tag);
    textsAtBlockEnter(tag);
    return true;
}

[[gnu::always_inline]] inline std::string_view KeltoTextFileWriter::valueLine(int32_t itemType, uint32_t tag, std::string_view bytes,
                                                std::string_view& kind, std::string& text) {
    const auto type = static_cast<uint32_t>(itemType);
    if (type == Binary::TypeNcry) {
        Assert(currBlockIsEncrypted, "block header is not specifying encryption");
        kind = {&Format::Kind::Encrypted, 1};
        text = Base64::Encode(bytes);
        mSuppressItemsInThisBlock = true;
        return text;
    }
    // A reader expects the payload right after the block's start line and nothing after it.
    Assert(!currBlockIsEncrypted, "encrypted block has unencrypted items");
    switch (type) {
        case Binary::TypeInt:
            Assert(static_cast<int64_t>(bytes.size()) == Binary::IntValueLength, "len must be 4 for ints");
            kind = {&Format::Kind::Int, 1};
            return {mNumbers, putDecimal(mNumbers, static_cast<int32_t>(wordAt(bytes, 0)))};
        case Binary::TypeRect: {
            Assert(static_cast<int64_t>(bytes.size()) == Binary::RectValueLength, "len must be 16 for rects");
            kind = {&Format::Kind::Rect, 1};
            char* end = mNumbers;
            for (size_t offset = 0; offset < bytes.size(); offset += Binary::WordLength) {
                if (offset != 0) *end++ = Format::RectFieldSeparator;
                end = putDecimal(end, static_cast<int32_t>(wordAt(bytes, offset)));
            }
            return {mNumbers, end};
        }
        case Binary::TypeStrn: {
            // Converted in either kind of line, so that every text of the file is in one encoding.
            const std::string_view exported = exportedStrnBytes(tag, bytes);
            if (textIsNonPrintable == 0 && KeltoHelper::IsPrintable(exported)) {
                kind = {&Format::Kind::Text, 1};
                return exported;
            }
            kind = {&Format::Kind::HexText, 1};
            text = hexOf(exported);
            return text;
        }
        default: {
            // The kind carries the type's four bytes: ones that would end the line or its kind
            // early cannot be stored.
            const std::string typeText = KeltoHelper::IntToStr4(type);
            if (!optionSimplifiedOutput && (typeText.find_first_of("\r\n") != std::string::npos ||
                                            typeText.find(Format::ValueSeparator) != std::string::npos)) {
                raiseExc("value type $" + KeltoHelper::Hex8(type) + " can not be written in a text line");
            }
            const std::string message =
                "Unknown value type " + typeText + " passed with tag " + KeltoHelper::IntToStr4(tag);
            // Without results to carry it the error would be lost: it ends the stream instead.
            Assert(parseResults != nullptr, message);
            reportError(message);
            mUnknownKind = std::string(1, Format::Kind::UnknownType) + typeText;
            kind = mUnknownKind;
            text = hexOf(bytes);
            return text;
        }
    }
}

void KeltoTextFileWriter::writeValue(int32_t itemType, uint32_t tag, std::string_view bytes, BytesLife life) {
    noteExportedItem(itemType, tag, bytes, life);
    std::string_view kind;
    const std::string_view text = valueLine(itemType, tag, bytes, kind, mValueText);
    if (tag == RBTag::Cont && mOpenGroups.empty()) {
        blockContainerID = Strings::LeadingInt32(text);
    }
    if (optionSimplifiedOutput && itemType == KeltoItem::TypeInt && tag == RBTag::Enco &&
        text == KeltoHelper::MyStr(TextEncoding::UTF8()->Code())) {
        return;
    }
    // Printable, hexadecimal, decimal or Base64: no line end to look for.
    writeOwnLine(kind, tag, text);
}

void KeltoTextFileWriter::GroupEnter(uint32_t tag, int32_t groupID) {
    requireBlock("GroupEnter");
    Assert(!currBlockIsEncrypted, "encrypted block has unencrypted items");
    handOverPiece();
    mGroupLinesStart = mLines.Size();
    mLinesBeforeGroup = mLinesBuilt;
    writeOwnLine({&Format::Kind::GroupStart, 1}, tag, groupIDText(groupID));
    groupEntered = true;
    mOpenGroups.push_back({tag, groupID});
    textsAtGroupEnter();
    ++indent;
    if (tag == RBTag::Icon) {
        ++textIsNonPrintable;
    }
}

void KeltoTextFileWriter::GroupLeave(uint32_t, int32_t) {
    requireBlock("GroupLeave");
    Assert(!mOpenGroups.empty(), "GroupLeave without GroupEnter");
    const OpenGroup group = mOpenGroups.back();
    mOpenGroups.pop_back();
    textsAtGroupLeave();
    --indent;
    if (!optionOptimizeOutput || !groupEntered || !writeFolded(group)) {
        writeOwnLine({&Format::Kind::GroupEnd, 1}, group.tag, groupIDText(group.id));
    }
    handOverPiece();
    groupEntered = false;
    if (group.tag == RBTag::Icon) {
        --textIsNonPrintable;
    }
}

bool KeltoTextFileWriter::writeFolded(const OpenGroup& group) {
    const FoldedGroup folded = makeOptimizedGroup(group.tag);
    if (folded.text.empty()) {
        return false;
    }
    mLines.Truncate(mGroupLinesStart);
    mLinesBuilt = mLinesBeforeGroup;
    const std::string_view idText = groupIDText(group.id);
    const char kind = folded.sourceGroup ? Format::Kind::SourceGroup : Format::Kind::Group;
    writeItem({&kind, 1}, group.tag, idText.empty() ? folded.text : std::string(idText) + " " + folded.text);
    for (const auto& line : folded.sourceLines) {
        appendLine(line);
    }
    if (folded.sourceGroup) {
        appendLine(std::string(indented()) + Format::MembersClose);
    }
    return true;
}

void KeltoTextFileWriter::BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                                     const std::shared_ptr<FolderItem>& file) {
    requireBlock("BlockLeave");
    Assert(mOpenGroups.empty(), "me.groupLevel=0");
    addUTF8Marks(tag);
    handleExternalRefsAtBlockLeave(tag, file);
    --indent;
    writeItem({&Format::Kind::BlockEnd, 1}, mBlockTag, "");
    handOverLines();
    mInBlock = false;
    mSuppressItemsInThisBlock = false;
    BlockComplete(blockLines, name, tag, blockID, currBlockIsEncrypted, blockContainerID, file);
    blockLines.clear();
}

void KeltoTextFileWriter::ProcessFinished() {
    Assert(!mInBlock, "ProcessFinished inside a block");
    if (outputStreamOpen()) {
        writeItem({&Format::Kind::EndOfItems, 1}, RBTag::ZeRE, "");
    }
    handOverLines();
    FileEnd();
    mBlockLinesMode = false;
    if (!outputStreamOpen()) {
        return;
    }
    writeLine(Format::EndLine);
    writeAllOutput(mLines);
    checkCopyEncoding();
    closeOutputStream();
    finishOutputFile(blockObjName, firstBlockTag);
}

// --- optimized groups ---

KeltoTextFileWriter::FoldedGroup KeltoTextFileWriter::makeOptimizedGroup(uint32_t tag) const {
    std::vector<std::string_view> lines = linesFrom(mGroupLinesStart);
    Assert(!lines.empty(), "makeOptimizedGroup: internal error");
    for (std::string_view& line : lines) {
        line = Format::TrimLeft(line);
    }
    if (!optionSimplifiedOutput) {
        const std::string_view start = lines.front().substr(0, lines.front().find(Format::ValueSeparator));
        if (!KeltoHelper::Equal(start, RBTag::ToStr(tag) + Format::KindSeparator + Format::Kind::GroupStart)) {
            raiseExc("makeOptimizedGroup: internal error");
        }
    }
    if (tag == RBTag::sorc) {
        return foldSource({lines.begin() + 1, lines.end()});
    }
    for (const std::string_view line : lines) {
        if (line.find(Format::MemberSeparator) != std::string_view::npos) {
            return {};
        }
    }
    return {"(" + joined({lines.begin() + 1, lines.end()}) + ")", {}, false};
}

// The reader turns every line after the "d" line, up to a line ")", into a source line with its
// leading white space removed, and puts each trailing 'srbp' member back after the source line
// that its value numbers. So the group is folded only when each of its lines comes back in place.
KeltoTextFileWriter::FoldedGroup KeltoTextFileWriter::foldSource(const std::vector<std::string_view>& members) const {
    // "srcl/S", or "srcl" alone in the simplified form, which has no kinds.
    std::string sourceStart = RBTag::ToStr(RBTag::srcl);
    if (!optionSimplifiedOutput) {
        sourceStart += Format::KindSeparator;
        sourceStart += Format::Kind::Text;
    }
    std::vector<std::string> source;
    std::vector<std::string_view> inlineMembers;
    bool sourceStarted = false;
    for (const std::string_view line : members) {
        const bool isSource = line.starts_with(sourceStart);
        const bool isBreakpoint = !isSource && line.starts_with(Format::SourceBreakpointTag);
        if (sourceStarted && !isSource && !isBreakpoint) {
            return {};
        }
        if (isSource) {
            const std::string_view text = valueOf(line);
            if ((!text.empty() && (Format::IsWhiteSpace(text.front()) || text.front() == Format::CommentStart)) ||
                Format::TrimRight(text) == std::string_view(&Format::MembersClose, 1)) {
                return {};
            }
            source.emplace_back(text);
        } else {
            if (line.starts_with(kNoteLineTag) || line.find(Format::MemberSeparator) != std::string_view::npos) {
                return {};
            }
            // A breakpoint goes back after the source line its value numbers: it must be the one
            // it follows.
            if (isBreakpoint && (source.empty() || Strings::LeadingInt32(valueOf(line)) !=
                                                       static_cast<int64_t>(source.size()) - 1)) {
                return {};
            }
            inlineMembers.push_back(line);
        }
        sourceStarted = sourceStarted || isSource || isBreakpoint;
    }
    // The reader trims the end of a "d" line, and with it the last member's trailing blanks.
    if (!sourceStarted || (!inlineMembers.empty() && Format::IsWhiteSpace(inlineMembers.back().back()))) {
        return {};
    }
    RBSourceReformatting::IndentSource(source, true, kSourceIndentation);
    return {"(" + joined(inlineMembers), std::move(source), true};
}

template class KeltoValueWriter<KeltoTextFileWriter>;
