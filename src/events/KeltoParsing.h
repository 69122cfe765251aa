#pragma once
// The source of the parse-event stream: the project file readers, the reader facade and the
// items tree (which replays itself). See KeltoProcessing.h for the stream's order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/KeltoPathEntry.h"

class FolderItem;
class KeltoItemsTreeParseOptions;
class KeltoParseResults;
class KeltoProcessing;
namespace KeltoHelper {
class ParseEnvironment;
}

class KeltoParsing {
public:
    // Parse modes, the third argument of Parse.
    // The stream of the parser's own file or tree only; external items are left to a
    // KeltoExternalsIncluder in front of the processor. The only mode the readers accept.
    static constexpr int32_t ParseMainFileOnly = 1;
    // Before its own blocks, an items tree replays each external tree it keeps into a processor
    // clone. Accepted by the items tree only.
    static constexpr int32_t ParseStoredExternals = 2;
    // The parser would fetch and include external files itself; nobody accepts it.
    static constexpr int32_t IncludeExternals = 3;

    virtual ~KeltoParsing() = default;

    // Recognises and loads the file for Parse. False for a file this parser does not recognise;
    // a failure to read a recognised file raises KeltoException.
    virtual bool Open(const std::shared_ptr<FolderItem>& file) = 0;

    // Sends the whole stream to `processor`, synchronously, and returns that processor. `results`
    // collects warnings and errors and holds the progress sink; `options` must be nullptr for
    // every parser but the items tree; `environment` may be nullptr. Failures raise
    // KeltoException; the processor then receives no further events.
    virtual std::shared_ptr<KeltoProcessing> Parse(const std::shared_ptr<KeltoProcessing>& processor,
                                                   const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                                                   const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
                                                   const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) = 0;

    // A new parser for an external item's file; nullptr when no reader recognises it.
    virtual std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) = 0;

    // Lets the parser find an external item's file itself: True when it set `file`.
    virtual bool LocateExternalItem(const std::string& name, const std::string& fileName,
                                    const std::vector<KeltoPathEntry>& paths, std::shared_ptr<FolderItem>& file) = 0;

    // Whether the parser can deliver external items itself (the items tree can).
    virtual bool CanParseExternals() const = 0;

    // The name of the project item whose external file this parser reads; sent with every BlockLeave.
    virtual void SetExternalObjectName(const std::string& name) = 0;

    // Whether this parser recognises the file. Never raises: failures answer False.
    virtual bool CanOpen(const std::shared_ptr<FolderItem>& file) = 0;

    // The format code of the opened file: 1 binary, 2 XML, 3 text.
    virtual int32_t InputFormat() const = 0;

    // True when the opened file holds the project block, False for an external item's file.
    virtual bool IsMainPrjFile() const = 0;
};
