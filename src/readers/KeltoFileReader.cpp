#include "readers/KeltoFileReader.h"

#include "model/KeltoHelperExceptions.h"
#include "platform/RuntimeException.h"
#include "readers/KeltoSupport.h"

namespace {

// Runs a choice of reader, turning every failure into False. Only the end of the program passes.
template <class Choice>
bool failureIsFalse(Choice&& choice) {
    try {
        return choice();
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        return false;
    }
}

}  // namespace

bool KeltoFileReader::Open(const std::shared_ptr<FolderItem>& file) {
    return failureIsFalse([&] {
        theParser = nullptr;
        theParser = KeltoSupport::NewFileParser(file);
        return theParser && theParser->Open(file);
    });
}

bool KeltoFileReader::CanOpen(const std::shared_ptr<FolderItem>& file) {
    return failureIsFalse([&] {
        theParser = nullptr;
        theParser = KeltoSupport::NewFileParser(file);
        return theParser && theParser->CanOpen(file);
    });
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
