/*
 * Forwards a parse to a processor and, when a reference block ends, runs a second parse of the
 * file it refers to, with this same object as the receiver. The state steers this: a reference
 * block collects its name, container and paths, BlockLeave locates the file, and parseExternalFile
 * marks it as opened before its header and block come back through ProcessHeader and BlockEnter.
 * During that nested parse the processor member may be a clone; the main one is put back
 * afterwards. ProcessHeader of the main file must come first, since it supplies the results, the
 * environment and the folder the search starts from.
 */
#include "building/KeltoExternalsIncluder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <system_error>

#include "building/KeltoFileLocating.h"
#include "core/KeltoDataRef.h"
#include "core/RBTag.h"
#include "events/KeltoParsing.h"
#include "files/KeltoHelperLocate.h"
#include "files/KeltoHelperPaths.h"
#include "foundation/MacFS.h"
#include "model/KeltoItem.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace {

// The number a text begins with (blanks before it skipped), 0 when it begins with none; held to
// the 32-bit range.
int32_t leadingNumber(const std::string& text) {
    size_t position = 0;
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }
    int64_t value = 0;
    // One more than the largest int32_t, so that -2147483648 can still be reached. Holding the
    // value here at every digit also keeps value * 10 far inside 64 bits, however long the text
    // is.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])); ++position) {
        value = std::min(limit, value * 10 + (text[position] - '0'));
    }
    // Only the negative side may use the full limit: "-12abc" gives -12, while "99999999999" stops
    // at 2147483648 in the loop and ends as 2147483647.
    value = negative ? -value : std::min(value, limit - 1);
    return static_cast<int32_t>(value);
}

}  // namespace

KeltoExternalsIncluder::KeltoExternalsIncluder(std::shared_ptr<KeltoProcessing> processor_,
                                               std::shared_ptr<KeltoParsing> parser, bool collectAllIntoOne_,
                                               bool hideExternalRef_, std::shared_ptr<FolderItem> consolidationFolder_,
                                               std::shared_ptr<KeltoFileLocating> locator)
    : processor(std::move(processor_)),
      theParser(std::move(parser)),
      collectAllIntoOne(collectAllIntoOne_),
      hideExternalRef(hideExternalRef_ || collectAllIntoOne_),
      consolidationFolder(std::move(consolidationFolder_)),
      externalsLocator(std::move(locator)) {
    // Checked on the member, as the parameter has been moved from. locateExternalItem and
    // parseExternalFile use the parser without a test of their own.
    if (!theParser) {
        throw NilObjectException("KeltoExternalsIncluder needs a parser for external files");
    }
}

bool KeltoExternalsIncluder::isReferenceBlock(uint32_t tag) {
    return tag == RBTag::pExt || tag == RBTag::pEEx;
}

void KeltoExternalsIncluder::ProcessHeader(const KeltoDataRef* header,
                                           const std::shared_ptr<KeltoParseResults>& results,
                                           const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                           const std::shared_ptr<FolderItem>& file, int32_t format) {
    // Outside an external's parse this is the main file's header. Its folder is kept because
    // stored references are looked up from there.
    if (externalItemState == ExternalStateNone) {
        HelperSetup(results, environment);
        directoryRef = file ? file->Parent() : nullptr;
        groupLevel = 0;
        if (processor) {
            processor->ProcessHeader(header, results, environment, file, format);
        }
        return;
    }
    // The header of an external file, arriving from inside parseExternalFile.
    if (collectAllIntoOne) {
        return;
    }
    // objName still holds the reference block's name, since the external's block has not begun.
    // The processor is not nullptr here: parseExternalFile starts no parse without one.
    auto clone = processor->CloneForExternalsProcessing(objName, file, nullptr);
    Assert(clone != nullptr, "the processor gave no clone for an external item", file);
    clone->ProcessHeader(header, results, environment, file, format);
    // From here on the external's events go to the clone; parseExternalFile holds the main
    // processor and restores it.
    processor = std::move(clone);
}

bool KeltoExternalsIncluder::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header,
                                        const KeltoDataRef* payload, bool& isEncrypted, bool& skipBlock) {
    Assert(groupLevel == 0, "groupLevel not 0");
    // The external's block returns before the resets below, because objContVal and filterCont from
    // the reference block are still needed for its first 'Cont'.
    if (externalItemState == ExternalStateOpened) {
        const bool enter = processor->BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
        externalItemState = ExternalStateInExternal;
        return enter;
    }
    Assert(externalItemState == ExternalStateNone, "externalItemState not 0");
    extItemRefs.clear();
    extItemRefFileNames.clear();
    objName.clear();
    objContVal = 0;
    filterCont = false;
    mLocatesFiles = false;
    if (isReferenceBlock(tag)) {
        externalItemState = ExternalStateInReference;
        if (!hideExternalRef && processor) {
            return processor->BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
        }
        return true;  // its Name, Cont and path items are needed here
    }
    if (!processor) {
        return false;
    }
    // A file is located for the block only when someone takes it: a consolidation folder, or a
    // processor that reads it.
    mLocatesFiles = consolidationFolder || processor->UsesLocatedFiles();
    return processor->BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
}

// Sorts tags by how their value must be read: 'Alis' and 'Svin' are kept as raw bytes, while
// 'Path' and 'Ppth' are decoded as text. Any other tag has no part in finding a file.
KeltoExternalsIncluder::Collected KeltoExternalsIncluder::collected(uint32_t tag) {
    namespace Kind = KeltoHelper::PathKind;
    switch (tag) {
        case RBTag::Cont:
            return Collected::Cont;
        case RBTag::Name:
            return Collected::Name;
        case Kind::Alis:
        case Kind::Svin:
            return Collected::BinaryPath;
        case Kind::Path:
        case Kind::Ppth:
            return Collected::TextPath;
        default:
            return Collected::Nothing;
    }
}

void KeltoExternalsIncluder::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                         const TextEncoding* encoding) {
    // Most items are neither collected nor changed: they pass in one call.
    const Collected kind = groupLevel == 0 ? collected(tag) : Collected::Nothing;
    if (kind == Collected::Nothing) [[likely]] {
        if (passesOn()) {
            processor->ProcessItem(itemType, tag, data, encoding);
        }
        return;
    }
    processCollected(kind, itemType, tag, data, encoding);
}

void KeltoExternalsIncluder::processCollected(Collected kind, int32_t itemType, uint32_t tag,
                                              const KeltoDataRef* data, const TextEncoding* encoding) {
    if (passesOn()) {
        // Swaps in the container of the reference block, since the external file's own value
        // belongs to another project tree. With 5 in the reference and 12 in the external, the
        // processor gets 5 as an integer item. The flag goes down first, so a second 'Cont' passes
        // unchanged; an external block without a top-level 'Cont' gets none added.
        if (kind == Collected::Cont && externalItemState == ExternalStateInExternal && filterCont) {
            filterCont = false;
            const KeltoDataRef cont(objContVal);
            processor->ProcessItem(KeltoItem::TypeInt, RBTag::Cont, &cont, encoding);
        } else {
            processor->ProcessItem(itemType, tag, data, encoding);
        }
    }
    const auto text = [&] { return data ? data->AsText(currentEncoding()) : std::string(); };
    switch (kind) {
        case Collected::Cont:
            // Only a reference block supplies the replacement value; the external's own 'Cont'
            // must not overwrite it or raise the flag again.
            if (externalItemState == ExternalStateInReference) {
                objContVal = leadingNumber(AsText(tag, itemType, data, nullptr));
                filterCont = true;
            }
            break;
        case Collected::Name:
            objName = text();
            break;
        case Collected::BinaryPath:
        case Collected::TextPath: {
            std::string value =
                kind == Collected::BinaryPath ? (data ? data->AsBinaryString() : std::string()) : text();
            // The name is taken before the value is moved away on the next step. Both lists grow
            // together, because locateExternalItem reads them with one index.
            extItemRefFileNames.push_back(ExtractFileName(tag, value));
            extItemRefs.emplace_back(tag, std::move(value));
            break;
        }
        case Collected::Nothing:
            break;
    }
}

void KeltoExternalsIncluder::GroupEnter(uint32_t tag, int32_t groupID) {
    // The level is counted even when the event is held back, so that collecting stays limited to
    // top-level items and BlockLeave finds it at 0 again.
    ++groupLevel;
    if (passesOn()) {
        processor->GroupEnter(tag, groupID);
    }
}

void KeltoExternalsIncluder::GroupLeave(uint32_t tag, int32_t groupID) {
    // The level is not read on the processor's way: it goes down first, so that passing on is the
    // last step.
    --groupLevel;
    if (passesOn()) {
        processor->GroupLeave(tag, groupID);
    }
}

KeltoProcessing& KeltoExternalsIncluder::GroupReceiver() { return passesOn() ? processor->GroupReceiver() : *this; }

void KeltoExternalsIncluder::BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                                        const std::shared_ptr<FolderItem>&) {
    Assert(groupLevel == 0, "groupLevel not 0");
    if (isReferenceBlock(tag)) {
        Assert(externalItemState == ExternalStateInReference, "wrong externalItemState");
        // The search has to wait until the block's end, when its name and all its paths have been
        // collected.
        const auto located = locateExternalItem(true);
        uint32_t passedTag = tag;
        if (located) {
            bool hadEncrypted = false;
            parseExternalFile(located, hadEncrypted);
            if (!hadEncrypted && tag == RBTag::pEEx) {
                passedTag = RBTag::pExt;
            }
        }
        // Done is the only sign of success. A file that was not found, does not exist, is a folder
        // or cannot be opened leaves the state in the reference, and all of these are reported
        // here.
        if (externalItemState != ExternalStateDone) {
            reportError("External item '" + objName + "' can not be located");
        }
        if (!hideExternalRef && processor) {
            processor->BlockLeave(passedTag, blockID, objName, located);
        }
        // Reset before the check below, so that a replacement still pending, because the external
        // had no 'Cont', is dropped and cannot reach a later block.
        externalItemState = ExternalStateNone;
    } else if (processor) {
        std::shared_ptr<FolderItem> located;
        // The state is None only for blocks of the main file. The external's own block also ends
        // here, in the middle of the nested parse, and gets nullptr.
        if (externalItemState == ExternalStateNone && mLocatesFiles && !extItemRefs.empty()) {
            located = consolidated(locateExternalItem(false));
        }
        processor->BlockLeave(tag, blockID, name, located);
    }
    if (externalItemState == ExternalStateNone) {
        filterCont = false;
    }
}

void KeltoExternalsIncluder::ProcessFinished() {
    if (!processor) {
        return;
    }
    // With collectAllIntoOne the end of an external file would reach the main processor, which
    // still has the rest of the main file to come, so it is held back. Otherwise it goes to the
    // clone, or to the main processor at the real end.
    if (externalItemState == ExternalStateNone || !collectAllIntoOne) {
        processor->ProcessFinished();
    }
}

std::shared_ptr<KeltoProcessing> KeltoExternalsIncluder::CloneForExternalsProcessing(const std::string&,
                                                                                     const std::shared_ptr<FolderItem>&,
                                                                                     const std::shared_ptr<KeltoItemsTree>&) {
    raiseExc("recursive external inclusion must not be happening");
}

void KeltoExternalsIncluder::ExternalsProcessingFinished() {
    if (processor) {
        processor->ExternalsProcessingFinished();
    }
}

std::shared_ptr<FolderItem> KeltoExternalsIncluder::locateExternalItem(bool mayAsk) {
    // The last non-empty name of a relative path wins; without one, the first non-empty name.
    std::string fileName;
    for (size_t index = 0; index < extItemRefs.size(); ++index) {
        const auto& candidate = extItemRefFileNames[index];
        // If a 'Path' gives Old and a 'Ppth' gives New, the result is New in either order: New
        // replaces Old, but Old cannot replace a name already set.
        if (fileName.empty() || (extItemRefs[index].first == KeltoHelper::PathKind::Ppth && !candidate.empty())) {
            fileName = candidate;
        }
    }

    std::shared_ptr<FolderItem> located;
    // A True from the parser ends the search with whatever it put into located, even nullptr;
    // neither the stored references nor the locator are tried then.
    if (theParser->LocateExternalItem(objName, fileName, extItemRefs, located)) {
        return located;
    }
    std::vector<std::shared_ptr<FolderItem>> found;
    std::vector<std::shared_ptr<FolderItem>> missing;
    KeltoHelper::LocateExternalFile(directoryRef, extItemRefs, found, missing);
    if (!found.empty()) {
        located = found.front();
    }
    if (externalsLocator) {
        // The locator has the last word: its answer replaces a file already found, and nullptr
        // from it leads to the question to the user where that is allowed.
        located = externalsLocator->RelocateFile(located, fileName, objName);
        if (!located && mayAsk) {
            located = externalsLocator->LocateMissingFile(fileName, objName);
        }
    } else if (!located && !processor && !missing.empty()) {
        located = missing.front();  // so that a missing external is still recorded in fileRefs
    }
    return located;
}

// Runs the nested parse and reports through externalItemState: every early return with a processor
// present leaves the state unchanged, which BlockLeave takes as not located.
void KeltoExternalsIncluder::parseExternalFile(const std::shared_ptr<FolderItem>& file, bool& hadEncrypted) {
    Assert(parseResults != nullptr, "'me.parseResults' must not be 'nil'");
    hadEncrypted = false;
    if (!file) {
        return;
    }
    fileRefs.push_back(file);
    // Without a processor nobody would receive the events, so recording the file is all that is
    // done, whether it exists or not.
    if (!processor) {
        externalItemState = ExternalStateDone;
        return;
    }
    if (!file->Exists() || file->Directory()) {
        return;  // reported by the caller as not located
    }
    const auto clone = theParser->CloneForExternalsParsing(file);
    Assert(clone != nullptr, "external file does not contain a valid RB code item", file);
    clone->SetExternalObjectName(objName);
    if (!clone->Open(file)) {
        return;
    }
    // Set only after Open has succeeded, so that a failure still counts as missing, and before
    // Parse, whose header and block callbacks depend on it.
    externalItemState = ExternalStateOpened;
    const auto mainProcessor = processor;
    const bool mainHadEncrypted = parseResults->hadEncryptedItems;
    // The results are shared with the main parse. Clearing the flag shows what this external alone
    // holds; the main file's value is put back after the parse.
    parseResults->hadEncryptedItems = false;

    clone->Parse(shared_from_this(), parseResults, KeltoParsing::ParseMainFileOnly, nullptr, parseEnv);

    hadEncrypted = parseResults->hadEncryptedItems;
    parseResults->hadEncryptedItems = mainHadEncrypted;
    // The processor differs only when ProcessHeader made a clone. With collectAllIntoOne it is
    // still the main one, which is not told that externals are finished.
    if (processor != mainProcessor) {
        processor->ExternalsProcessingFinished();
    }
    // Fails when the external file brought no block at all, as the state is then still Opened.
    Assert(externalItemState == ExternalStateInExternal, "external item: wrong state (3)");
    processor = mainProcessor;
    externalItemState = ExternalStateDone;
}

std::shared_ptr<FolderItem> KeltoExternalsIncluder::consolidated(const std::shared_ptr<FolderItem>& located) {
    // Without a folder, or with nothing on disk to copy, the block keeps the file as it was
    // located.
    if (!located || !consolidationFolder || !located->Exists()) {
        return located;
    }
    const auto target = KeltoHelper::MakeUniqueName(consolidationFolder, located->Name());
    if (target) {
        std::error_code error;
        // The error-code forms report failure without an exception, so a failed copy ends in the
        // error below and the parse goes on with the original file.
        if (!std::filesystem::copy_file(located->NativePath(), target->NativePath(), error)) {
            std::filesystem::remove(target->NativePath(), error);  // no half-copied file stays
        }
        if (target->Exists()) {
            return target;
        }
    }
    reportError("External file '" + located->AbsolutePath() + "' could not be copied into " +
                consolidationFolder->AbsolutePath());
    return located;
}

std::string KeltoExternalsIncluder::ExtractFileName(uint32_t kind, const std::string& value) {
    if (kind == KeltoHelper::PathKind::Alis) {
        std::string name;
        std::string path;
        return MacFS::GetAliasInfo(MemoryBlock::FromBytes(value), name, path) ? name : std::string();
    }
    // Guards the subtraction below: for an empty value, size() - 2 would wrap around to a huge
    // position.
    if (value.size() < 2) {
        return value;
    }
    // A separator in the last position does not count.
    const size_t separator = value.find_last_of(":/\\", value.size() - 2);
    return separator == std::string::npos ? value : value.substr(separator + 1);
}
