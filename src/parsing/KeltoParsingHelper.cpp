/*
 * Does the work around one parse of a project file: it refuses unsuitable arguments, holds results
 * and environment while the parse runs, loads the file's bytes and turns failures into exceptions
 * that carry the reader's class name. A ParseScope marks the reader busy and fills the shared
 * fields through helperSetup; its destructor empties them through helperDone, so messages can be
 * reported only between the two. Loading goes from cheap checks to costly steps: the length, the
 * load's count, a block kept from before, and only then an allocation and a read.
 */
#include "parsing/KeltoParsingHelper.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/KeltoException.h"
#include "parsing/KeltoLoadedFiles.h"
#include "parsing/KeltoReadLimits.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace {

// Turns missing results into an exception, so that a report made outside a parse fails here
// instead of going through a null pointer.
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
    // Must come before the fields are touched: a constructor that throws never runs its
    // destructor, so the outer parse keeps its results and stays marked as running.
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
    if (!processor) {
        throw NilObjectException(ClassName() + ".Parse: no processor");
    }
}

void KeltoParsingHelper::helperSetup(std::shared_ptr<KeltoParseResults> results,
                                     std::shared_ptr<const KeltoHelper::ParseEnvironment> environment) {
    parseResults = std::move(results);
    parseEnv = std::move(environment);
    // Asked of at every item: taken once.
    mProgressSink = parseResults ? parseResults->progressUpdate.get() : nullptr;
    // The answer is taken once as well; a change of mIsMainPrjFile during the parse does not reach
    // the progress reports.
    mNotMainFile = !IsMainPrjFile();
}

void KeltoParsingHelper::helperDone() {
    parseEnv.reset();
    parseResults.reset();
    // The sink is a bare pointer to an object that the results kept alive, so it must not outlast
    // them. Once it is null, reportProgress goes to requireParse, which throws outside a parse.
    mProgressSink = nullptr;
}

void KeltoParsingHelper::raiseExc(const std::string& message, const std::shared_ptr<FolderItem>& file) const {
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

// Called only for its exception: reportProgress uses it to tell a parse without a sink from no
// parse at all.
void KeltoParsingHelper::requireParse() const { storedResults(parseResults); }

void KeltoParsingHelper::stoppedByUser() const { raiseExc("Process stopped by user"); }

std::shared_ptr<MemoryBlock> KeltoParsingHelper::loadFileData(const std::shared_ptr<FolderItem>& file,
                                                              BinaryStream& stream,
                                                              const ReadFailureTexts& texts) const {
    const uint64_t limit = KeltoReadLimits::Current().projectFileBytes;
    uint64_t length = 0;
    try {
        length = stream.Length();
    } catch (const IOException&) {
        raiseExc(texts.readFailed, file);
    }
    // A length equal to the limit passes: with 2 GiB in force, 2147483648 bytes are read and
    // 2147483649 are refused.
    if (length > limit) {
        raiseExc(KeltoReadLimits::FileTooLarge(length, limit), file);
    }
    KeltoLoadedFiles* const load = KeltoLoadedFiles::Current();
    // Counted before the lookup below, so that a file whose block is already kept still adds its
    // length to the load's total.
    if (load && !load->CountParse(length)) {
        raiseExc(KeltoReadLimits::LoadTooLarge(load->TotalLimit()), file);
    }
    if (load) {
        // A kept block serves only while its size equals the length the stream reports now;
        // otherwise the file is read again.
        if (auto kept = load->Find(*file); kept && kept->Size() == length) {
            return kept;
        }
    }
    std::shared_ptr<MemoryBlock> data;
    // Two kinds of exception lead to the same refusal, so their handlers only set this flag and
    // the message is built once, after the try block.
    bool outOfMemory = false;
    try {
        // Read straight into the block: its bytes are never zeroed first nor copied.
        data = MemoryBlock::ForOverwrite(static_cast<size_t>(length));
        // The block must hold the whole file, wherever earlier reads left the stream's position.
        stream.SetPosition(0);
        if (stream.ReadInto(data->WritableData(), data->Size()) != data->Size()) {
            raiseExc(texts.readFailed, file);  // the file shrank under us
        }
    } catch (const IOException&) {
        raiseExc(texts.readFailed, file);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::length_error&) {  // past the largest block there can be
        outOfMemory = true;
    }
    if (outOfMemory) {
        raiseExc(std::string(texts.outOfMemory) + " (" + std::to_string(length) + ")", file);
    }
    if (load) {
        load->Keep(*file, data);
    }
    return data;
}
