#pragma once
// The reader of text project files (KeltoTextFormat.h): it reads the whole file into one buffer
// and sends its lines, read in place, as one parse-event stream: the file header line as
// ProcessHeader, every block with its groups and values, ProcessFinished. A value is a view into
// the file's bytes where it stands there as it is (an "S" text), else into the bytes the parse
// made (MadeValues). Optimized groups (kinds "D" and "d") are expanded into the lines they stand
// for as they are read; the file's bytes themselves are never changed, so the same opened reader
// can be parsed any number of times with the same events.
//
// Two modes:
// - plain (KeltoTextFileReader()): files of the identifier "PrjText"; the original project file
//   named by "##OrigFileName:" lies in the text file's folder;
// - vault-item mode (KeltoTextFileReader(folder)): one item file of a vault folder (identifier
//   "PrjVaultItem"), which stands for an external item; its stream begins with a simulated file
//   header, and its original file lies where "##OrigRelPath:" leads from the given folder, a
//   missing folder being made there (or "Relocated External Items" when the path leaves it).
// KeltoVaultReader reads whole vault folders with the same machinery.
//
// The progress sink hears (0, 0) when a parse starts and (-1, 0) when it ends, also when it fails.
//
// What a file may hold is bounded, so that no file can cost memory or time out of proportion to
// its size, nor exhaust the stack of those who walk the tree later: its length and its number of
// lines (KeltoReadLimits), the nesting of its groups; every group must end in its own block with its own tag and
// ID, and blocks hold items only between their start and end lines. A file that breaks the format
// or these bounds ends the parse with a KeltoException naming the class, the file and the line
// ("invalid line at line 7"); the events sent before stay with the processor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/RBTag.h"
#include "files/KeltoHelperFiles.h"
#include "parsing/KeltoParsingHelper.h"
#include "readers/MadeValues.h"

class MemoryBlock;

class KeltoTextFileReader : public KeltoParsingHelper {
public:
    static constexpr int32_t FormatText = 3;
    // Deeper group nesting is refused as a broken file.
    static constexpr size_t MaxGroupDepth = 256;

    KeltoTextFileReader();
    // Vault-item mode; `origProjectFolder` is the folder of the vault's project file, from which
    // "##OrigRelPath:" leads to the original file's folder.
    explicit KeltoTextFileReader(std::shared_ptr<FolderItem> origProjectFolder);

    // Reads the file for Parse when its first line names this reader's identifier: False (nothing
    // kept) for another file, a folder, a symbolic link or a missing file. Raises KeltoException
    // "no input file specified" for nullptr, "FileName entry is missing" for a recognised file
    // without a name after "##OrigFileName:", "file too large (...)" and "too many lines (...)"
    // past the limits of KeltoReadLimits, "open failed", "read failed" and "out of memory (...)".
    bool Open(const std::shared_ptr<FolderItem>& file) override;

    // Sends the events of the opened file and returns `processor`. `options` must be nullptr,
    // `results` given and `mode` ParseMainFileOnly, else KeltoException before anything is sent;
    // NilObjectException for a nil processor; KeltoException "no input file specified" when no file
    // was opened, and for a Parse from inside one of this reader's own parses.
    std::shared_ptr<KeltoProcessing> Parse(const std::shared_ptr<KeltoProcessing>& processor,
                                           const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                                           const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
                                           const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) override;

    // A fresh reader of whichever registered format recognises the file; nullptr for a nullptr,
    // missing or unrecognised file.
    std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) override;
    // This reader finds no external files itself: False, `file` unchanged.
    bool LocateExternalItem(const std::string& name, const std::string& fileName,
                            const std::vector<KeltoPathEntry>& paths, std::shared_ptr<FolderItem>& file) override;
    bool CanParseExternals() const override { return false; }
    // The name sent with every BlockLeave and every progress report ("" for a main file).
    void SetExternalObjectName(const std::string& name) override { theExtObjName = name; }
    // Open's test (the first 15 lines of the file's first 64 KiB, whatever its length), nothing
    // kept; every failure gives False. A file too large to open is still recognised, so that
    // Open can say why it is refused.
    bool CanOpen(const std::shared_ptr<FolderItem>& file) override;
    // 3; in vault-item mode (and for vault folders) the "##OrigFormat:" code, 0 without one.
    int32_t InputFormat() const override;

protected:
    std::string ClassName() const override { return "KeltoTextFileReader"; }

    // Whether the first line, up to its first " - ", contains "##RBvx-" + identifier (case
    // ignored). When it does, `version` is the leading number of the fourth '#'-field (0 when that
    // is empty), and for a version below 1 the "#" lines after the first lose the blank after
    // "##OrigFileName:" or "##OrigRelPath:". False for no lines.
    static bool checkFirstHdrLine(std::vector<std::string>& lines, std::string_view identifier, int32_t& version);
    // Makes the file's bytes the input of the next parseFile and `file` the file of later
    // messages. Raises "invalid file header" (naming `file`) when the first line does not name
    // `identifier`.
    void setInput(std::shared_ptr<MemoryBlock> bytes, std::shared_ptr<FolderItem> file, const std::string& identifier);
    // The whole file's bytes, loaded as loadFileData does, within the limits of KeltoReadLimits
    // (its lines counted as KeltoHelper::TextLines splits them).
    std::shared_ptr<MemoryBlock> readText(const std::shared_ptr<FolderItem>& file) const;
    // The file's lines (KeltoHelper::SplitTextLines) within the limits of KeltoReadLimits;
    // count > 0: at most that many of the first 64 KiB, for a probe.
    void readLines(const std::shared_ptr<FolderItem>& file, std::vector<std::string>& lines, int count) const;

    // Parse's frame, which KeltoVaultReader shares: the argument checks, results and environment
    // attached, prepareParse, the start report, sendStream, the end report; on a failure the end
    // report is still sent and the failure passes on.
    virtual void prepareParse();
    virtual void sendStream(const std::shared_ptr<KeltoProcessing>& processor);

    // Sends the events of the input lines, never ProcessFinished. When simulateHeader is set, the
    // simulated file header comes first (and simulateHeader is cleared). The file header is
    // refused when the stream already had one (headerSent); a block before any is refused.
    void parseFile(const std::shared_ptr<KeltoProcessing>& processor);
    // The simulated 20-byte file header as ProcessHeader, naming theOrigFile and InputFormat.
    void sendSimulatedHeader(KeltoProcessing& processor);
    // One progress report (value 0 or -1, total 0); "Process stopped by user" on False.
    void sendProgress(int32_t value);

    std::string firstLineIdentifier;
    std::shared_ptr<FolderItem> theOrigFile;     // the file the stream stands for; set by prepareParse
    std::shared_ptr<FolderItem> theExtOrigDir;   // vault-item mode: the base of "##OrigRelPath:"
    bool simulateHeader = false;
    bool readingFromVault = false;
    int32_t origFileFormat = 0;
    bool headerSent = false;  // the stream under way has had its ProcessHeader

private:
    // What a decoded data line stands for: a value of one of the first four item types, a group's
    // start or end, a block's start or end, the file header, the end of the items. Numbered from
    // 0, so that the parse goes to the line's work by one jump through a table.
    enum class LineType : uint8_t { Strn, Int, Rect, Ncry, Grup, EndG, Blok, Header, EndOfItems };
    static constexpr uint32_t ValueItemTypes[] = {RBTag::Strn, RBTag::Int, RBTag::Rect, RBTag::Ncry};
    static constexpr int32_t itemTypeOf(LineType valueType) {
        return static_cast<int32_t>(ValueItemTypes[static_cast<size_t>(valueType)]);
    }
    // The value is one of the reader's views as the events hand it over (nullptr for a line
    // without one), valid until the next line is read.
    struct DataLine {
        LineType type;
        uint32_t tag;
        const KeltoDataRef* value = nullptr;
        int32_t number = 0;  // the ID of a group line
    };
    // A line of the input or one made by expanding an optimized group, with the file's line it
    // came from: a line to read, a source line of a "d" group (its text), or the end of an
    // expanded group.
    struct SourceLine {
        enum class Kind { Line, SourceText, GroupEnd };
        Kind kind;
        std::string_view text;  // a view on the file's bytes
        const char* lineStart;  // of the file's line, whose number a message gives
        uint32_t tag = 0;    // of a group end
        int32_t groupID = 0;
    };
    // A block's state while its lines are read.
    enum class BlockState { None, Entered, SentWhole, Skipped };
    struct OpenGroup {
        uint32_t tag;
        int32_t id;
        KeltoProcessing* sender;  // of the group's start and end; its GroupReceiver has the contents
    };
    bool openSub(const std::shared_ptr<FolderItem>& file, bool probe);
    void determineOrigFileRef();

    // --- data lines (KeltoTextDataLines.cpp) ---
    // The next line of the input, expanded lines first; False at the end.
    bool nextSourceLine(SourceLine& line);
    // Reads the next line when it is one of the input's whose key has the usual form
    // (KeltoTextDataLines.cpp) and is found in the bytes loaded for its line end: where the key
    // starts and the line ends. Else False, nothing read; so while expanded lines wait (mLines
    // is held for them).
    bool readUsualLineInPlace(const char*& keyStart, const char*& lineEnd);
    // A line's value as the events hand it over: one view per place, moved from value to value,
    // and an empty one for no bytes. Bytes of the file where they stand (every line is a view on
    // the file's bytes):
    const KeltoDataRef* fileValue(std::string_view bytes);
    // a copy of bytes the parse made, among the made values:
    const KeltoDataRef* madeValue(std::string_view bytes);
    // the bytes of hexadecimal text (KeltoHelper::HexToStr), or a number, among the made values.
    const KeltoDataRef* madeHex(std::string_view hex);
    const KeltoDataRef* madeInt(int32_t value);
    // Reads and decodes the next data line, skipping blank and comment lines; 'EndOfItems' at
    // the end of the lines or at a "p" line.
    DataLine fetchLine();
    DataLine decodeValue(uint32_t tag, std::string_view key, std::string_view kind, std::string_view value);
    // A line whose key is not of the usual form; False for a blank or comment line.
    bool decodeByGeneralRules(std::string_view line, DataLine& decoded);
    // Expands a "D" or "d" line in front of the lines still to read; the group's start.
    DataLine expandGroup(uint32_t tag, bool sourceGroup, std::string_view value);
    // The block line's tag and the view on its value.
    void startBlock(const std::shared_ptr<KeltoProcessing>& processor, uint32_t tag, const KeltoDataRef& value);
    void endBlock(KeltoProcessing& processor, uint32_t tag);
    // Whether the line inside a block is to be sent (the block is entered, not skipped); raises
    // for a line outside a block or after the payload of a block sent whole.
    bool inEnteredBlock() const { return mBlockState == BlockState::Entered || inOtherBlockState(); }
    // The same where the block is not entered.
    bool inOtherBlockState() const;
    // `receiver` is the one of the current level: a group's contents go to its GroupReceiver.
    void enterGroup(KeltoProcessing*& receiver, const DataLine& line);
    void leaveGroup(KeltoProcessing*& receiver, const DataLine& line);
    // The encoding of a text now. Only values directly in a block can change it (they are the
    // project's encoding marks, KeltoEncodingMarks), so it is asked for there, and once for the
    // contents of each group opened at the block's level.
    const TextEncoding* textEncoding() const { return mGroupDepth == 0 ? currentEncoding() : mGroupsEncoding; }
    // Raises the error of a group end that does not end the open group.
    [[noreturn]] void refuseGroupEnd(uint32_t tag, int32_t groupID) const;
    void parseDecryptedPayload(const std::shared_ptr<KeltoProcessing>& processor, const KeltoDataRef& payload);
    // raiseExc with " at line " and the number of the line being read.
    [[noreturn]] void raiseAtLine(const std::string& message) const;

    std::string theExtObjName;
    std::string theFileName;
    std::string theExtRelPath;
    std::shared_ptr<MemoryBlock> mFileBytes;  // of the opened file
    MadeValues mMadeValues;                   // the values a parse made
    KeltoDataRef mFileView;                   // on mFileBytes
    const char* mFileStart = nullptr;         // of mFileBytes' bytes, while a parse runs
    const KeltoDataRef mNoBytes;

    // State of one parseFile run.
    std::optional<KeltoHelper::TextLines> mLines;  // the file's lines, the next one to read
    std::vector<SourceLine> mExpanded;   // read before the next line of mLines; the last one first
    // expandGroup's own lists, kept from group to group so that a group costs no allocation: the
    // members, a "d" group's source lines and its 'srbp' members by the source line they follow.
    std::vector<std::string_view> mMembers;
    std::vector<SourceLine> mSourceLines;
    std::vector<std::pair<size_t, std::string_view>> mBreakpoints;
    const char* mLineStart = nullptr;    // of the file's line being decoded; none before the first
    bool mUseHexStrings = false;         // "s" values are hexadecimal (old files)
    BlockState mBlockState = BlockState::None;
    uint32_t mBlockTag = 0;
    int32_t mBlockID = 0;
    std::array<OpenGroup, MaxGroupDepth> mGroups;  // the first mGroupDepth are open
    size_t mGroupDepth = 0;
    const TextEncoding* mGroupsEncoding = nullptr;  // of the texts in the open groups
};
