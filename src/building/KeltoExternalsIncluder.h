#pragma once
// A processor put between a reader and another processor: it passes the stream on, and where the
// stream holds an external-reference block ('pExt', or 'pEEx' for an encrypted item) it finds the
// item's file and has it parsed in the middle of the running parse, so the external item's
// events reach the processor (or a clone the processor makes for it) as part of the same load.
// Other blocks with stored file references at their top level (pictures, sounds, resources, ...)
// get their located file with their BlockLeave, optionally copied into a consolidation folder; for
// a processor that reads no such file (KeltoProcessing::UsesLocatedFiles) and without that folder,
// nothing is located for them and their contents go past the includer.
//
// The external file is looked for in this order: the parser's own LocateExternalItem; the stored
// references (KeltoHelper::LocateExternalFile from the main file's folder); the locator's
// RelocateFile; for external-reference blocks only, the locator's LocateMissingFile, which may
// ask the user and may raise "Cancelled" (passed through: the load ends).
//
// What reaches the processor, for a found external with collectAllIntoOne False and
// hideExternalRef False: the reference block's BlockEnter and items unchanged; then the clone
// from CloneForExternalsProcessing(item name, file, nullptr) receives the external file's whole
// stream (its first top-level 'Cont' replaced by the reference block's value) and
// ExternalsProcessingFinished; then the reference block's BlockLeave with the located file, and
// 'pEEx' turned into 'pExt' unless the external held encrypted items. With hideExternalRef the
// reference block's own events are held back; with collectAllIntoOne the external's block alone
// goes to the processor itself, in place of the reference block.
//
// An item that stays missing is the error "External item '<name>' can not be located" in the
// parse results; the parse goes on. Broken streams end the parse with KeltoException (class
// "KeltoExternalsIncluder"). An includer serves one load; it must be owned by a std::shared_ptr,
// since it hands itself to the parsers of external files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/KeltoProcessing.h"
#include "files/KeltoPathEntry.h"
#include "parsing/KeltoProcessingHelper.h"

class FolderItem;
class KeltoFileLocating;
class KeltoParsing;

class KeltoExternalsIncluder : public KeltoProcessing,
                               public KeltoProcessingHelper,
                               public std::enable_shared_from_this<KeltoExternalsIncluder> {
public:
    // `processor` and `locator` may be nullptr; `parser` gives the parsers of external files
    // (NilObjectException when it is nullptr). collectAllIntoOne implies hideExternalRef. A
    // `consolidationFolder` receives copies of the files of blocks other than external references.
    KeltoExternalsIncluder(std::shared_ptr<KeltoProcessing> processor, std::shared_ptr<KeltoParsing> parser,
                           bool collectAllIntoOne, bool hideExternalRef, std::shared_ptr<FolderItem> consolidationFolder,
                           std::shared_ptr<KeltoFileLocating> locator);

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    // Raises "groupLevel not 0" inside a group and "externalItemState not 0" for a block that
    // begins inside a reference block or as a second block of an external file. Without a
    // processor it enters reference blocks only.
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // Nothing inside a group is collected or changed: while the block's events are passed on, a
    // group's contents go past the includer.
    KeltoProcessing& GroupReceiver() override;
    // A block other than a reference, outside an external's parse, for a processor that uses no
    // located files (UsesLocatedFiles) and without consolidation folder: nothing of it is needed
    // here, its contents go past the includer.
    KeltoProcessing& BlockReceiver() override {
        return processor && externalItemState == ExternalStateNone && !mLocatesFiles ? processor->BlockReceiver() : *this;
    }
    // The main file's header stores results and environment; an external file's header makes the
    // processor's clone (unless collectAllIntoOne).
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    // The incoming file is not used: the located file (or nullptr) is passed on. A reference block
    // is where its external file is located and parsed.
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    void ProcessFinished() override;
    // Never returns: raises "recursive external inclusion must not be happening".
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    void ExternalsProcessingFinished() override;

    // Every file handed to the parse of an external item, in order, whether or not it was parsed.
    const std::vector<std::shared_ptr<FolderItem>>& ExternalProjectFiles() const { return fileRefs; }

    // The file name that a stored reference names: for 'alis' the target name of the alias
    // record ("" when it holds none); for any other kind the part after the last ':', '/' or '\'
    // that is not the last character (a/b/ gives b/; a value without one is returned whole).
    static std::string ExtractFileName(uint32_t kind, const std::string& value);

protected:
    std::string ClassName() const override { return "KeltoExternalsIncluder"; }

private:
    enum ExternalState : int32_t {
        ExternalStateNone = 0,         // between blocks, or in a block that is no reference
        ExternalStateInReference = 1,  // in a reference block: Name, Cont and paths are collected
        ExternalStateOpened = 2,       // the external file's parse has begun, its block not yet
        ExternalStateInExternal = 3,   // in the external file's block
        ExternalStateDone = 4,         // the external was parsed (or, with no processor, recorded)
    };

    // What a block's top-level item of the tag gives the block's reference: its 'Cont' (the
    // reference's container), its 'Name', a stored path (bytes, or a text in the current encoding).
    enum class Collected { Nothing, Cont, Name, BinaryPath, TextPath };

    static bool isReferenceBlock(uint32_t tag);
    static Collected collected(uint32_t tag);
    // Whether the events of the current block go on to the processor. Inline, as it is asked per
    // value and group.
    bool passesOn() const {
        return processor && (!hideExternalRef || externalItemState == ExternalStateNone ||
                             externalItemState == ExternalStateInExternal);
    }
    // ProcessItem for a top-level item the block's reference needs: passed on (the external block's
    // first 'Cont' replaced by the reference's), then noted.
    void processCollected(Collected kind, int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                          const TextEncoding* encoding);
    // The file for the block that ends; the user may be asked only when mayAsk.
    std::shared_ptr<FolderItem> locateExternalItem(bool mayAsk);
    // Parses the located file into the processor's clone; hadEncrypted tells whether it met
    // encrypted items. The state says whether it was parsed.
    void parseExternalFile(const std::shared_ptr<FolderItem>& file, bool& hadEncrypted);
    // The located file, or its copy in the consolidation folder.
    std::shared_ptr<FolderItem> consolidated(const std::shared_ptr<FolderItem>& located);

    std::shared_ptr<KeltoProcessing> processor;
    std::shared_ptr<KeltoParsing> theParser;
    bool collectAllIntoOne = false;
    bool hideExternalRef = false;
    std::shared_ptr<FolderItem> consolidationFolder;
    std::shared_ptr<KeltoFileLocating> externalsLocator;

    ExternalState externalItemState = ExternalStateNone;
    int32_t groupLevel = 0;
    std::string objName;   // the last top-level 'Name' of the current block
    int32_t objContVal = 0;  // the reference block's top-level 'Cont'
    bool filterCont = false;  // the external block's first top-level 'Cont' is still to be replaced
    bool mLocatesFiles = false;  // the current block's stored paths are located at its end
    std::vector<KeltoPathEntry> extItemRefs;  // the current block's stored references
    std::vector<std::string> extItemRefFileNames;  // the file name of each
    std::shared_ptr<FolderItem> directoryRef;  // the main file's folder
    std::vector<std::shared_ptr<FolderItem>> fileRefs;
};
