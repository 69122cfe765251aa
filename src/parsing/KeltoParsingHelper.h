#pragma once
// The base class of the project file readers. It keeps the opened file, whether that file is a
// main project file, and the results and environment of the parse under way; it raises
// KeltoException naming the reader's class and (by default) the project file, appends warnings
// and errors to the results and reports progress. The readers implement the rest of
// KeltoParsing.
//
// A reader goes through: created; opened (prjFile and mIsMainPrjFile set); parsing (between
// helperSetup and helperDone, or inside a ParseScope); done (results and environment dropped,
// the opened file kept). It can be parsed again.

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "events/KeltoParseResults.h"
#include "events/KeltoParsing.h"
#include "events/ProgressAware.h"
#include "model/KeltoHelperParseEnvironment.h"

class BinaryStream;
class FolderItem;
class MemoryBlock;
class TextEncoding;

class KeltoParsingHelper : public KeltoParsing {
public:
    bool IsMainPrjFile() const override { return mIsMainPrjFile; }

protected:
    // Stores results and environment for the parse under way, and drops them again (also when
    // the parse ends by an exception) when it goes out of scope. Refuses a parse of this reader
    // from inside one of its parses ("Parse called during a parse of the same reader"), which
    // would drop the outer parse's results when it ends.
    class [[nodiscard]] ParseScope {
    public:
        ParseScope(KeltoParsingHelper& reader, std::shared_ptr<KeltoParseResults> results,
                   std::shared_ptr<const KeltoHelper::ParseEnvironment> environment);
        ~ParseScope();
        ParseScope(const ParseScope&) = delete;
        ParseScope& operator=(const ParseScope&) = delete;

    private:
        KeltoParsingHelper& mReader;
    };

    // The name that this reader's exceptions carry; "" unless the reader supplies its own.
    virtual std::string ClassName() const { return ""; }

    // Stores both, replacing earlier ones.
    void helperSetup(std::shared_ptr<KeltoParseResults> results,
                     std::shared_ptr<const KeltoHelper::ParseEnvironment> environment);
    // Drops the environment, then the results.
    void helperDone();

    // Raises KeltoException(message, ClassName(), file, or prjFile when file is nullptr).
    [[noreturn]] void raiseExc(const std::string& message, const std::shared_ptr<FolderItem>& file = nullptr) const;
    // raiseExc(message, file) when the condition fails; nothing otherwise.
    void Assert(bool condition, const std::string& message, const std::shared_ptr<FolderItem>& file = nullptr) const;
    // The same for a fixed message, made into a text only when the condition fails: checks that
    // run for every value cost nothing then.
    void Assert(bool condition, const char* message, const std::shared_ptr<FolderItem>& file = nullptr) const {
        if (!condition) {
            raiseExc(message, file);
        }
    }

    // The checks every reader's Parse starts with: no options ("'options' can only be used with
    // KeltoItemsTree.Parse"), results given ("'results' argument must not be 'nil'"), mode 1 only
    // ("Use 'KeltoExternalsIncluder' to handle externals!"); NilObjectException without processor.
    void checkParseArguments(const std::shared_ptr<KeltoProcessing>& processor,
                             const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                             const std::shared_ptr<KeltoItemsTreeParseOptions>& options) const;

    // Append the message unchanged to the results' errMsgs or warnMsgs; NilObjectException
    // outside a parse.
    void reportError(const std::string& message);
    void reportWarning(const std::string& message);

    // Tells the results' progress sink, if there is one, how far the parse has come
    // (notMainFile is !IsMainPrjFile()); raises "Process stopped by user" when it answers False.
    // NilObjectException outside a parse.
    void reportProgress(int64_t current, int64_t total, const std::string& externalObjectName) {
        if (!mProgressSink) {
            requireParse();
        } else if (!mProgressSink->ProgressUpdate(current, total, mNotMainFile, externalObjectName)) {
            stoppedByUser();
        }
    }

    // Runs the work (a reader's Open or Parse) so that an allocation that fails in it becomes this
    // reader's failure, KeltoException "out of memory" naming the file, and never leaves the
    // reader as an exception of another kind.
    template <class Work>
    decltype(auto) withinMemory(Work&& work) const {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            raiseExc("out of memory");
        } catch (const std::length_error&) {
            raiseExc("out of memory");
        }
    }

    // How a reader words its reading failures: "<outOfMemory> (<length>)" and "<readFailed>".
    struct ReadFailureTexts {
        const char* outOfMemory;
        const char* readFailed;
    };
    // The whole of the file open in `stream`, for parsing: its bytes in a big-endian block, read
    // straight into it (never zeroed first, never copied). A file longer than the project file limit is
    // refused before anything is read (KeltoReadLimits::FileTooLarge). Inside a load
    // (KeltoLoadedFiles) the parse is counted towards the load's total, refused past its limit
    // (KeltoReadLimits::LoadTooLarge), and a file read before in the load is not read again. An
    // allocation that fails is the reader's "<outOfMemory> (<length>)". Every failure raises
    // naming the file.
    std::shared_ptr<MemoryBlock> loadFileData(const std::shared_ptr<FolderItem>& file, BinaryStream& stream,
                                              const ReadFailureTexts& texts) const;

    // The environment's current encoding; nullptr without environment.
    const TextEncoding* currentEncoding() const { return parseEnv ? parseEnv->CurrentEncoding() : nullptr; }

    std::shared_ptr<KeltoParseResults> parseResults;
    std::shared_ptr<const KeltoHelper::ParseEnvironment> parseEnv;
    std::shared_ptr<FolderItem> prjFile;  // nullptr for a reader opened on bytes
    bool mIsMainPrjFile = false;

private:
    // NilObjectException outside a parse.
    void requireParse() const;
    [[noreturn]] void stoppedByUser() const;

    bool mParsing = false;
    // The results' progress sink (kept alive by parseResults) and the notMainFile flag of the
    // parse under way.
    ProgressAware* mProgressSink = nullptr;
    bool mNotMainFile = false;
};
