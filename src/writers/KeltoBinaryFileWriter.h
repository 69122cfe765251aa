#pragma once
// The sink that writes a parse-event stream as a binary project file (format code 1, the layout of
// readers/BinaryProjectFormat.h). Whatever sends the events (a reader of any form, or an items
// tree replaying itself) decides what is written; the writer checks that headers and values are
// well formed, assembles each block in memory, pads it to a multiple of 1024 bytes and appends it
// to the output.
//
// - The file header is copied byte for byte; block headers too, but for the total length (always
//   the true one) and the tag (the one BlockLeave names).
// - Group IDs are new: one running count of the stream's blocks, written items and groups.
// - Texts are written in the export encoding by the rules of building/KeltoExportTexts.h: a value
//   under an 'Enco' of its own keeps its bytes, other textual values are converted from the
//   project's default encoding; a project whose copy would be read in another encoding than its
//   texts are written in is refused before anything is written.
// - An encrypted block is its header and its payload ('Ncry'), zero bytes up to a multiple of 4;
//   items and groups after the payload are dropped, and before it refused.
// - A 'Proj' block written in UTF-8 gains 'PSIV' ("2008 (KeltoTools <version>)") and 'DEnc' (the
//   UTF-8 code) when the stream held none, so readers take the project's texts for UTF-8.
// - Output naming, the temporary ".rbtemp" file, its final name and the stored paths of external
//   items are the export base's (KeltoProcessingExportHelper.h).
//
// Every failure raises KeltoException with the class name "KeltoBinaryFileWriter" and ends the
// stream; the temporary output is then dropped when the writer goes, and no earlier file is
// touched. Made by KeltoSupport::NewFileWriter for format 1 (once KeltoWriters::RegisterWriters
// ran); one writer serves one stream. Writers are owned by std::shared_ptr.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteBuffer.h"
#include "writers/KeltoValueWriter.h"

class KeltoExportOptions;

class KeltoBinaryFileWriter;
extern template class KeltoValueWriter<KeltoBinaryFileWriter>;

class KeltoBinaryFileWriter : public KeltoValueWriter<KeltoBinaryFileWriter> {
public:
    // The writer shares the options; NilObjectException for nullptr.
    explicit KeltoBinaryFileWriter(std::shared_ptr<KeltoExportOptions> options);

    // Checks the header ("not a valid prj header", "block header must be at least 20 bytes
    // long", "block header's length must be equal to long value at ofs 16"), names the temporary
    // output file and starts it with the header ("Can not create file"). A second header raises
    // "header already written".
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // Checks the header ("block header must be at least 32 bytes long", "block header must be 32
    // bytes long", "wrong type in block header", "wrong tag in block header", "wrong id in block
    // header"). Always answers True and leaves both flags as they came.
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    // In an encrypted block a group is refused before the payload ("encrypted block has
    // unencrypted items") and dropped, with its members, after it.
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // Adds the items that the block still needs, pads it and writes it.
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    // Ends the file with 'EOF!', puts it in place and gives it its final name (finishOutputFile).
    // Nothing when no output is open.
    void ProcessFinished() override;

protected:
    std::string ClassName() const override { return "KeltoBinaryFileWriter"; }
    int32_t FileFormat() const override;
    std::shared_ptr<KeltoProcessing> newFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format) override;

private:
    friend class KeltoValueWriter<KeltoBinaryFileWriter>;

    // The checks of the stream's shape, which a source that breaks the event order would fail.
    void requireOutput(const char* event) const;
    void requireBlock(const char* event) const;
    // Appends a value that is written (not held back, not after an encrypted payload): 'Int ' ("len
    // must be 4 for ints"), 'Rect' ("len must be 16 for rects"), 'Strn', and 'Ncry' in an
    // encrypted block ("block header is not specifying encryption"; any other item there before
    // it: "encrypted block has unencrypted items"). Other types raise "Unknown value type <type>
    // passed with tag <tag>".
    void writeValue(int32_t itemType, uint32_t tag, std::string_view value, BytesLife life);

    std::vector<size_t> positionStack;    // the block's start, then each open group's start
    int32_t itemCount = 0;                // blocks, written items and groups so far: the group IDs
    int32_t mDroppedGroupDepth = 0;          // groups open after the payload, dropped
    bool mBlockEncrypted = false;
    // Blocks done, then the current block as it is assembled: they reach the file in pieces
    // (writeOutputPiece). Its capacity is kept.
    ByteBuffer mOutBuf;
};
