/*
 * Recognises a project file by its first bytes, takes hold of its data and walks it, turning
 * records into calls on a KeltoProcessing. Opening settles the source: the file-based ways end in
 * takeFileData, while the view overload records a byte range, and Parse works from whichever state
 * was left. Control then runs from traverseAll through traverseBlock to traverseItems, which
 * alternates with traverseGroup for nested groups. Positions are offsets from the start of
 * prjData, and the word reads go through mBytes, which is set just while Parse runs, so the
 * traversal methods depend on being called from there.
 */
#include "readers/KeltoBinaryFileReader.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"
#include "events/KeltoProcessing.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"

namespace Format = BinaryProjectFormat;

namespace {

// How much of a file's start the recognition looks at: the marker, and 'Blok' 'Proj' at 20.
constexpr size_t RecognitionLength = Format::MainFileTagOffset + Format::WordLength;

bool hasFileMagic(std::string_view start) {
    return start.size() >= Format::WordLength && BigEndian::ReadUInt32(start, 0) == Format::FileMagic;
}

// A 20-byte header followed directly by the project block.
bool startsMainProject(std::string_view start) {
    // The size test must come first: both markers are read at fixed offsets and need 28 bytes. A
    // shorter file can still be a valid project file, just not a main one.
    return start.size() >= RecognitionLength &&
           BigEndian::ReadUInt32(start, Format::MainFileMarkerOffset) == Format::BlockMarker &&
           BigEndian::ReadUInt32(start, Format::MainFileTagOffset) == Format::ProjectBlockTag;
}

std::string upperHex(uint32_t value) {
    char digits[9];
    // A 32-bit value has at most eight hex digits, which with the terminator fill the nine chars.
    std::snprintf(digits, sizeof digits, "%X", value);
    return digits;
}

}  // namespace

// --- opening ---

bool KeltoBinaryFileReader::Open(const std::shared_ptr<FolderItem>& file) {
    return withinMemory([&] { return openSub(file, false); });
}

bool KeltoBinaryFileReader::CanOpen(const std::shared_ptr<FolderItem>& file) {
    try {
        // Shares openSub with Open, so both apply the same marker test; the true flag makes it
        // stop before the data is loaded.
        return withinMemory([&] { return openSub(file, true); });
    } catch (const RuntimeException&) {
        return false;
    }
}

bool KeltoBinaryFileReader::openSub(const std::shared_ptr<FolderItem>& file, bool checkOnly) {
    if (!file) {
        raiseExc("No file specified");
    }
    if (file->Directory()) {
        return false;
    }
    const auto stream = file->OpenAsBinaryFile();
    if (!stream) {
        raiseExc("Open failed", file);
    }
    try {
        const std::string start = stream->Read(RecognitionLength);
        if (!hasFileMagic(start)) {
            // Leaving here changes no member, so a source opened earlier stays in force.
            return false;
        }
        // Set before the check-only exit, so CanOpen updates this flag too, although it loads
        // nothing.
        mIsMainPrjFile = startsMainProject(start);
        if (checkOnly) {
            return true;
        }
    } catch (const IOException&) {
        raiseExc("Read failed", file);
    }
    auto data = loadFileData(file, *stream, {"Out of memory", "Read failed"});
    stream->Close();
    // takeFileData repeats the marker test and the main-file test, now on the loaded bytes, and
    // its answer becomes that of Open.
    return takeFileData(std::move(data), file);
}

bool KeltoBinaryFileReader::Open(std::shared_ptr<MemoryBlock> fileData, std::shared_ptr<FolderItem> file) {
    if (!fileData) {
        throw NilObjectException("KeltoBinaryFileReader.Open: no data");
    }
    if (fileData->LittleEndian) {
        raiseExc("data must be in big endian format", file);
    }
    return takeFileData(std::move(fileData), std::move(file));
}

bool KeltoBinaryFileReader::takeFileData(std::shared_ptr<MemoryBlock> fileData, std::shared_ptr<FolderItem> file) {
    const std::string_view bytes = fileData->Bytes();
    // substr shortens the range for data below 28 bytes, so tiny or empty blocks reach the marker
    // test without an exception.
    const std::string_view start = bytes.substr(0, RecognitionLength);
    if (!hasFileMagic(start)) {
        return false;
    }
    mIsMainPrjFile = startsMainProject(start);
    // Members are replaced after the marker has been accepted; refused data leaves the former
    // prjData and prjFile in place.
    prjData = std::move(fileData);
    prjFile = std::move(file);
    mWholeFile = true;
    startPos = endPos = 0;
    return true;
}

void KeltoBinaryFileReader::Open(const KeltoDataRef& data) {
    // A view without a block is accepted: prjData becomes null and Parse then sends no events.
    if (data.ptr() && data.ptr()->LittleEndian) {
        raiseExc("data must be in big endian format");
    }
    prjData = data.ptr();
    prjFile = nullptr;
    mWholeFile = false;
    mIsMainPrjFile = false;
    // The range is kept in offsets of the underlying block, not of the view. A view at 100 with 40
    // bytes gives 100 to 140, and error messages and progress count from the block's start as
    // well.
    startPos = static_cast<int64_t>(data.ofs());
    endPos = startPos + static_cast<int64_t>(data.len());
}

// --- parsing ---

std::shared_ptr<KeltoProcessing> KeltoBinaryFileReader::Parse(
    const std::shared_ptr<KeltoProcessing>& processor, const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
    const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) {
    checkParseArguments(processor, results, mode, options);
    const ParseScope scope(*this, results, environment);
    // One view for all the values, moved from value to value: a value lives for its call.
    mValueView = KeltoDataRef(prjData, 0, 0);
    mBytes = prjData ? prjData->Bytes().data() : nullptr;
    // Holds a reference to mBytes itself, so its destructor clears the member and not a copy of
    // the pointer.
    struct Running {
        const char*& bytes;
        ~Running() { bytes = nullptr; }  // also when the parse ends by an exception
    } running{mBytes};
    withinMemory([&] {
        if (mWholeFile) {
            traverseAll(*processor);
        } else if (prjData) {
            // The item checks compare against endPos alone, so endPos must lie inside the block
            // before the first unchecked word read.
            if (endPos > dataSize()) {
                raiseExc("item range past the end of its data");
            }
            traverseItems(*processor, startPos, endPos, 0);
        }
    });
    return processor;
}

void KeltoBinaryFileReader::traverseAll(KeltoProcessing& processor) {
    const int64_t size = dataSize();
    sendProgress(0);
    // word() reads four bytes without a check, hence the size test on the left of the ||.
    if (size < static_cast<int64_t>(Format::WordLength) || word(0) != Format::FileMagic) {
        raiseExc("bad file header (ZeRE)");
    }
    if (size < Format::MinHeaderLength) {
        raiseExc("file header cut short (" + KeltoHelper::MyStr(size) + " bytes)");
    }
    const int64_t headerLength = int32(Format::HeaderLengthOffset);
    // Lengths are read as signed words, so one with the top bit set turns negative and fails the
    // lower bound.
    if (headerLength < Format::MinHeaderLength || headerLength > size) {
        raiseExc("bad file header length (" + KeltoHelper::MyStr(headerLength) + ")");
    }
    // Covers the whole stored header length, including bytes beyond the first 20.
    const KeltoDataRef header = view(0, headerLength);
    processor.ProcessHeader(&header, parseResults, parseEnv, prjFile, FormatBinary);

    int64_t position = headerLength;
    // At the top of each round, position lies within the data, just after the header or the
    // previous block. The end marker is the one regular way out; bytes after it are not examined.
    for (;;) {
        if (size - position < static_cast<int64_t>(Format::WordLength)) {
            raiseExc("file ends without end marker (EOF!)");
        }
        const uint32_t marker = word(position);
        if (marker == Format::EndMarker) {
            break;
        }
        if (marker != Format::BlockMarker) {
            raiseExc("bad block header (Blok): " + RBTag::ToStr(marker));
        }
        if (size - position < Format::BlockHeaderLength) {
            raiseAt("block header cut short", position);
        }
        const int64_t length = int32(position + Format::BlockLengthOffset);
        // The lower bound also makes each round advance by at least 32 bytes. The upper bound is
        // what remains: at position 20 of a 2072-byte file, a block of 2048 passes and leaves 4
        // bytes for the end marker.
        if (length < Format::BlockHeaderLength || length > size - position) {
            raiseAt("bad block length " + KeltoHelper::MyStr(length), position);
        }
        traverseBlock(processor, position, length);
        position += length;
    }
    processor.ProcessFinished();
    // A negative position makes sendProgress report the total.
    sendProgress(-1);
}

void KeltoBinaryFileReader::traverseBlock(KeltoProcessing& processor, int64_t position, int64_t length) {
    const uint32_t tag = word(position + Format::BlockTagOffset);
    const int32_t blockID = int32(position + Format::BlockIDOffset);
    const auto header = view(position, Format::BlockHeaderLength);
    const auto payload = view(position + Format::BlockHeaderLength, length - Format::BlockHeaderLength);
    bool isEncrypted = int32(position + Format::BlockEncryptedOffset) != 0;
    bool skipBlock = false;
    const bool entered = processor.BlockEnter(tag, blockID, &header, &payload, isEncrypted, skipBlock);
    // Both flags are read after BlockEnter returns, so the values they hold then choose the route:
    // items one by one for an entered plain block, otherwise the payload as one item, or nothing
    // when skipBlock is set. A block of just 32 bytes gives an empty item range.
    if (entered && !isEncrypted) {
        traverseItems(processor.BlockReceiver(), position + Format::BlockHeaderLength, position + length, 0);
    } else if (!skipBlock) {
        if (isEncrypted) {
            parseResults->hadEncryptedItems = true;
        }
        const uint32_t type = isEncrypted ? Format::TypeNcry : Format::TypeBlok;
        // The undivided payload goes to the processor itself, not to its BlockReceiver.
        processor.ProcessItem(static_cast<int32_t>(type), tag, &payload, currentEncoding());
    }
    // Sent on all three routes, so a BlockEnter that returns is matched by a BlockLeave unless an
    // exception ends the parse.
    processor.BlockLeave(tag, blockID, theExtObjName, nullptr);
}

void KeltoBinaryFileReader::traverseItems(KeltoProcessing& processor, int64_t start, int64_t end, int depth) {
    // The length word n of a 'Strn' or 'Padn' item, whose n bytes must lie inside the range.
    const auto sizedLength = [&](int64_t position) -> int64_t {
        if (end - position < Format::SizedItemHeaderLength) {
            raiseAt("item cut short", position);
        }
        const int64_t n = int32(position + Format::ItemValueOffset);
        // Checks the n bytes without their rounding. In a range with 18 bytes left, n may be at
        // most 6.
        if (n < 0 || n > end - position - Format::SizedItemHeaderLength) {
            raiseAt("bad item length " + KeltoHelper::MyStr(n), position);
        }
        return n;
    };
    const auto send = [&](uint32_t type, uint32_t tag, int64_t at, int64_t length, const TextEncoding* encoding) {
        mValueView.SetRange(static_cast<size_t>(at), static_cast<size_t>(length));
        processor.ProcessItem(static_cast<int32_t>(type), tag, &mValueView, encoding);
    };
    const auto sendFixed = [&](uint32_t type, uint32_t tag, int64_t position, int64_t itemLength, int64_t length) {
        if (end - position < itemLength) {
            raiseAt("item cut short", position);
        }
        // Numbers have no text encoding, hence nullptr; the view starts after tag and type.
        send(type, tag, position + static_cast<int64_t>(Format::ItemValueOffset), length, nullptr);
    };

    int64_t position = start;
    int64_t itemStart = start;  // of the last item, which may run past the end
    while (position < end) {
        itemStart = position;
        sendProgress(position);
        // Tag and type need 8 bytes; what follows them is checked per type below.
        if (end - position < Format::ItemHeaderLength) {
            raiseAt("item cut short", position);
        }
        const uint32_t tag = word(position);
        const uint32_t type = word(position + Format::ItemTypeOffset);
        switch (type) {
            case Format::TypeInt:
                sendFixed(type, tag, position, Format::IntItemLength, Format::IntValueLength);
                position += Format::IntItemLength;
                break;
            case Format::TypeRect:
                sendFixed(type, tag, position, Format::RectItemLength, Format::RectValueLength);
                position += Format::RectItemLength;
                break;
            case Format::TypeStrn: {
                const int64_t n = sizedLength(position);
                // The value is handed over without its blanks: n = 5 sends 5 bytes, while the
                // position moves by 20.
                send(type, tag, position + Format::SizedItemHeaderLength, n, currentEncoding());
                // The rounded length may pass the end; the end test below then fails.
                position += Format::StrnItemLength(n);
                break;
            }
            case Format::TypePadn:
                // Padding sends no value, but its length is still checked. There is no rounding: n
                // = 5 moves the position by 17.
                position += Format::PadnItemLength(sizedLength(position));
                break;
            case Format::TypeGrup:
                position = traverseGroup(processor, position, end, depth);
                break;
            default:
                raiseAt("unknown block item type ($" + upperHex(type) + ")", position);
        }
    }
    // Just a text item's rounding can overshoot. With 18 bytes left, n = 5 passes its check, yet
    // the position moves by 20 and ends 2 past the end.
    if (position != end) {
        raiseAt("invalid block end", itemStart);
    }
}

int64_t KeltoBinaryFileReader::traverseGroup(KeltoProcessing& processor, int64_t position, int64_t end, int depth) {
    if (end - position < Format::GroupMembersOffset) {
        raiseAt("item cut short", position);
    }
    const int64_t length = int32(position + Format::ItemValueOffset);
    const int64_t endItem = position + Format::GroupEndItemOffset(length);
    // Makes sure the 12-byte end item fits as well, so it can be read after the members without a
    // further check. For length 24 the members lie at 16 to 36, the end item at 36, and the next
    // item starts at 48.
    if (length < Format::MinGroupLength || end - endItem < Format::GroupEndItemLength) {
        raiseAt("bad group length " + KeltoHelper::MyStr(length), position);
    }
    // Groups directly in a block have depth 0, so 256 nested levels are accepted and the next one
    // is refused before its GroupEnter.
    if (depth >= MaxGroupDepth) {
        raiseAt("groups nested deeper than " + std::to_string(MaxGroupDepth) + " levels", position);
    }
    const uint32_t tag = word(position);
    const int32_t groupID = int32(position + Format::GroupIDOffset);
    processor.GroupEnter(tag, groupID);
    traverseItems(processor.GroupReceiver(), position + Format::GroupMembersOffset, endItem, depth + 1);
    processor.GroupLeave(tag, groupID);
    // Checked after GroupLeave, so a processor has already seen the group closed when a wrong end
    // item raises. The ID must equal the one at the group's start.
    if (word(endItem) != Format::GroupEndTag || word(endItem + Format::ItemTypeOffset) != Format::TypeInt ||
        int32(endItem + Format::ItemValueOffset) != groupID) {
        raiseAt("invalid group end", endItem);
    }
    return endItem + Format::GroupEndItemLength;
}

void KeltoBinaryFileReader::sendProgress(int64_t position) {
    const int64_t total = dataSize();
    reportProgress(position < 0 ? total : position, total, theExtObjName);
}

// --- external items: this reader only names the parser for them ---

std::shared_ptr<KeltoParsing> KeltoBinaryFileReader::CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) {
    if (!file) {
        return nullptr;
    }
    // The new parser comes from the file alone; no state of this reader is passed on.
    return KeltoSupport::NewFileParser(file);
}

bool KeltoBinaryFileReader::LocateExternalItem(const std::string&, const std::string&,
                                               const std::vector<KeltoPathEntry>&, std::shared_ptr<FolderItem>&) {
    return false;
}

// --- data access ---

KeltoDataRef KeltoBinaryFileReader::view(int64_t position, int64_t length) const {
    // The casts need non-negative arguments, which callers ensure by checking lengths first. Each
    // view refers to prjData itself.
    return KeltoDataRef(prjData, static_cast<size_t>(position), static_cast<size_t>(length));
}

// Gives 0 without a block, so size tests need no separate null check.
int64_t KeltoBinaryFileReader::dataSize() const { return prjData ? static_cast<int64_t>(prjData->Size()) : 0; }

void KeltoBinaryFileReader::raiseAt(const std::string& what, int64_t position) const {
    raiseExc(what + " (at offset " + KeltoHelper::MyStr(position) + ")");
}
