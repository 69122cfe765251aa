#pragma once
// The sink that writes a parse-event stream as a text project file (format code 3, the layout of
// readers/KeltoTextFormat.h), which KeltoTextFileReader reads back into the same events. Every
// event becomes one item line; header bytes travel in hexadecimal.
//
// - A block's lines are built into one buffer and handed to the output (or to BlockComplete) when
//   the block ends, or at a group's start or end once they make a piece: then none of them can
//   still be folded. With the optimised format (export option optimizedTxtFormat) a group that
//   holds no other group is folded into one "D" line, or a 'sorc' group into a "d" line followed
//   by its source, when it ends. A group is folded only when the reader restores exactly its
//   lines; otherwise it is written plain.
// - Texts: "S" when printable (no byte below 32 but TAB) and outside any 'Icon' group, else "h"
//   (hexadecimal). Texts are in the export encoding by the rules of building/KeltoExportTexts.h,
//   in either kind; a UTF-8 export's 'Proj' block gains the UTF-8 marks ('PSIV', 'DEnc') it lacks,
//   as a binary one does, so the copy is read as UTF-8.
// - The end lines of groups and blocks repeat what their start lines named, so the file always
//   pairs them as the reader requires.
// - The simplified form (simplifiedTxtOutput) leaves out the kinds; it is for display only and
//   cannot be read back.
// - Output naming, the temporary ".rbtemp" file written through SafeSave, its final name (".rbvx")
//   and the stored paths of external items are the export base's (KeltoProcessingExportHelper.h).
//
// A malformed stream (an item outside a block, an unbalanced group, a header of the wrong shape, a
// tag that no line can carry) raises KeltoException with the class name "KeltoTextFileWriter" and
// ends the stream; the temporary output is then dropped when the writer goes, and no earlier file
// is touched. A value of an item type the format has no kind for is reported in the parse
// results' errors and written as a "?" line, which readers refuse; one whose type's bytes hold a
// line end or the value separator raises instead, as its line would not read back as one.
//
// Made by KeltoSupport::NewFileWriter for format 3 (once KeltoWriters::RegisterWriters ran). One
// writer serves one stream at a time. Writers are owned by std::shared_ptr.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteBuffer.h"
#include "writers/KeltoValueWriter.h"

class KeltoExportOptions;

class KeltoTextFileWriter;
extern template class KeltoValueWriter<KeltoTextFileWriter>;

class KeltoTextFileWriter : public KeltoValueWriter<KeltoTextFileWriter> {
public:
    // The writer shares the options; NilObjectException for nullptr. A subclass made so gets every
    // item line through writeItem (see ItemLines).
    explicit KeltoTextFileWriter(std::shared_ptr<KeltoExportOptions> options);

    // Checks the header ("not a valid prj header", "block header must be at least 20 bytes
    // long"), names the temporary output file and, unless FileStart takes the output over, starts
    // it with the first line and the header lines ("Can not create file"). A header while a file
    // is being written raises "header already written"; a file whose name holds a line end raises
    // "the file name holds a line end, which a text project cannot store".
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // Checks the header ("block header must be 32 bytes long", "wrong id in block header").
    // Always answers True and leaves both flags as they came, so an encrypted block comes as one
    // 'Ncry' value.
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    // Ends the innermost open group, whatever the arguments name.
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // "me.groupLevel=0" when a group is still open.
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    // Ends the file, puts it in place and gives it its final name (finishOutputFile).
    void ProcessFinished() override;

protected:
    std::string ClassName() const override { return "KeltoTextFileWriter"; }
    int32_t FileFormat() const override;
    std::shared_ptr<KeltoProcessing> newFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format) override;

    // --- for subclasses that take the output over block by block ---

    // Asked once per stream with the file header bytes; True makes the writer write no file and
    // hand each block's lines to BlockComplete instead. False here.
    virtual bool FileStart(const KeltoDataRef* header);
    // At the end of every block: in block-lines mode its lines (the format line, the block-start
    // line, its item lines, the block-end line), otherwise none. The list is emptied when the
    // call returns. Nothing here.
    virtual void BlockComplete(const std::vector<std::string>& lines, const std::string& name, uint32_t tag,
                               int32_t blockID, bool encrypted, int32_t containerID,
                               const std::shared_ptr<FolderItem>& file);
    // Once per stream, after the last item line and before the file is closed. Nothing here.
    virtual void FileEnd();

    // How the value and group lines, nearly all of a file's, are built for a subclass: through
    // writeItem, so that a subclass replacing it sees every line; or, for a subclass that passes
    // BuiltInPlace and so says that it does not replace writeItem, in place, as the writer's own
    // are, since a virtual call per line costs about an eighth of a text write.
    enum class ItemLines { ThroughWriteItem, BuiltInPlace };
    KeltoTextFileWriter(std::shared_ptr<KeltoExportOptions> options, ItemLines itemLines);

    // Whether writeItem looks for line ends in the text, or is told that it holds none.
    enum class TextCheck { Scan, KnownWithoutLineEnd };
    // Builds one item line into the buffer: indentation, tag, "/", kind, ": ", text (without "/"
    // and kind in the simplified form). "text contains line delimiter -> must be encoded!" for a
    // text with CR or LF; a tag that the format cannot carry raises too. Every item line comes
    // through it, but for the writer itself and a subclass made with ItemLines::BuiltInPlace.
    virtual void writeItem(std::string_view kind, uint32_t tag, std::string_view text,
                           TextCheck check = TextCheck::Scan);
    // "##RBvx-" identifier "#2# - <" link ">".
    virtual std::string buildFirstHdrLine(std::string_view identifier) const;

    bool optionShowGroupIDs = false;
    bool optionSimplifiedOutput = false;

private:
    friend class KeltoValueWriter<KeltoTextFileWriter>;

    uint64_t mLinesWritten = 0;  // to the output file under way
    struct OpenGroup {
        uint32_t tag;
        int32_t id;
    };
    // What folding a group gives: the folded text (empty: not folded), the source lines of a
    // source group, already indented.
    struct FoldedGroup {
        std::string text;
        std::vector<std::string> sourceLines;
        bool sourceGroup = false;
    };

    std::string_view indented() const;
    // Adds one line (and its line end) to the lines being built.
    void appendLine(std::string_view line);
    // The lines built from `offset` on, without their line ends. No line holds the line end's
    // bytes (every line reads back as one), so they are found by it.
    std::vector<std::string_view> linesFrom(size_t offset) const;
    // The group ID as its lines show it (empty without optionShowGroupIDs), in mNumbers.
    std::string_view groupIDText(int32_t groupID);
    void writeLine(std::string_view line);
    // Hands the lines built over: counted, and written once the output buffer makes a piece; in
    // block-lines mode added to blockLines.
    void handOverLines();
    // handOverLines once the lines make a piece, so that a large block's lines do not pile up.
    // Called at a group's start and end only, where no group can still fold: the innermost open
    // group has just gained a group, or the group left has been written. A fold reads its group's
    // lines from mGroupLinesStart, set after the handover at its group's start; clearing
    // groupEntered here keeps any fold from reading from a place the handover moved.
    void handOverPiece() {
        if (mLines.Size() >= OutputPiece) {
            groupEntered = false;
            handOverLines();
        }
    }
    // Counts lines written to the output; KeltoException "too many lines (...)" (KeltoReadLimits)
    // as soon as the file would hold more lines than the text reader reads.
    void countLines(size_t count);
    void requireBlock(const char* event) const {
        if (!mInBlock) {
            raiseOutsideBlock(event);
        }
    }
    [[noreturn]] void raiseOutsideBlock(const char* event) const;
    // writeItem's line, once its text is known to hold no line end.
    void putItemLine(std::string_view kind, uint32_t tag, std::string_view text);
    // A value or group line: through writeItem when a subclass replaces it, else built in place.
    void writeOwnLine(std::string_view kind, uint32_t tag, std::string_view text);
    // The tag, once it is known to be carried by lines; KeltoException for one that is not.
    uint32_t carriedTag(uint32_t tag) const;
    // The kind and text of one value; the kind "?" + type for a type without kind (reported). The
    // text is `text`, mNumbers or the value's own bytes.
    std::string_view valueLine(int32_t itemType, uint32_t tag, std::string_view bytes, std::string_view& kind,
                               std::string& text);
    // The line of a value that is written (not held back, not after an encrypted payload): 'Int '
    // ("len must be 4 for ints"), 'Rect' ("len must be 16 for rects"), 'Strn', and 'Ncry' in an
    // encrypted block ("block header is not specifying encryption"; any other item there before
    // it: "encrypted block has unencrypted items"; items after it are dropped).
    void writeValue(int32_t itemType, uint32_t tag, std::string_view bytes, BytesLife life);
    // The fold of the group being left, whose lines (its "G" line first) are the last ones built.
    FoldedGroup makeOptimizedGroup(uint32_t tag) const;
    // Writes the group being left as its fold, in place of the lines built since the group
    // started; False (nothing written) when it does not fold.
    bool writeFolded(const OpenGroup& group);
    FoldedGroup foldSource(const std::vector<std::string_view>& members) const;

    bool mBlockLinesMode = false;        // FileStart took the output over
    ItemLines mItemLines;                // as the subclass asked
    bool mLinesThroughWriteItem = false;  // for the stream under way: a subclass that did not ask otherwise
    size_t indent = 0;                   // +1 per open block and group
    int32_t textIsNonPrintable = 0;      // open 'Icon' groups: texts go out in hexadecimal
    std::vector<std::string> blockLines;
    bool mInBlock = false;
    uint32_t mBlockTag = 0;
    bool currBlockIsEncrypted = false;
    bool optionOptimizeOutput = false;
    std::string formatLine;
    // The lines not yet written: those handed over, then the mLinesBuilt lines built since.
    ByteBuffer mLines;
    size_t mLinesBuilt = 0;
    // Where the innermost open group's lines start in mLines, and mLinesBuilt before them: its
    // fold replaces them (only while groupEntered).
    size_t mGroupLinesStart = 0;
    size_t mLinesBeforeGroup = 0;
    // The line end: its room of two bytes is stored whole, for putItemLine's store of fixed size.
    struct LineEnd {
        char bytes[2] = {};
        size_t size = 0;  // as wide as a length, so that no line widens it
        std::string_view view() const { return {bytes, size}; }
    };
    LineEnd mLineEnd;
    // Tags known to be carried by lines, each in the slot its hash picks: a project's few hundred
    // tags are tested about once each, not once per line. Four zero bytes are carried.
    static constexpr int kCarriedTagBits = 8;
    uint32_t mCarriedTags[size_t{1} << kCarriedTagBits] = {};
    std::string mUnknownKind;  // of a value being written whose type has no kind
    std::string mValueText;  // of the value being written, when it is not its own bytes
    char mNumbers[4 * 11 + 3];  // of an 'Int ' or 'Rect' value or a group ID being written, in decimal
    bool groupEntered = false;  // no group started since the innermost open one
    int32_t blockContainerID = 0;
    std::vector<OpenGroup> mOpenGroups;  // the groups of the current block, innermost last
};
