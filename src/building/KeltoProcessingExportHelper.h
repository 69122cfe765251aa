#pragma once
// The base class of every processor that produces something from a parse-event stream: the tree
// builder and the project file writers. Beside the processor base it holds the export options,
// the link from a processor of one external file to the main project's processor, and the set of
// tags that name stored file references of external items.
//
// For the writers it also holds the output-file machinery, around the export plan
// (KeltoExportPlan.h) that the main project's processor owns for the whole export:
// - the output goes first into a temporary file (the input's name with ".rbtemp", from
//   OutputNaming, unique within the export), written through SafeSave, so that a stream that
//   fails leaves no half file;
// - finishOutputFile decides and claims the complete output's final name (from the first
//   block's tag), Mac type and creator, and records it under the name of its item; nothing is
//   renamed yet. When the main project's own output is finished and the export met no error, the
//   plan commits: every output of the export takes its final name together, or none does;
// - the stored path items of external-reference blocks are held back while the block is open
//   and, at its end, replaced by paths to the file that this export wrote for the item (or found
//   again from the stored ones), as seen from the output's folder;
// - each external file gets a writer of its own (CloneForExternalsProcessing) linked to the main
//   project's writer.
// A writer never replaces or removes a file that is an input of the export, its own input but
// excepted (an export in place replaces the file it read completely before).
//
// It is abstract: each concrete processor implements the KeltoProcessing operations it needs
// (ProcessItem always) and calls this constructor first. Processors are owned by std::shared_ptr.

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "building/KeltoExportTexts.h"
#include "core/RBTag.h"
#include "core/Triple.h"
#include "events/KeltoProcessing.h"
#include "files/KeltoPathEntry.h"
#include "model/KeltoItem.h"
#include "parsing/KeltoProcessingHelper.h"
#include "platform/ByteBuffer.h"

class BinaryStream;
class KeltoExportOptions;
class KeltoExportPlan;
class KeltoItemsTree;
class SafeSave;

class KeltoProcessingExportHelper : public KeltoProcessing,
                                    public KeltoProcessingHelper,
                                    public std::enable_shared_from_this<KeltoProcessingExportHelper> {
public:
    ~KeltoProcessingExportHelper() override;

    // A new writer for one external item's file: the writer that newFileWriter makes for the
    // file, the tree's input format (FormatNone without tree) and these export options, linked
    // to this processor as its main project's processor, with the tree. `name` is not used.
    // KeltoException "No writer for the external item '<name>'" (the file) when there is none;
    // NilObjectException when this processor is not owned by a std::shared_ptr.
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;

    // Links a processor of one external file to the main project's processor and to the
    // external's items tree; either may be nullptr. The link is strong: the main project's
    // processor never refers to the processors of its externals, so no cycle arises.
    virtual void SetMainProjectProcessor(std::shared_ptr<KeltoProcessingExportHelper> main,
                                         std::shared_ptr<KeltoItemsTree> tree);
    // The main project's processor; nullptr for the main project's own processor.
    virtual std::shared_ptr<KeltoProcessingExportHelper> MainProjectProcessor() const;

    // On the main project's processor: the final file of every output of the export, each once, in
    // the order they were finished (they exist once the export committed). Empty on the processor
    // of an external item and before any output was finished.
    virtual std::vector<std::shared_ptr<FolderItem>> FilesCreated() const;

    // Drops the main-project link and the external's tree.
    void ExternalsProcessingFinished() override;

    // The writer's output file: nullptr before it is named, the temporary file while the stream
    // is written, the final file once it is finished (the XML writer names it only when the
    // stream ends, and keeps the temporary when writing its blocks failed).
    std::shared_ptr<FolderItem> LastOutputFile() const { return mOutputFileRef; }

protected:
    KeltoProcessingExportHelper();

    // Stores the object itself (shared, not copied), replacing an earlier one.
    virtual void SetExportOptions(std::shared_ptr<KeltoExportOptions> options);

    // The format code of the file a writer produces. Every writer replaces it; here it raises
    // KeltoException "need overwriting".
    virtual int32_t FileFormat() const;

    // The writer for an external item's file, as KeltoSupport::NewFileWriter makes it for the
    // file, its input format and the export options (nullptr when the format has no writer).
    // The writers, which sit above the library's entry, replace it; here it raises
    // KeltoException "need overwriting".
    virtual std::shared_ptr<KeltoProcessing> newFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format);

    // --- texts in the export encoding (the binary and text writers; rules in KeltoExportTexts.h) ---

    // At the stream's header, before anything is written: KeltoException "The project '<input's name>'
    // can not be exported as <export encoding>: its copy would be read as <encoding>" when the
    // copy would be read in another encoding than its texts are written in (a UTF-8 project into
    // any other encoding, say). Needs the export options (NilObjectException).
    void refuseUnreadableEncoding(const std::shared_ptr<FolderItem>& input);
    // Call at each block's and group's start and end, and for each value about to be written (once
    // handleExternalRefsAtProcessItem let it through). KeltoException "'Enco' after the texts it
    // applies to in <item>" for an 'Enco' item that would make converted texts read wrong.
    void textsAtBlockEnter(uint32_t tag);
    // Inline, as they are asked per group. These and the two below are asked inside a block only,
    // once textsAtBlockEnter found the texts.
    void textsAtGroupEnter() { blockTexts().GroupEnter(); }
    void textsAtGroupLeave() { blockTexts().GroupLeave(); }
    // `bytes`: the value's (empty for a value without bytes), staying where they are for `life`.
    // Inline, as it is asked per value.
    using BytesLife = KeltoExportTexts::BytesLife;
    void noteExportedItem(int32_t itemType, uint32_t tag, std::string_view bytes, BytesLife life) {
        if (!blockTexts().NoteItem(itemType, tag, bytes, life)) {
            refuseEncoAfterTexts();
        }
    }
    // The bytes a 'Strn' value is written with: a textual value converted from the encoding it is
    // in into the one the copy reads it in (`bytes` themselves, or converted ones valid until the
    // next call). KeltoException "The text of '<tag>' in <item> can not be written in <encoding>"
    // for one that cannot make that trip exactly.
    std::string_view exportedStrnBytes(uint32_t tag, std::string_view bytes) {
        const auto exported = blockTexts().Exported(tag, bytes);
        if (!exported) {
            refuseUnwritableText(tag);
        }
        return *exported;
    }
    // At the end of a 'Proj' block of a UTF-8 export: the UTF-8 marks it lacks ('PSIV' "2008
    // (KeltoTools <version>)", 'DEnc' the UTF-8 code), sent through this processor's ProcessItem.
    void addUTF8Marks(uint32_t blockTag);
    // At the end of a stream that held a 'Proj' block: KeltoException as refuseUnreadableEncoding
    // when the copy, as written, would be read in another encoding than its texts are in.
    void checkCopyEncoding();

    // --- the output file ---

    // Stores the input file and format, notes the input in the export plan, and names the
    // temporary output file mOutputFileRef (OutputNaming::FileRef with block tag 0, made unique
    // within the export by the plan). OutputNaming's KeltoException passes (no input file, a
    // missing forced folder); "Can not create file" when no temporary name is free. Needs the
    // export options (NilObjectException).
    virtual void prepareOutputFile(const std::shared_ptr<FolderItem>& file, int32_t format);
    // Notes a file the export reads or refers to in the export plan, so that no output takes its
    // name. KeltoException "Can not read a file this export writes" for one of its own outputs.
    void noteInputOfExport(const std::shared_ptr<FolderItem>& file);
    // Starts the temporary output file. Its bytes reach the file only through closeOutputStream;
    // until then (and for good when the processor goes first) the file stays as it was.
    // KeltoException "Can not create file" (the file) when it cannot be made.
    void openOutputStream();
    bool outputStreamOpen() const noexcept { return mOutputSave != nullptr; }
    // Appends to the output. KeltoException "Can not write file (<the system's reason>)" (the
    // file) when the system refuses (a full disk, say); nothing then replaces any file.
    void writeOutput(std::string_view bytes);
    // Output assembled in a ByteBuffer reaches the file in pieces of about this size: few calls,
    // and none of its bytes copied again.
    static constexpr size_t OutputPiece = size_t{1} << 20;
    // Writes the assembled bytes and empties the buffer (its capacity stays) once they make a
    // piece; inline, as it is asked per block or group.
    void writeOutputPiece(ByteBuffer& assembled) {
        if (assembled.Size() >= OutputPiece) {
            writeAllOutput(assembled);
        }
    }
    // Writes the assembled bytes, however few, and empties the buffer: at the stream's end.
    void writeAllOutput(ByteBuffer& assembled);
    // Puts the complete output in place under the temporary name, with the Mac type of
    // temporary project files. KeltoException "Can not write file" (the file, the system's
    // reason) when a write failed or the file cannot be put in place; nothing then replaces it.
    void closeOutputStream();
    // Stages the complete (closed) temporary output file: its final file is decided and claimed
    // in the export plan (another input's or output's name gives way to "<stem>-2<ext>", ...),
    // the temporary gets the final Mac type and creator, the output is recorded under the name
    // its reference gives an external item (see CloneForExternalsProcessing), else under objName,
    // and mOutputFileRef becomes the final file. An unchanged external item (with
    // updateExternalsOnlyIfDirty) keeps its earlier file instead. On the main project's
    // processor the export then ends (commitExport). Raises KeltoException "Can't determine
    // proper file extension" (blockTag 0) or "invalid output file name" (the final name would
    // be a temporary one, or no free name is left); then nothing is recorded.
    virtual void finishOutputFile(const std::string& objName, uint32_t blockTag);
    // An incomplete output that is kept under its temporary name on purpose (closed first): it is
    // neither put in place nor removed. On the main project's processor the export then ends.
    void keepIncompleteOutput();
    // The end of the export, on the main project's processor: with errors in the parse results
    // every temporary is removed and nothing replaced; otherwise the plan commits, and a failure
    // of the commit (every folder as it was) raises KeltoException with its message and file.
    // What could not be tidied afterwards becomes warnings.
    void commitExport();
    // Looks objName up (case ignored) among the outputs of the export finished so far: True with
    // file (the final file) and tag set, False (both untouched) otherwise.
    virtual bool getWrittenFile(const std::string& objName, std::shared_ptr<FolderItem>& file, uint32_t& tag) const;

    // The file this export wrote for the external item of a reference block: the output recorded
    // under the block's name, else the one written from `file` (the file the stream located for
    // the block) or, without it, from where the stored paths lead from the input's folder.
    // nullptr when the export wrote none.
    std::shared_ptr<FolderItem> writtenExternalFor(const std::string& name, std::span<const KeltoPathEntry> stored,
                                                   const std::shared_ptr<FolderItem>& file) const;
    // A stored path item's value as the locating expects it: the bytes of 'alis', else the text.
    std::string storedPathValue(uint32_t kind, const KeltoDataRef* data) const;

    // --- stored paths of external items; a writer calls these at each block start, for each
    // value it is about to write (the one or the other of the two per value), and at each block
    // end before it closes the block ---

    // Starts holding back path items when the tag is an external-reference tag
    // (KeltoHelper::IsExternalItemTag); forgets the last block's name and held-back items; notes
    // the stream's first block tag.
    virtual void handleExternalRefsAtBlockEnter(uint32_t tag);
    // False when the item is held back (a path item of an external-reference block): the writer
    // must not write it now. The block's first 'Name' item gives blockObjName, read in the
    // current encoding.
    bool handleExternalRefsAtProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data);
    // The same for a value (with its tag) that a writer takes straight from a tree
    // (ProcessBlockItems), which it does only in a block whose path items are not held back: the
    // block's first 'Name' is noted. Inline, as it is asked per value.
    void handleExternalRefsAtTreeValue(const KeltoItem& value, uint32_t tag) {
        if (namesBlock(tag)) {
            noteBlockNameOf(value);
        }
    }
    // For an external-reference block, sends this processor's own ProcessItem new 'path', 'ppth'
    // and 'alis' items for the file the block is to refer to (the one this export wrote under
    // the block's name, else `file` when it exists, else the first one the held-back items find
    // from the output's folder), or else the held-back items unchanged, in their order.
    // KeltoHelper::ComputePaths' KeltoException passes.
    virtual void handleExternalRefsAtBlockLeave(uint32_t tag, const std::shared_ptr<FolderItem>& file);

    std::shared_ptr<KeltoExportOptions> mExportOptions;  // nullptr until SetExportOptions
    // The path kinds of an external item's file reference: 'alis', 'svin', 'ppth', 'path'.
    std::set<uint32_t> pathTags;
    // The tree of the external item this processor handles; nullptr otherwise.
    std::shared_ptr<KeltoItemsTree> mInputTree;

    bool replaceFilePaths = false;  // the current block's path items are held back
    std::string blockObjName;       // the current (or last) block's first 'Name'
    std::shared_ptr<FolderItem> mOutputFileRef;  // the temporary output file, then the final one
    uint32_t firstBlockTag = 0;                  // 0 until a block was entered
    std::shared_ptr<FolderItem> mInputFileRef;
    int32_t mInputFormat = 0;

private:
    // The final file the temporary output file is meant for; see finishOutputFile.
    std::shared_ptr<FolderItem> wantedOutputFile(uint32_t blockTag) const;
    KeltoExportTexts& exportTexts() {
        if (!mExportTexts) {
            refuseUncheckedEncoding();
        }
        return *mExportTexts;
    }
    // Inside a block: its start (textsAtBlockEnter) raised if they were missing, and a stream
    // ends at its first exception.
    KeltoExportTexts& blockTexts() { return *mExportTexts; }
    [[noreturn]] void refuseUncheckedEncoding() const;
    [[noreturn]] void refuseEncoAfterTexts();
    [[noreturn]] void refuseUnwritableText(uint32_t tag);
    static std::string encodingName(const TextEncoding* encoding);
    // The plan of the export: the main project's processor's, made on first use.
    KeltoExportPlan& exportPlan();
    const KeltoExportPlan* exportPlanIfAny() const;
    // The folder of the output file, from which stored paths are found and computed.
    std::shared_ptr<FolderItem> outputFolder() const;
    // The held-back path items as stored path entries.
    std::vector<KeltoPathEntry> pathEntriesOf(const std::vector<Triple>& held) const;
    // The first existing file the stored entries lead to from folder; nullptr when none (or no folder).
    static std::shared_ptr<FolderItem> locateFrom(const std::shared_ptr<FolderItem>& folder,
                                                  std::span<const KeltoPathEntry> stored);

    // Whether the value is the block's first 'Name', which gives blockObjName.
    bool namesBlock(uint32_t tag) const { return tag == RBTag::Name && blockObjName.empty(); }
    // The two cases of handleExternalRefsAtProcessItem that are not passed through, apart: what is
    // asked for every value stays a few tests.
    void noteBlockName(const KeltoDataRef* data);
    // The same from a tree's value: out of line, so that the view it makes stays out of the walk.
    void noteBlockNameOf(const KeltoItem& value);
    void holdBackPath(int32_t itemType, uint32_t tag, const KeltoDataRef* data);

    std::shared_ptr<KeltoProcessingExportHelper> mainProject;
    std::string mItemName;  // an external item's name in the main project's reference; else ""
    // The held-back path items of the current block: (item type, tag, data) each.
    std::vector<Triple> postponedPaths;
    std::unique_ptr<SafeSave> mOutputSave;  // while the temporary output file is written
    std::shared_ptr<KeltoExportPlan> mExportPlan;  // on the main project's processor only
    std::unique_ptr<KeltoExportTexts> mExportTexts;  // from refuseUnreadableEncoding on
};
