// The data lines of text project files: decoding one line (tag, kind, value), expanding optimized
// groups, and turning the lines into parse events with the block and group state that keeps the
// event stream well-formed.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "events/KeltoBlockHeader.h"
#include "events/KeltoProcessing.h"
#include "platform/ByteWords.h"
#include "platform/MemoryBlock.h"
#include "platform/TextDecoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoTextFileReader.h"
#include "readers/KeltoTextFormat.h"

namespace Format = KeltoTextFormat;
namespace Binary = BinaryProjectFormat;

namespace {

// The tag under which a text file hands on an encrypted block's payload as one item.
constexpr uint32_t EncryptedItemTag = RBTag::pObj;
constexpr size_t RectFields = 4;
constexpr size_t RectLength = RectFields * 4;

// The four numbers of a rectangle, each as four big-endian bytes; a missing one is 0.
std::array<char, RectLength> rectBytes(std::string_view value) {
    std::array<char, RectLength> bytes;
    const char* at = value.data();
    const char* const end = at + value.size();
    for (size_t field = 0; field < RectFields; ++field) {
        // A plain loop: the fields are a few bytes long, shorter than a call of memchr.
        const char* const start = at;
        while (at != end && *at != Format::RectFieldSeparator) {
            ++at;
        }
        BigEndian::StoreUInt32(bytes.data() + 4 * field,
                               static_cast<uint32_t>(Strings::LeadingInt32(std::string_view(start, static_cast<size_t>(at - start)))));
        if (at != end) {
            ++at;
        }
    }
    return bytes;
}

// The parts between ", " into `parts`; none for an empty text.
void membersOf(std::string_view text, std::vector<std::string_view>& parts) {
    parts.clear();
    while (!text.empty()) {
        const size_t at = text.find(Format::MemberSeparator);
        parts.push_back(text.substr(0, at));
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + Format::MemberSeparator.size());
    }
}

std::string tagText(uint32_t tag) { return "'" + RBTag::ToStr(tag) + "'"; }

// Where the first "/" of a key is, or npos; the first ": " of a line, or npos. Plain loops: both
// stand a few bytes in, where a call of memchr costs more than the search.
size_t kindSeparatorIn(std::string_view key) {
    for (size_t at = 0; at < key.size(); ++at) {
        if (key[at] == Format::KindSeparator) {
            return at;
        }
    }
    return std::string_view::npos;
}

size_t valueSeparatorIn(std::string_view line) {
    static_assert(Format::ValueSeparator.size() == 2);
    for (size_t at = 0; at + 1 < line.size(); ++at) {
        if (line[at] == Format::ValueSeparator[0] && line[at + 1] == Format::ValueSeparator[1]) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The key of a data line in the form nearly every line has: blanks, four tag bytes, "/", a kind
// of one byte, ": ". True, with where the key starts, for a line of that form; False for any other,
// which the general rules read. The general rules give the same tag, kind and value here: the tag
// holds no "/" and no ":", begins with no comment mark nor white space, and the blanks are the
// indentation. Tested on the key's eight bytes at once: a line costs a few branches, all of them
// predicted.
constexpr size_t UsualKeyLength = 8;
[[gnu::always_inline]] inline bool isUsualKey(std::string_view line, size_t& keyStart) {
    constexpr size_t wordLength = sizeof(uint64_t);
    static_assert(UsualKeyLength == wordLength);
    if (line.size() < UsualKeyLength) {
        return false;
    }
    // Fewer than eight blanks, as nearly all lines have, are counted in one step; more eight at a
    // time (a loop over each one would end at a different place from line to line, mispredicted).
    size_t at = static_cast<size_t>(ByteWords::LeadingEqual(ByteWords::Load(line.data()), ' '));
    if (at == wordLength) [[unlikely]] {
        for (size_t blanks = wordLength; blanks == wordLength && line.size() - at >= wordLength; at += blanks) {
            blanks = static_cast<size_t>(ByteWords::LeadingEqual(ByteWords::Load(line.data() + at), ' '));
        }
    }
    if (line.size() - at < UsualKeyLength) {
        return false;
    }
    const uint64_t key = ByteWords::Load(line.data() + at);  // its first byte lowest
    // Of the first six bytes only the fifth is a "/"; the seventh is a ":", none of the first four
    // is; the eighth is a blank; the first is no white space nor comment mark.
    const uint32_t slashes = ByteWords::EqualBits8(key, Format::KindSeparator);
    const uint32_t colons = ByteWords::EqualBits8(key, Format::ValueSeparator[0]);
    constexpr uint32_t slashesSeen = 0b0011'1111;
    constexpr uint32_t colonsSeen = 0b0100'1111;
    const auto first = static_cast<unsigned char>(key);
    if (((slashes & slashesSeen) | (colons & colonsSeen) << 8) != (0b0001'0000 | 0b0100'0000 << 8) ||
        static_cast<char>(key >> 56) != Format::ValueSeparator[1] || first <= ' ' || first == Format::CommentStart) {
        return false;
    }
    keyStart = at;
    return true;
}

// The usual key as it is tested in place, on the word of its eight bytes (the first lowest): a
// "/", ":" and blank at the fifth, seventh and eighth byte, and at the others (the tag's and the
// kind's) a byte from ';' on, none of "/", ":", the comment mark nor white space: a subset of the
// keys isUsualKey takes (tags of digits are left to it). In one pass: with the fixed bytes
// cleared, each byte's low seven bits under its high bit, less the lowest value taken, keep the
// high bit from that value on (no borrow reaches the next byte); 1 for the fixed bytes, which
// must be clear, a high byte taken among the others.
constexpr bool isUsualKeyWord(uint64_t key) {
    constexpr uint64_t fixedBytes = 0x20'3A'00'2F'00000000u;  // the blank, ":", "/"
    constexpr uint64_t lowest = 0x01'01'3B'01'3B3B3B3Bu;      // of the low seven bits that are refused
    constexpr uint64_t otherBytes = 0x00'00'80'00'80808080u;  // the tag and the kind
    const uint64_t differs = key ^ fixedBytes;
    return ((((differs | ByteWords::kHighs) - lowest) | differs) & ByteWords::kHighs) == otherBytes;
}
constexpr uint64_t keyWord(std::string_view key) {
    uint64_t word = 0;
    for (size_t at = 0; at < sizeof word; ++at) word |= uint64_t{static_cast<unsigned char>(key[at])} << (8 * at);
    return word;
}
static_assert(isUsualKeyWord(keyWord("Name/S: ")) && isUsualKeyWord(keyWord("\xC4;~\x80/s: ")));
static_assert(!isUsualKeyWord(keyWord("Ver1/N: ")) && !isUsualKeyWord(keyWord("Name/S:x")) &&
              !isUsualKeyWord(keyWord("Name//: ")) && !isUsualKeyWord(keyWord("#ame/S: ")) &&
              !isUsualKeyWord(keyWord(" ame/S: ")) && !isUsualKeyWord(keyWord("Name\xAFS: ")));

// The number of a group line, whose value is empty more often than not.
int32_t groupNumber(std::string_view value) { return value.empty() ? 0 : Strings::LeadingInt32(value); }

}  // namespace

void KeltoTextFileReader::raiseAtLine(const std::string& message) const {
    const size_t number = mLineStart != nullptr ? mLines->NumberOfLineAt(mLineStart) : 0;
    raiseExc(message + " at line " + KeltoHelper::MyStr(static_cast<int64_t>(number)));
}

// --- decoding ---
// A line's way from the text to its event is inlined into parseFile's loop: the switch on the
// line's kind and the one on its line type become one jump there (each one alone is mispredicted
// on most lines), and nothing is called per line but the processor.

[[gnu::always_inline]] inline bool KeltoTextFileReader::nextSourceLine(SourceLine& line) {
    if (!mExpanded.empty()) {
        line = mExpanded.back();
        mExpanded.pop_back();
        if (mExpanded.empty()) {
            mLines->ReleaseInPlace();  // the file's lines are next
        }
        mLineStart = line.lineStart;
        return true;
    }
    std::string_view text;
    if (mLines->Next(text)) {  // lines are read only inside parseFile, which sets mLines first
        line = {SourceLine::Kind::Line, text, text.data()};
        mLineStart = text.data();
        return true;
    }
    return false;
}

const KeltoDataRef* KeltoTextFileReader::fileValue(std::string_view bytes) {
#ifndef NDEBUG
    const std::string_view file = mFileBytes->Bytes();
    const std::less_equal<const char*> notAfter;
    Assert(notAfter(file.data(), bytes.data()) && notAfter(bytes.data() + bytes.size(), file.data() + file.size()),
           "fileValue: the bytes are not in the file");
#endif
    if (bytes.empty()) {
        return &mNoBytes;
    }
    mFileView.SetRangeInside(static_cast<size_t>(bytes.data() - mFileStart), bytes.size());
    return &mFileView;
}

const KeltoDataRef* KeltoTextFileReader::madeValue(std::string_view bytes) {
    if (bytes.empty()) {
        return &mNoBytes;
    }
    return &mMadeValues.View(mMadeValues.Append(bytes), bytes.size());
}

const KeltoDataRef* KeltoTextFileReader::madeHex(std::string_view hex) {
    if (hex.size() < 2) {
        return &mNoBytes;
    }
    return &mMadeValues.View(mMadeValues.AppendHex(hex), hex.size() / 2);
}

const KeltoDataRef* KeltoTextFileReader::madeInt(int32_t value) { return &mMadeValues.View(mMadeValues.AppendInt(value), 4); }

[[gnu::always_inline]] inline bool KeltoTextFileReader::readUsualLineInPlace(const char*& keyStart, const char*& lineEnd) {
    // Held while expanded lines wait.
    if (!mLines->NextInPlace()) {
        return false;
    }
    const char* const start = mLines->NextStart();
    // The blanks before the key, at most seven: where there are more, the key's first byte is a
    // blank, which the key's test refuses. So the key's bytes stand among those in place.
    constexpr uint64_t blankBytes = ByteWords::kOnes * ' ';
    const size_t blanks = static_cast<unsigned>(std::countr_zero((ByteWords::Load(start) ^ blankBytes) | uint64_t{1} << 63)) / 8;
    if (!isUsualKeyWord(ByteWords::Load(start + blanks))) {
        return false;
    }
    // The line end, CR or LF, is none of the blanks and key bytes taken: the line ends after them.
    const size_t length = mLines->InPlaceLength(start, mLines->LineEndsInPlace(start));
#ifndef NDEBUG
    Assert(length >= blanks + UsualKeyLength, "readUsualLineInPlace: the line ends inside its key");
#endif
    mLines->PassInPlace(length);
    mLineStart = start;
    keyStart = start + blanks;
    lineEnd = start + length;
    return true;
}

[[gnu::always_inline]] inline KeltoTextFileReader::DataLine KeltoTextFileReader::fetchLine() {
    for (;;) {
        // Nearly every line is read in place, its key tested on the bytes loaded for its line end.
        const char* keyStart = nullptr;  // of a usual key
        const char* lineEnd = nullptr;
        if (!readUsualLineInPlace(keyStart, lineEnd)) {
            SourceLine source;
            if (!nextSourceLine(source)) {
                return {LineType::EndOfItems, 0};
            }
            if (source.kind == SourceLine::Kind::SourceText) {
                return {LineType::Strn, RBTag::srcl, fileValue(source.text)};
            }
            if (source.kind == SourceLine::Kind::GroupEnd) {
                return {LineType::EndG, source.tag, nullptr, source.groupID};
            }
            const std::string_view line = source.text;
            size_t blanks = 0;
            if (!isUsualKey(line, blanks)) {
                DataLine decoded;
                if (decodeByGeneralRules(line, decoded)) {
                    return decoded;
                }
                continue;
            }
            keyStart = line.data() + blanks;
            lineEnd = line.data() + line.size();
        }
        // Views without substr's range tests: the key's eight bytes stand inside the line.
        const std::string_view key(keyStart, UsualKeyLength - Format::ValueSeparator.size());
        const char* const valueStart = keyStart + UsualKeyLength;
        // A tag's four characters are its code, big-endian.
        return decodeValue(BigEndian::ReadUInt32(key, 0), key, std::string_view(keyStart + 5, 1),
                           std::string_view(valueStart, static_cast<size_t>(lineEnd - valueStart)));
    }
}

bool KeltoTextFileReader::decodeByGeneralRules(std::string_view line, DataLine& decoded) {
    const size_t separator = valueSeparatorIn(line);
    if (separator == std::string_view::npos) {
        const std::string_view trimmed = Format::Trim(line);
        if (!trimmed.empty() && trimmed.front() != Format::CommentStart) {
            raiseAtLine("invalid line");
        }
        return false;
    }
    const std::string_view key = Format::TrimLeft(line.substr(0, separator));
    if (key.starts_with(Format::CommentStart)) {
        return false;
    }
    const size_t slash = kindSeparatorIn(key);
    std::string_view kind;
    if (slash != std::string_view::npos) {
        kind = key.substr(slash + 1);
        kind = kind.substr(0, kindSeparatorIn(kind));
    }
    decoded = decodeValue(RBTag::ToUInt32(key.substr(0, slash)), key, kind, line.substr(separator + Format::ValueSeparator.size()));
    return true;
}

[[gnu::always_inline]] inline KeltoTextFileReader::DataLine KeltoTextFileReader::decodeValue(
    uint32_t tag, std::string_view key, std::string_view kind, std::string_view value) {
    if (kind.size() != 1) {
        // Also a line without a kind (the display-only form) or with the "?" kind of a value that
        // the writer could not encode: the events have no place for them.
        raiseAtLine("unexpected type: " + std::string(key));
    }
    switch (kind.front()) {
        case 'S':
            return {LineType::Strn, tag, fileValue(value)};
        case 's':
            if (tag == RBTag::ZeRE) {
                // The file header of a file that wrote its texts in Base64, or of an old one that
                // wrote the header and every later "s" text in hexadecimal.
                const std::string decoded = Base64::Decode(value);
                if (decoded.size() < Binary::WordLength) {
                    raiseAtLine("bad file header (ZeRE)");
                }
                if (!Format::StartsWithMarker(decoded, RBTag::ToStr(RBTag::ZeRE))) {
                    mUseHexStrings = true;
                    return {LineType::Header, tag, madeHex(value)};
                }
                return {LineType::Header, tag, madeValue(decoded)};
            }
            return {LineType::Strn, tag, mUseHexStrings ? madeHex(value) : madeValue(Base64::Decode(value))};
        case 'h':
            return {LineType::Strn, tag, madeHex(value)};
        case 'N':
        case 'n':
            return {LineType::Int, tag, madeInt(Strings::LeadingInt32(value))};
        case 'G':
            return {LineType::Grup, tag, nullptr, groupNumber(value)};
        case 'g':
            return {LineType::EndG, tag, nullptr, groupNumber(value)};
        case 'D':
        case 'd':
            return expandGroup(tag, kind.front() == 'd', value);
        case 'R':
        case 'r': {
            const auto rect = rectBytes(value);
            return {LineType::Rect, tag, madeValue({rect.data(), rect.size()})};
        }
        case 'E':
        case 'e':
            return {LineType::Ncry, tag, madeValue(Base64::Decode(value))};
        case 'B':
            // The header in hexadecimal: startBlock decodes it, the events keep none of it.
            return {LineType::Blok, tag, fileValue(value)};
        case 'b':
            return {LineType::Blok, tag, &mNoBytes};
        case 'P':
            return {LineType::Header, tag, madeHex(value)};
        case 'p':
            return {LineType::EndOfItems, tag};
        default:  // "H" among them
            raiseAtLine("unexpected type: " + std::string(key));
    }
}

KeltoTextFileReader::DataLine KeltoTextFileReader::expandGroup(uint32_t tag, bool sourceGroup, std::string_view value) {
    const int32_t groupID = Strings::LeadingInt32(value);
    if (!sourceGroup && !Format::TrimRight(value).ends_with(Format::MembersClose)) {
        raiseAtLine("missing ')' in 'D' group");
    }
    const size_t open = value.find(Format::MembersOpen);
    std::string_view memberText = Format::TrimRight(open == std::string_view::npos ? value : value.substr(open + 1));
    if (!sourceGroup) {
        memberText.remove_suffix(1);  // the ")" checked above
    }
    membersOf(memberText, mMembers);
    const char* const groupLine = mLineStart;

    mSourceLines.clear();
    mBreakpoints.clear();
    if (sourceGroup) {
        // Its source text follows, up to a line ")"; each line becomes a source line item.
        SourceLine line;
        for (;;) {
            if (!nextSourceLine(line)) {
                mLineStart = groupLine;
                raiseAtLine("missing ')' after 'd' group");
            }
            if (line.kind != SourceLine::Kind::Line) {
                raiseAtLine("the source of a 'd' group runs into the lines of an optimized group");
            }
            if (Format::Trim(line.text) == std::string_view(&Format::MembersClose, 1)) {
                break;
            }
            mSourceLines.push_back({SourceLine::Kind::SourceText, Format::TrimLeft(line.text), line.lineStart});
        }
        mLineStart = groupLine;
        // The 'srbp' members that end the member list go back after the source line they number
        // (zero-based), in their order; one followed by another kind of member is dropped.
        size_t firstBreakpoint = mMembers.size();
        while (firstBreakpoint > 0 && mMembers[firstBreakpoint - 1].starts_with(Format::SourceBreakpointTag)) {
            --firstBreakpoint;
        }
        for (size_t index = firstBreakpoint; index < mMembers.size(); ++index) {
            const std::string_view part = mMembers[index];
            const size_t separator = part.find(Format::ValueSeparator);
            const int32_t sourceLine = Strings::LeadingInt32(
                separator == std::string_view::npos ? std::string_view() : part.substr(separator + Format::ValueSeparator.size()));
            if (sourceLine < 0 || static_cast<size_t>(sourceLine) >= mSourceLines.size()) {
                raiseAtLine("'srbp' member names source line " + KeltoHelper::MyStr(sourceLine) + " of " +
                            KeltoHelper::MyStr(static_cast<int64_t>(mSourceLines.size())));
            }
            mBreakpoints.emplace_back(static_cast<size_t>(sourceLine), part);
        }
        std::stable_sort(mBreakpoints.begin(), mBreakpoints.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // Read next, in order: the members (a "d" group's without its 'srbp' ones), each source line
    // followed by its breakpoints, the group's end. The expanded lines are a stack whose last entry
    // comes first, so they go onto it from the end.
    mExpanded.push_back({SourceLine::Kind::GroupEnd, {}, groupLine, tag, groupID});
    auto breakpoint = mBreakpoints.rbegin();
    for (size_t index = mSourceLines.size(); index-- > 0;) {
        for (; breakpoint != mBreakpoints.rend() && breakpoint->first == index; ++breakpoint) {
            mExpanded.push_back({SourceLine::Kind::Line, breakpoint->second, groupLine});
        }
        mExpanded.push_back(mSourceLines[index]);
    }
    for (auto part = mMembers.rbegin(); part != mMembers.rend(); ++part) {
        if (!sourceGroup || !part->starts_with(Format::SourceBreakpointTag)) {
            mExpanded.push_back({SourceLine::Kind::Line, *part, groupLine});
        }
    }
    mLines->HoldInPlace();  // until the expanded lines are read
    return {LineType::Grup, tag, nullptr, groupID};
}

// --- dispatching ---

// Groups are followed in skipped blocks too, so that no block can nest deeper than the bound.
// Inline into parseFile's loop, as a third of the lines start or end a group; the failures apart.
[[gnu::always_inline]] inline void KeltoTextFileReader::enterGroup(KeltoProcessing*& receiver, const DataLine& line) {
    const bool send = inEnteredBlock();
    if (mGroupDepth == MaxGroupDepth) [[unlikely]] {
        raiseAtLine("groups nested deeper than " + KeltoHelper::MyStr(static_cast<int64_t>(MaxGroupDepth)) + " levels");
    }
    mGroups[mGroupDepth++] = {line.tag, line.number, receiver};
    if (send) {
        receiver->GroupEnter(line.tag, line.number);
        receiver = &receiver->GroupReceiver();
        if (mGroupDepth == 1) {
            mGroupsEncoding = currentEncoding();
        }
    }
}

[[gnu::always_inline]] inline void KeltoTextFileReader::leaveGroup(KeltoProcessing*& receiver, const DataLine& line) {
    const bool send = inEnteredBlock();
    if (mGroupDepth == 0 || mGroups[mGroupDepth - 1].tag != line.tag || mGroups[mGroupDepth - 1].id != line.number)
        [[unlikely]] {
        refuseGroupEnd(line.tag, line.number);
    }
    const OpenGroup& group = mGroups[--mGroupDepth];
    receiver = group.sender;
    if (send) {
        receiver->GroupLeave(line.tag, line.number);
    }
}

void KeltoTextFileReader::parseFile(const std::shared_ptr<KeltoProcessing>& processor) {
    if (!mFileBytes) {
        raiseExc("no input file specified");
    }
    mLines.emplace(mFileBytes->Bytes());
    mMadeValues.Restart();
    mFileView = KeltoDataRef(mFileBytes, 0, 0);
    mFileStart = mFileBytes->Bytes().data();
    mExpanded.clear();
    mLineStart = nullptr;
    mUseHexStrings = false;
    mBlockState = BlockState::None;
    mGroupDepth = 0;
    if (simulateHeader) {
        simulateHeader = false;
        sendSimulatedHeader(*processor);
    }
    KeltoProcessing* receiver = processor.get();  // of the values and groups at the current level
    for (;;) {
        const DataLine line = fetchLine();
        switch (line.type) {
            case LineType::EndOfItems:
                if (mBlockState == BlockState::Skipped) {
                    raiseAtLine("wrong state - skipCurrentBlock");
                }
                if (mBlockState != BlockState::None) {
                    raiseAtLine("wrong state - inBlk");
                }
                return;
            case LineType::Header: {
                if (line.tag != RBTag::ZeRE) {
                    raiseAtLine("ZeRE header is missing");
                }
                if (headerSent) {
                    raiseAtLine("a second file header");
                }
                const KeltoDataRef& header = *line.value;
                if (header.len() < static_cast<size_t>(Binary::MinHeaderLength) || header.UInt32Value(0) != Binary::FileMagic) {
                    raiseAtLine("bad file header (ZeRE)");
                }
                processor->ProcessHeader(&header, parseResults, parseEnv, theOrigFile, InputFormat());
                headerSent = true;
                break;
            }
            case LineType::Blok:
                if (mBlockState == BlockState::None) {
                    startBlock(processor, line.tag, *line.value);
                    if (mBlockState == BlockState::Entered) {
                        receiver = &processor->BlockReceiver();
                    }
                } else {
                    endBlock(*processor, line.tag);
                    receiver = processor.get();
                }
                break;
            case LineType::Grup:
                enterGroup(receiver, line);
                break;
            case LineType::EndG:
                leaveGroup(receiver, line);
                break;
            case LineType::Strn:
            case LineType::Int:
            case LineType::Rect:
            case LineType::Ncry:
                if (inEnteredBlock()) {
                    // Only texts are read in the parse's encoding; their bytes stay as they are.
                    receiver->ProcessItem(itemTypeOf(line.type), line.tag, line.value,
                                          line.type == LineType::Strn ? textEncoding() : nullptr);
                }
                break;
        }
    }
}

void KeltoTextFileReader::startBlock(const std::shared_ptr<KeltoProcessing>& processor, uint32_t tag,
                                     const KeltoDataRef& value) {
    if (!headerSent) {
        raiseAtLine("ZeRE header is missing");
    }
    // The header in hexadecimal, as it stands in the file; read before the next line moves its view.
    const std::string_view hex = value.Bytes();
    if (hex.size() / 2 != KeltoBlockHeader::Length) {
        raiseAtLine("bad block header length (" + KeltoHelper::MyStr(static_cast<int64_t>(hex.size() / 2)) + ")");
    }
    std::array<char, KeltoBlockHeader::Length> header;
    KeltoHelper::DecodeHex(hex, header.data());
    const std::string_view headerBytes(header.data(), header.size());
    mBlockTag = tag;
    mBlockID = static_cast<int32_t>(BigEndian::ReadUInt32(headerBytes, KeltoBlockHeader::IDOffset));
    const bool encrypted = BigEndian::ReadUInt32(headerBytes, KeltoBlockHeader::EncryptedOffset) != 0;
    // A text file keeps no block lengths.
    static_assert(KeltoBlockHeader::LengthOffset + 4 <= KeltoBlockHeader::Length);
    BigEndian::StoreUInt32(header.data() + KeltoBlockHeader::LengthOffset, 0);
    std::optional<KeltoDataRef> payload;
    if (encrypted) {
        const DataLine data = fetchLine();
        if (data.type != LineType::Ncry) {
            raiseAtLine("encrypted block must be followed by encrypted data");
        }
        // A block of its own (a copy), which the processor may decrypt in place.
        payload.emplace(*data.value);
    }

    bool isEncrypted = encrypted;
    bool skipBlock = false;
    mBlockState = BlockState::Entered;
    const KeltoDataRef& headerView = *madeValue(headerBytes);
    const KeltoDataRef* const payloadView = payload ? &*payload : nullptr;
    const bool entered = processor->BlockEnter(mBlockTag, mBlockID, &headerView, payloadView, isEncrypted, skipBlock);
    if (entered && isEncrypted) {
        processor->ProcessItem(itemTypeOf(LineType::Ncry), EncryptedItemTag, payloadView, nullptr);
        mBlockState = BlockState::SentWhole;
    } else if (entered && encrypted) {
        // The processor decrypted the payload in place into the items of a binary block.
        parseDecryptedPayload(processor, *payload);
    } else if (!entered && skipBlock) {
        mBlockState = BlockState::Skipped;
    } else if (!entered && encrypted) {
        processor->ProcessItem(itemTypeOf(LineType::Ncry), EncryptedItemTag, payloadView, nullptr);
        mBlockState = BlockState::SentWhole;
    } else if (!entered) {
        raiseAtLine("can not process block as one item");
    }
}

void KeltoTextFileReader::parseDecryptedPayload(const std::shared_ptr<KeltoProcessing>& processor,
                                                const KeltoDataRef& payload) {
    KeltoBinaryFileReader items;
    items.Open(payload);
    try {
        items.Parse(processor, parseResults, ParseMainFileOnly, nullptr, parseEnv);
    } catch (const KeltoException& error) {
        // The binary reader knows no file here: name this one. The processor's own failures pass.
        if (error.Where() != "KeltoBinaryFileReader") {
            throw;
        }
        raiseAtLine("decrypted block: " + error.Msg());
    }
}

void KeltoTextFileReader::endBlock(KeltoProcessing& processor, uint32_t tag) {
    if (mGroupDepth != 0) {
        raiseAtLine("block ends inside group " + tagText(mGroups[mGroupDepth - 1].tag));
    }
    if (tag != mBlockTag) {
        raiseAtLine("block end " + tagText(tag) + " does not match its start " + tagText(mBlockTag));
    }
    mBlockState = BlockState::None;
    processor.BlockLeave(mBlockTag, mBlockID, theExtObjName, nullptr);
}

bool KeltoTextFileReader::inOtherBlockState() const {
    if (mBlockState == BlockState::None) {
        raiseAtLine("item outside a block");
    }
    if (mBlockState == BlockState::SentWhole) {
        raiseAtLine("encrypted block must end after its encrypted data");
    }
    return false;  // skipped
}

void KeltoTextFileReader::refuseGroupEnd(uint32_t tag, int32_t groupID) const {
    if (mGroupDepth == 0) {
        raiseAtLine("group end without group start");
    }
    const OpenGroup& open = mGroups[mGroupDepth - 1];
    raiseAtLine("group end " + tagText(tag) + " " + KeltoHelper::MyStr(groupID) + " does not match " +
                tagText(open.tag) + " " + KeltoHelper::MyStr(open.id));
}
