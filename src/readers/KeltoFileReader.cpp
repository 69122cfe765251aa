/*
 * Delegates parsing to a reader picked for the file and held in theParser. Open and CanOpen both
 * replace that reader, so a CanOpen after Open discards the opened one, and Parse needs a new
 * Open. Members that cannot answer without a reader go through chosen(), which throws when there
 * is none.
 */
#include "readers/KeltoFileReader.h"

#include "core/KeltoHelperExceptions.h"
#include "platform/RuntimeException.h"
#include "readers/KeltoSupport.h"

bool KeltoFileReader::Open(const std::shared_ptr<FolderItem>& file) {
    mOpenFailure = nullptr;
    // Cleared before the choice so that the handler below can tell the cases apart: if
    // NewFileParser throws, theParser is still null and no failure is recorded. A reader that
    // merely returns false from Open leaves mOpenFailure null too.
    theParser = nullptr;
    try {
        theParser = KeltoSupport::NewFileParser(file);
        return theParser && theParser->Open(file);
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        if (theParser) {
            mOpenFailure = std::current_exception();  // a recognised file: its reader says why
        }
        return false;
    }
}

bool KeltoFileReader::CanOpen(const std::shared_ptr<FolderItem>& file) {
    try {
        // Dropping the old reader first keeps it from surviving when NewFileParser throws.
        theParser = nullptr;
        theParser = KeltoSupport::NewFileParser(file);
        return theParser && theParser->CanOpen(file);
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        return false;
    }
}

std::shared_ptr<KeltoProcessing> KeltoFileReader::Parse(
    const std::shared_ptr<KeltoProcessing>& processor, const std::shared_ptr<KeltoParseResults>& results,
    int32_t mode, const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) {
    KeltoHelper::Assert(options == nullptr, "'options' can only be used with KeltoItemsTree.Parse",
                        "KeltoFileReader.Parse");
    chosen().Parse(processor, results, mode, options, environment);
    return processor;
}

// Leaves theParser alone, so asking for an external file's reader does not disturb the project's
// own. A null file raises NilObjectException from NewFileParser.
std::shared_ptr<KeltoParsing> KeltoFileReader::CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) {
    return KeltoSupport::NewFileParser(file);
}

bool KeltoFileReader::LocateExternalItem(const std::string&, const std::string&, const std::vector<KeltoPathEntry>&,
                                         std::shared_ptr<FolderItem>&) {
    return false;
}

void KeltoFileReader::SetExternalObjectName(const std::string& name) {
    chosen().SetExternalObjectName(name);
}

int32_t KeltoFileReader::InputFormat() const {
    return theParser ? theParser->InputFormat() : 0;
}

bool KeltoFileReader::IsMainPrjFile() const {
    return chosen().IsMainPrjFile();
}

KeltoParsing& KeltoFileReader::chosen() const {
    if (!theParser) {
        throw NilObjectException("KeltoFileReader: no reader was chosen");
    }
    return *theParser;
}
