#pragma once
// The reader of binary project files (layout in BinaryProjectFormat.h). It loads the whole file
// into memory and sends it as one parse-event stream: ProcessHeader, every block with its groups
// and values (padding dropped), ProcessFinished. Everything it hands out is a KeltoDataRef view
// into the loaded bytes; nothing is copied.
//
// Two sources, one per reader object:
// - a whole file: Open(file), or Open(bytes, file) for a file's bytes already in memory;
// - the items of one block (the payload of an encrypted block that a text or XML reader was
//   asked to read as plain items): Open(view). Only group and value events come then, with no
//   final progress report.
//
// The same opened reader can be parsed any number of times, each time from the start and with
// the same events. Every length, offset and group boundary read from the data is checked against
// the data and the enclosing block or group before it is used, and groups nest at most
// MaxGroupDepth deep; a file that breaks the layout ends the parse with a KeltoException naming
// the class, the file and what is wrong. The events sent before stay with the processor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "parsing/KeltoParsingHelper.h"
#include "platform/MemoryBlock.h"

class KeltoBinaryFileReader : public KeltoParsingHelper {
public:
    static constexpr int32_t FormatBinary = 1;
    // Deeper group nesting is refused as a broken file, so no input can exhaust the stack.
    static constexpr int MaxGroupDepth = 256;

    KeltoBinaryFileReader() = default;

    // Loads the file when it begins with the 'ZeRE' marker (False for another file or a folder,
    // nothing loaded). Raises KeltoException "No file specified" for nullptr, "Open failed" when
    // the file cannot be opened, "Out of memory (<length>)" and "Read failed".
    bool Open(const std::shared_ptr<FolderItem>& file) override;

    // The same for a file's bytes already in memory (shared, not copied; the block must stay
    // unchanged while the reader uses it). `file` stands for the file the bytes came from: named
    // in exceptions and passed with ProcessHeader (so its folder is where external items are
    // looked for); it need not exist and may be nullptr. NilObjectException for a missing block;
    // KeltoException "data must be in big endian format" for a little-endian one.
    bool Open(std::shared_ptr<MemoryBlock> fileData, std::shared_ptr<FolderItem> file);

    // Items-only mode over the view's bytes (its block is kept). KeltoException "data must be in big
    // endian format" for a view on a little-endian block.
    void Open(const KeltoDataRef& data);

    // Sends the events of the opened source (none when never opened) and returns `processor`.
    // `options` must be nullptr, `results` given, `mode` ParseMainFileOnly: else KeltoException.
    // The progress sink of `results` is told the byte offset before the header and every item and
    // the total at the end; its False answer raises "Process stopped by user". A nil processor
    // raises NilObjectException; a Parse from inside one of this reader's own parses (a progress
    // sink, say) raises KeltoException.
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
    // The name sent with every BlockLeave and every progress report ("" for a main file).
    void SetExternalObjectName(const std::string& name) override { theExtObjName = name; }
    // The quick test of Open (marker, main-file test), nothing loaded; every failure gives False.
    bool CanOpen(const std::shared_ptr<FolderItem>& file) override;
    int32_t InputFormat() const override { return FormatBinary; }

protected:
    std::string ClassName() const override { return "KeltoBinaryFileReader"; }
    // Tells the progress sink the position (a negative one stands for the end); see Parse.
    virtual void sendProgress(int64_t position);

private:
    bool openSub(const std::shared_ptr<FolderItem>& file, bool checkOnly);
    // Takes over loaded file bytes; False when they lack the marker.
    bool takeFileData(std::shared_ptr<MemoryBlock> fileData, std::shared_ptr<FolderItem> file);
    void traverseAll(KeltoProcessing& processor);
    // The contents of an entered block go to the processor's BlockReceiver.
    void traverseBlock(KeltoProcessing& processor, int64_t position, int64_t length);
    void traverseItems(KeltoProcessing& processor, int64_t start, int64_t end, int depth);
    // Reads the group at `position` inside a range ending at `end`; the position after it. Its
    // contents go to the processor's GroupReceiver.
    int64_t traverseGroup(KeltoProcessing& processor, int64_t position, int64_t end, int depth);

    // The words of the loaded data, read unchecked during a parse: every caller has checked that
    // the record it reads lies inside its file, block or group (a word a value costs otherwise).
    uint32_t word(int64_t position) const { return BigEndian::LoadUInt32(mBytes + position); }
    int32_t int32(int64_t position) const { return static_cast<int32_t>(word(position)); }
    KeltoDataRef view(int64_t position, int64_t length) const;
    int64_t dataSize() const;
    // Raises "<what> (at offset <position>)".
    [[noreturn]] void raiseAt(const std::string& what, int64_t position) const;

    std::shared_ptr<MemoryBlock> prjData;
    bool mWholeFile = false;  // opened on a file (or its bytes), not on one block's items
    std::string theExtObjName;
    int64_t startPos = 0;  // the items' range in items-only mode, endPos exclusive
    int64_t endPos = 0;
    KeltoDataRef mValueView;  // the view each value is handed over in, during a parse
    // The parsed block's bytes, during a parse only: valid while no one resizes the block, which
    // processors must not do (mValueView keeps the block alive, not its buffer).
    const char* mBytes = nullptr;
};
