/*
 * Holds what readers share during a parse: the guard against re-entry, the results and environment
 * in use, and the reporting of errors, warnings and progress. A ParseScope stores the results and
 * environment in the reader and clears them when it ends, also when an exception unwinds. The
 * report methods write to those stored results, so they work only while a scope is alive. Failed
 * checks raise a KeltoException that carries the reader's class name and a file.
 */
#include "model/KeltoParsingHelper.h"

#include "model/KeltoException.h"
#include "platform/RuntimeException.h"

namespace {

// Turns a report made outside a ParseScope into an exception instead of a null dereference.
KeltoParseResults& storedResults(const std::shared_ptr<KeltoParseResults>& results) {
    if (!results) {
        throw NilObjectException("KeltoParsingHelper: no parse under way");
    }
    return *results;
}

}  // namespace

KeltoParsingHelper::ParseScope::ParseScope(KeltoParsingHelper& reader, std::shared_ptr<KeltoParseResults> results,
                                           std::shared_ptr<const KeltoHelper::ParseEnvironment> environment)
    : mReader(reader) {
    // Must come before the flag is set: when it throws, the destructor does not run, so the outer
    // parse keeps its flag, results and environment.
    mReader.Assert(!mReader.mParsing, "Parse called during a parse of the same reader");
    mReader.mParsing = true;
    mReader.helperSetup(std::move(results), std::move(environment));
}

KeltoParsingHelper::ParseScope::~ParseScope() {
    mReader.helperDone();
    mReader.mParsing = false;
}

void KeltoParsingHelper::checkParseArguments(const std::shared_ptr<KeltoProcessing>& processor,
                                             const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                                             const std::shared_ptr<KeltoItemsTreeParseOptions>& options) const {
    Assert(options == nullptr, "'options' can only be used with KeltoItemsTree.Parse");
    Assert(results != nullptr, "'results' argument must not be 'nil'");
    Assert(mode == ParseMainFileOnly, "Use 'KeltoExternalsIncluder' to handle externals!");
    // Unlike the checks above, a missing processor raises NilObjectException, so a handler for
    // KeltoException alone may not see it.
    if (!processor) {
        throw NilObjectException(ClassName() + ".Parse: no processor");
    }
}

void KeltoParsingHelper::helperSetup(std::shared_ptr<KeltoParseResults> results,
                                     std::shared_ptr<const KeltoHelper::ParseEnvironment> environment) {
    parseResults = std::move(results);
    parseEnv = std::move(environment);
}

void KeltoParsingHelper::helperDone() {
    parseEnv.reset();
    parseResults.reset();
}

void KeltoParsingHelper::raiseExc(const std::string& message, const std::shared_ptr<FolderItem>& file) const {
    // Without a file of its own, the error is attributed to the reader's project file.
    throw KeltoException(message, ClassName(), file ? file : prjFile);
}

void KeltoParsingHelper::Assert(bool condition, const std::string& message,
                                const std::shared_ptr<FolderItem>& file) const {
    if (!condition) {
        raiseExc(message, file);
    }
}

void KeltoParsingHelper::reportError(const std::string& message) { storedResults(parseResults).errMsgs.push_back(message); }

void KeltoParsingHelper::reportWarning(const std::string& message) { storedResults(parseResults).warnMsgs.push_back(message); }

void KeltoParsingHelper::reportProgress(int64_t current, int64_t total, const std::string& externalObjectName) {
    const auto& sink = storedResults(parseResults).progressUpdate;
    // A false return from the sink is the request to cancel; the exception then unwinds the parse.
    // Without a sink, progress is dropped and the parse cannot be stopped here.
    if (sink && !sink->ProgressUpdate(current, total, !IsMainPrjFile(), externalObjectName)) {
        raiseExc("Process stopped by user");
    }
}

const TextEncoding* KeltoParsingHelper::currentEncoding() const {
    // Null outside a parse, so callers must check before use.
    return parseEnv ? parseEnv->CurrentEncoding() : nullptr;
}
