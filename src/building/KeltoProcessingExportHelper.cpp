/*
 * Writes a parse-event stream's result to a temporary file, then stages it in an export plan that
 * gives the outputs their final names together. The output methods need the order
 * prepareOutputFile, openOutputStream, writeOutput, closeOutputStream, finishOutputFile; the text
 * methods need refuseUnreadableEncoding first. Processors of external items share the main
 * processor's plan through mainProject and must finish before it, because its own finishing
 * commits the plan. Per block, the handleExternalRefs methods gather a reference's name and stored
 * paths, then send paths to the file this export wrote for it, which is found only if that
 * external was staged earlier.
 */
#include "building/KeltoProcessingExportHelper.h"

#include "building/KeltoExportOptions.h"
#include "building/KeltoExportPlan.h"
#include "building/KeltoExportTexts.h"
#include "building/OutputNaming.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoHelperTags.h"
#include "core/RBTag.h"
#include "files/KeltoHelperFiles.h"
#include "files/KeltoHelperLocate.h"
#include "files/KeltoHelperPaths.h"
#include "foundation/FileTypes.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/FinderInfo.h"
#include "platform/FolderItem.h"
#include "platform/ProductVersion.h"
#include "platform/RuntimeException.h"
#include "platform/SafeSave.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

namespace {

// finishOutputFile refuses a wanted name with this ending, so a name such as "App.rbtemp" is not
// accepted as a final one.
const std::string kTemporaryExtension = ".rbtemp";

// The file type whose Mac type a finished file gets for its first block.
std::shared_ptr<FileType> fileTypeFor(uint32_t firstBlockTag) {
    // The choice affects the Mac type alone, not the name or extension. A tag without a case of
    // its own, the project's included, gets the general item type, so a new block tag needs no
    // change here to be written.
    switch (firstBlockTag) {
        case RBTag::pObj:
            return FileTypesPrjItems::RBclass();
        case RBTag::Code("pVew"):
            return FileTypesPrjItems::RBview();
        case RBTag::Code("pMnu"):
            return FileTypesPrjItems::RBmenu();
        default:
            return FileTypesPrjItems::KeltoItem();
    }
}

}  // namespace

// The four tags are held back together, but the replacement at the block's end sends just 'path',
// 'ppth' and 'alis'. A held 'svin' is therefore written again only when no target file is found.
KeltoProcessingExportHelper::KeltoProcessingExportHelper()
    : pathTags{RBTag::Code("alis"), RBTag::Code("svin"), RBTag::Code("ppth"), RBTag::Code("path")} {}

// Out of line for SafeSave's sake; an output still open here is dropped by it.
KeltoProcessingExportHelper::~KeltoProcessingExportHelper() = default;

std::shared_ptr<KeltoProcessing> KeltoProcessingExportHelper::CloneForExternalsProcessing(
    const std::string& name, const std::shared_ptr<FolderItem>& file, const std::shared_ptr<KeltoItemsTree>& tree) {
    // The lock gives an empty pointer when no shared pointer owns this object, where
    // shared_from_this would throw std::bad_weak_ptr; the check below turns that into the
    // library's own exception.
    auto self = weak_from_this().lock();
    if (!self) {
        throw NilObjectException(ClassName() + ": a processor that clones must be held by a shared pointer");
    }
    const int32_t format = tree ? tree->InputFormat() : KeltoExportOptions::FormatNone;
    // The cast gives nullptr both for a missing writer and for a processor of another class, so
    // the one Assert below covers the two cases.
    const auto writer = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(newFileWriter(file, format));
    Assert(writer != nullptr, "No writer for the external item '" + name + "'", file);
    writer->SetMainProjectProcessor(std::move(self), tree);
    // finishOutputFile records the output under this name in preference to its block's name, so
    // that the main project's reference finds it even when the two differ.
    writer->mItemName = name;
    return writer;
}

// Both members are replaced together, so passing nullptr twice unlinks the processor completely.
// The link also decides whose plan is used and whether finishing an output commits the export.
void KeltoProcessingExportHelper::SetMainProjectProcessor(std::shared_ptr<KeltoProcessingExportHelper> main,
                                                          std::shared_ptr<KeltoItemsTree> tree) {
    mainProject = std::move(main);
    mInputTree = std::move(tree);
}

std::shared_ptr<KeltoProcessingExportHelper> KeltoProcessingExportHelper::MainProjectProcessor() const {
    return mainProject;
}

std::vector<std::shared_ptr<FolderItem>> KeltoProcessingExportHelper::FilesCreated() const {
    // A linked processor answers with an empty list even though its outputs are in the main
    // processor's plan; ask the main one for them.
    return mExportPlan && !mainProject ? mExportPlan->Files() : std::vector<std::shared_ptr<FolderItem>>{};
}

// Follows the link up to the processor without one and makes the plan there. An external may be
// the first to ask; the plan still belongs to the main processor and outlives the external's
// writer.
KeltoExportPlan& KeltoProcessingExportHelper::exportPlan() {
    if (mainProject) {
        return mainProject->exportPlan();
    }
    if (!mExportPlan) {
        mExportPlan = std::make_shared<KeltoExportPlan>();
    }
    return *mExportPlan;
}

// Unlike exportPlan this makes nothing, so that lookups can stay const. A nullptr means that no
// input or output has been noted yet.
const KeltoExportPlan* KeltoProcessingExportHelper::exportPlanIfAny() const {
    return mainProject ? mainProject->exportPlanIfAny() : mExportPlan.get();
}

// Call it after the external's output is finished. Without the link the processor counts as a main
// one: exportPlan would give it a new plan of its own, and finishOutputFile would commit that
// plan.
void KeltoProcessingExportHelper::ExternalsProcessingFinished() { SetMainProjectProcessor(nullptr, nullptr); }

void KeltoProcessingExportHelper::SetExportOptions(std::shared_ptr<KeltoExportOptions> options) {
    mExportOptions = std::move(options);
}

int32_t KeltoProcessingExportHelper::FileFormat() const { raiseExc("need overwriting"); }

std::shared_ptr<KeltoProcessing> KeltoProcessingExportHelper::newFileWriter(const std::shared_ptr<FolderItem>&,
                                                                            int32_t) {
    raiseExc("need overwriting");
}

std::string KeltoProcessingExportHelper::encodingName(const TextEncoding* encoding) {
    return encoding ? encoding->InternetName() : std::string("no encoding");
}

void KeltoProcessingExportHelper::refuseUnreadableEncoding(const std::shared_ptr<FolderItem>& input) {
    if (!mExportOptions) {
        throw NilObjectException(ClassName() + ": no export options");
    }
    // The source encoding is the current one at this moment, the target the one in the options.
    // The text methods work on this object, and a second call replaces it together with what it
    // has noted.
    mExportTexts = std::make_unique<KeltoExportTexts>(currentEncoding(), mExportOptions->encoding);
    const TextEncoding* copy = mExportTexts->ExpectedCopyEncoding();
    // A null expected encoding is let through. The comparison is by address, so one encoding must
    // be represented by one object.
    if (copy && copy != mExportOptions->encoding) {
        raiseExc("The project '" + (input ? input->Name() : std::string()) + "' can not be exported as " +
                     encodingName(mExportOptions->encoding) + ": its copy would be read as " + encodingName(copy),
                 input);
    }
}

void KeltoProcessingExportHelper::refuseUncheckedEncoding() const {
    throw NilObjectException(ClassName() + ": the export encoding was not checked");
}

void KeltoProcessingExportHelper::textsAtBlockEnter(uint32_t tag) { exportTexts().BlockEnter(tag); }

void KeltoProcessingExportHelper::refuseEncoAfterTexts() {
    raiseExc("'Enco' after the texts it applies to in " + exportTexts().ItemPath());
}

void KeltoProcessingExportHelper::refuseUnwritableText(uint32_t tag) {
    KeltoExportTexts& texts = exportTexts();
    raiseExc("The text of '" + RBTag::ToStr(tag) + "' in " + texts.ItemPath() + " can not be written in " +
             encodingName(texts.Target()));
}

void KeltoProcessingExportHelper::addUTF8Marks(uint32_t blockTag) {
    KeltoExportTexts& texts = exportTexts();
    // Both questions are asked before anything is sent: the first mark goes through ProcessItem,
    // where it can be noted like any other value and so change the answer to the second.
    const bool version = texts.NeedsVersionMark(blockTag);
    const bool encoding = texts.NeedsEncodingMark(blockTag);
    if (version) {
        const std::string mark = std::string("2008 (KeltoTools ") + ProductVersion::ShortVersion + ")";
        const KeltoDataRef value(mark, nullptr);
        ProcessItem(KeltoItem::TypeStrn, RBTag::PSIV, &value, nullptr);
    }
    if (encoding) {
        const KeltoDataRef value(static_cast<int32_t>(TextEncoding::UTF8()->Code()));
        ProcessItem(KeltoItem::TypeInt, RBTag::DEnc, &value, nullptr);
    }
}

void KeltoProcessingExportHelper::checkCopyEncoding() {
    KeltoExportTexts& texts = exportTexts();
    const TextEncoding* copy = texts.CopyEncoding();
    // Checks the result at the end, as the 'Enco' items and marks written meanwhile can change how
    // the copy is read. Streams without a 'Proj' block, or without an expected encoding, are
    // passed over. A null copy encoding differs from a real target and is refused, with "no
    // encoding" in the message.
    if (texts.HadProjectBlock() && texts.ExpectedCopyEncoding() && copy != texts.Target()) {
        raiseExc("The project '" + (mInputFileRef ? mInputFileRef->Name() : std::string()) +
                 "' can not be exported as " + encodingName(texts.Target()) + ": its copy would be read as " +
                 encodingName(copy));
    }
}

// --- the output file ---

void KeltoProcessingExportHelper::prepareOutputFile(const std::shared_ptr<FolderItem>& file, int32_t format) {
    if (!mExportOptions) {
        throw NilObjectException(ClassName() + ": no export options");
    }
    mInputFileRef = file;
    mInputFormat = format;
    // The input enters the plan before a name is claimed, so that the plan knows of it when it
    // picks the temporary name.
    noteInputOfExport(file);
    const auto usual = OutputNaming::FileRef(*mExportOptions, file, FileFormat(), FileFormat() == format, 0);
    // The claimed file can differ from the usual one when that name is taken. On failure there is
    // no claimed file to report, so the exception carries the usual one.
    mOutputFileRef = exportPlan().ClaimTemporary(usual);
    Assert(mOutputFileRef != nullptr, "Can not create file", usual);
}

void KeltoProcessingExportHelper::noteInputOfExport(const std::shared_ptr<FolderItem>& file) {
    if (const auto failure = exportPlan().AddInput(file)) {
        raiseExc(failure->message, failure->file);
    }
}

void KeltoProcessingExportHelper::openOutputStream() {
    if (!mOutputFileRef) {
        throw NilObjectException(ClassName() + ": no output file prepared");
    }
    // One stream at a time: assigning over an open SafeSave would silently drop the bytes written
    // so far.
    Assert(!mOutputSave, "Can not create file", mOutputFileRef);
    try {
        mOutputSave = std::make_unique<SafeSave>(mOutputFileRef);
    } catch (const IOException&) {
        raiseExc("Can not create file", mOutputFileRef);
    }
}

// A failed write leaves mOutputSave set, so the output still counts as open until
// closeOutputStream or the destructor takes it away; finishOutputFile and keepIncompleteOutput
// refuse it until then.
void KeltoProcessingExportHelper::writeOutput(std::string_view bytes) {
    if (!mOutputSave) {
        throw NilObjectException(ClassName() + ": no output file open");
    }
    try {
        mOutputSave->Stream().Write(bytes);
    } catch (const IOException& error) {
        raiseExc("Can not write file (" + error.Message() + ")", mOutputFileRef);
    }
}

void KeltoProcessingExportHelper::writeAllOutput(ByteBuffer& assembled) {
    // The buffer is emptied after the write, so a write that throws leaves the assembled bytes in
    // it.
    writeOutput(assembled.View());
    assembled.Truncate(0);
}

void KeltoProcessingExportHelper::closeOutputStream() {
    if (!mOutputSave) {
        throw NilObjectException(ClassName() + ": no output file open");
    }
    // Moved into a local so that the output counts as closed whatever happens below. If Commit
    // throws, the local is destroyed on the way out and the member is already empty.
    const std::unique_ptr<SafeSave> save = std::move(mOutputSave);
    // Best effort, as on any file system without Finder information: the file is complete without it.
    FinderInfo::SetType(save->TemporaryPath(), FileTypesPrjItems::RBtemp()->MacType);
    // Type and creator are set on SafeSave's own working file, before Commit moves it to the
    // ".rbtemp" name. The final name comes in a later, separate step, when the plan commits.
    FinderInfo::SetCreator(save->TemporaryPath(), FileTypesPrjItems::RBtemp()->MacCreator);
    try {
        // The plan syncs the folder once the output has its final name (or is kept as it is).
        save->Commit(SafeSave::FolderSync::ByCaller);
    } catch (const IOException& error) {
        raiseExc("Can not write file (" + error.Message() + ")", mOutputFileRef);
    }
}

void KeltoProcessingExportHelper::finishOutputFile(const std::string& objName, uint32_t blockTag) {
    if (!mOutputFileRef) {
        throw NilObjectException(ClassName() + ": no output file prepared");
    }
    Assert(!mOutputSave, "the output file is still open", mOutputFileRef);
    Assert(blockTag != 0, "Can't determine proper file extension", mOutputFileRef);
    // This is only the name asked for. The plan may grant another, so the code after Stage works
    // with final and not with wanted.
    const auto wanted = wantedOutputFile(blockTag);
    // A tag without an extension of its own in the output format would leave a temporary name.
    Assert(KeltoHelper::EndsIn(wanted->Name(), {&kTemporaryExtension, 1}).empty(), "invalid output file name",
           wanted);
    KeltoExportPlan& plan = exportPlan();
    // References find an external's output by the name they give the item, which need not be
    // the name of its block.
    const auto final = plan.Stage(mOutputFileRef, wanted, mInputFileRef, mItemName.empty() ? objName : mItemName,
                                  blockTag);
    Assert(final != nullptr, "invalid output file name", wanted);
    // Keeping the earlier file needs all four conditions: the option, an existing final file, a
    // tree, and a tree that is not dirty. With the option on and a clean tree but no earlier file,
    // the new output is used. The output is staged in either case, so references to the item still
    // find it.
    if (mExportOptions->updateExternalsOnlyIfDirty && final->Exists() && mInputTree && !mInputTree->IsDirty()) {
        // The external item is unchanged: its earlier file stays as it was.
        plan.KeepEarlierOfLastStaged();
    } else {
        // Best effort, as on any file system without Finder information; the rename keeps them.
        FinderInfo::SetType(mOutputFileRef->NativePath(), fileTypeFor(blockTag)->MacType);
        FinderInfo::SetCreator(mOutputFileRef->NativePath(), FileTypesPrjItems::KeltoItem()->MacCreator);
    }
    // Must follow the Finder calls, which need the path of the temporary file. The final file need
    // not exist yet: an external's output gets its name when the main processor commits.
    mOutputFileRef = final;
    // An external stops here, staged but not renamed. The main processor's output is the last of
    // the export and sets off the commit for them all.
    if (!mainProject) {
        commitExport();
    }
}

void KeltoProcessingExportHelper::keepIncompleteOutput() {
    Assert(!mOutputSave, "the output file is still open", mOutputFileRef);
    // mOutputFileRef stays the temporary file, so LastOutputFile leads the caller to the
    // incomplete output.
    exportPlan().KeepIncomplete(mOutputFileRef);
    if (!mainProject) {
        commitExport();
    }
}

void KeltoProcessingExportHelper::commitExport() {
    KeltoExportPlan& plan = exportPlan();
    // Errors collected during parsing discard the export without an exception, so a normal return
    // does not prove that files were replaced. Without parse results there is nothing to consult
    // and the plan commits.
    if (parseResults && !parseResults->errMsgs.empty()) {
        plan.Discard();
        return;
    }
    std::vector<std::string> warnings;
    // A failed commit raises here, before the loop below, so warnings are reported only for an
    // export that took effect.
    if (const auto failure = plan.Commit(mExportOptions->movePreviousFilesToTrash, warnings)) {
        raiseExc(failure->message, failure->file);
    }
    for (const auto& warning : warnings) {
        // Without parse results a warning has no list to go to, so it is written to the system
        // log.
        if (parseResults) {
            reportWarning(warning);
        } else {
            SystemLog::Log(SystemLog::LogLevelError, warning);
        }
    }
}

std::shared_ptr<FolderItem> KeltoProcessingExportHelper::wantedOutputFile(uint32_t blockTag) const {
    // Applies to linked externals only; the main project is named by OutputNaming even with the
    // option on. The name is taken over whole, extension included: an input "Window1.xml" with its
    // output in "Out" gives "Out/Window1.xml", whatever the output format.
    if (mainProject && mExportOptions->keepExternalsFilename && mInputFileRef) {
        // The external keeps its input file's name, in the output's folder: with a forced output
        // folder the input itself stays where it is.
        const auto folder = mOutputFileRef->Parent();
        auto final = folder ? folder->Child(mInputFileRef->Name()) : nullptr;
        Assert(final != nullptr, "invalid output file name", mOutputFileRef);
        return final;
    }
    // The same call as in prepareOutputFile, now with the real block tag in place of 0, which
    // gives the final name instead of the temporary one.
    return OutputNaming::FileRef(*mExportOptions, mInputFileRef, FileFormat(), FileFormat() == mInputFormat,
                                 blockTag);
}

bool KeltoProcessingExportHelper::getWrittenFile(const std::string& objName, std::shared_ptr<FolderItem>& file,
                                                 uint32_t& tag) const {
    const KeltoExportPlan* plan = exportPlanIfAny();
    // Without a plan nothing has been finished, and the two output parameters are left as they
    // were.
    return plan && plan->WrittenFile(objName, file, tag);
}

// --- stored paths of external items ---

void KeltoProcessingExportHelper::handleExternalRefsAtBlockEnter(uint32_t tag) {
    // Set anew at each block start, so a block of another kind switches the holding back off
    // again.
    replaceFilePaths = KeltoHelper::IsExternalItemTag(tag);
    postponedPaths.clear();
    // Only the first block counts; later ones leave the tag alone.
    if (firstBlockTag == 0) {
        firstBlockTag = tag;
    }
    // The empty string is also the sign that no name was seen, which lets namesBlock accept the
    // block's next 'Name'.
    blockObjName.clear();
}

bool KeltoProcessingExportHelper::handleExternalRefsAtProcessItem(int32_t itemType, uint32_t tag,
                                                                  const KeltoDataRef* data) {
    // The name is noted and still written. In an external-reference block, 'Name' gives true,
    // 'path' is held and gives false, and a second 'Name' passes unnoted. In any other block
    // 'path' gives true as well.
    if (namesBlock(tag)) {
        noteBlockName(data);
        return true;
    }
    if (replaceFilePaths && pathTags.contains(tag)) {
        holdBackPath(itemType, tag, data);
        return false;
    }
    return true;
}

void KeltoProcessingExportHelper::noteBlockName(const KeltoDataRef* data) {
    // A 'Name' without data or with empty text leaves blockObjName empty, so a later 'Name' in the
    // same block is still taken.
    blockObjName = data ? data->AsText(currentEncoding()) : "";
}

void KeltoProcessingExportHelper::noteBlockNameOf(const KeltoItem& value) {
    // The local keeps the view alive while noteBlockName reads it through a plain pointer.
    const auto data = value.DataRef();
    noteBlockName(data ? &*data : nullptr);
}

void KeltoProcessingExportHelper::holdBackPath(int32_t itemType, uint32_t tag, const KeltoDataRef* data) {
    // A view of our own: the one received lives only for the call.
    postponedPaths.emplace_back(itemType, tag, data ? std::make_shared<KeltoDataRef>(data->SharedView()) : nullptr);
}

void KeltoProcessingExportHelper::handleExternalRefsAtBlockLeave(uint32_t, const std::shared_ptr<FolderItem>& file) {
    const std::vector<Triple> held = std::move(postponedPaths);
    postponedPaths.clear();
    // A file the project refers to (a picture, a sound, a located external) is no output's to take.
    if (file && file->Exists()) {
        noteInputOfExport(file);
    }
    // For blocks that are no external references, noting the file above is all there is to do.
    if (!replaceFilePaths) {
        return;
    }
    // What is sent from here on is written, not held back again.
    replaceFilePaths = false;

    const std::vector<KeltoPathEntry> stored = pathEntriesOf(held);
    // An output of this export comes first, so that the new project refers to the new external and
    // not to the one it was made from.
    std::shared_ptr<FolderItem> target = writtenExternalFor(blockObjName, stored, file);
    if (!target) {
        // Next comes the file the stream located, then whatever the stored paths reach from the
        // output's folder, where the new project will look for it.
        target = file && file->Exists() ? file : locateFrom(outputFolder(), stored);
    }
    const TextEncoding* encoding = currentEncoding();
    if (!target) {
        // With no target the stored items go out as they came, in their old order. The casts need
        // exactly the types holdBackPath stored, or std::any_cast throws. An item without data was
        // stored as a null pointer and is sent with nullptr again.
        for (const Triple& item : held) {
            ProcessItem(std::any_cast<int32_t>(item.first), std::any_cast<uint32_t>(item.second),
                        std::any_cast<const std::shared_ptr<KeltoDataRef>&>(item.third).get(), encoding);
        }
        return;
    }
    std::string saveInfo;
    std::string absPath;
    std::string relPath;
    // Paths are computed from the output's folder, not the input's, because the copy may lie
    // elsewhere than the project it was read from.
    KeltoHelper::ComputePaths(target, outputFolder(), mExportOptions->newAliasFormat, saveInfo, absPath, relPath);
    // The paths are our UTF-8 texts: stored in the encoding they will be read in, so that a name
    // beyond ASCII reads back as itself.
    const KeltoDataRef absolute(absPath, encoding);
    const KeltoDataRef relative(relPath, encoding);
    // The alias is binary data, not text, so it goes without an encoding, both here and in its
    // ProcessItem call.
    const KeltoDataRef alias(saveInfo, nullptr);
    // The three items are sent whatever the block held before: a reference that stored only 'path'
    // leaves with 'path', 'ppth' and 'alis'.
    ProcessItem(KeltoItem::TypeStrn, KeltoHelper::PathKind::Path, &absolute, encoding);
    ProcessItem(KeltoItem::TypeStrn, KeltoHelper::PathKind::Ppth, &relative, encoding);
    ProcessItem(KeltoItem::TypeStrn, KeltoHelper::PathKind::Alis, &alias, nullptr);
}

std::shared_ptr<FolderItem> KeltoProcessingExportHelper::outputFolder() const {
    // Raises instead of returning nullptr, as locateFrom would take a missing folder for a file
    // not found and hide the wrong order of calls.
    if (!mOutputFileRef) {
        throw NilObjectException(ClassName() + ": no output file prepared");
    }
    return mOutputFileRef->Parent();
}

std::shared_ptr<FolderItem> KeltoProcessingExportHelper::writtenExternalFor(const std::string& name,
                                                                         std::span<const KeltoPathEntry> stored,
                                                                         const std::shared_ptr<FolderItem>& file) const {
    std::shared_ptr<FolderItem> written;
    uint32_t tag = 0;
    // A match by name wins even when the located file would lead to another output.
    if (getWrittenFile(name, written, tag)) {
        return written;
    }
    // A reference without the item's name (or with another one) still leads to the item's file:
    // the file located for it, else where its stored paths lead from the project's own folder.
    const KeltoExportPlan* plan = exportPlanIfAny();
    // The stored paths are followed from the input's folder here, as the aim is to recognise the
    // file that was read. Its counterpart in handleExternalRefsAtBlockLeave starts at the output's
    // folder to find a file to refer to.
    const auto input = file && file->Exists() ? file : locateFrom(mInputFileRef ? mInputFileRef->Parent() : nullptr, stored);
    return plan && input ? plan->WrittenFrom(*input) : nullptr;
}

std::vector<KeltoPathEntry> KeltoProcessingExportHelper::pathEntriesOf(const std::vector<Triple>& held) const {
    std::vector<KeltoPathEntry> entries;
    for (const Triple& item : held) {
        const uint32_t kind = std::any_cast<uint32_t>(item.second);
        const auto& data = std::any_cast<const std::shared_ptr<KeltoDataRef>&>(item.third);
        // The entries keep the order of the held items, and an item without data becomes an entry
        // with an empty value.
        entries.emplace_back(kind, storedPathValue(kind, data.get()));
    }
    return entries;
}

std::string KeltoProcessingExportHelper::storedPathValue(uint32_t kind, const KeltoDataRef* data) const {
    if (!data) {
        return "";
    }
    // Decoding an alias as text could alter its bytes, so only the other kinds go through the
    // current encoding.
    return kind == KeltoHelper::PathKind::Alis ? data->AsBinaryString() : data->AsText(currentEncoding());
}

std::shared_ptr<FolderItem> KeltoProcessingExportHelper::locateFrom(const std::shared_ptr<FolderItem>& folder,
                                                                    std::span<const KeltoPathEntry> stored) {
    // No folder or no stored paths means not found, so callers can pass a missing parent folder
    // without a test of their own.
    if (!folder || stored.empty()) {
        return nullptr;
    }
    std::vector<std::shared_ptr<FolderItem>> found;
    std::vector<std::shared_ptr<FolderItem>> missing;
    KeltoHelper::LocateExternalFile(folder, stored, found, missing);
    // When several files are found the first one is taken; the missing ones are collected only
    // because the call asks for a list.
    return found.empty() ? nullptr : found.front();
}
