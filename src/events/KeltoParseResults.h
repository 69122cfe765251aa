#pragma once
// What one parse survives without failing: warnings and errors as texts, whether encrypted items
// were passed on unread, and the progress sink. One object lives for one parse (external files
// that the parse includes report into the same object); its owner reads the lists afterwards.

#include <memory>
#include <string>
#include <vector>

#include "events/ProgressAware.h"

class KeltoParseResults {
public:
    KeltoParseResults() = default;
    // `sink` may be nullptr: nobody is told of progress and the parse cannot be stopped from outside.
    explicit KeltoParseResults(std::shared_ptr<ProgressAware> sink);

    // Read and extended directly by readers, processors and the library's entry.
    bool hadEncryptedItems = false;  // a reader passed an encrypted block on as one opaque item
    std::vector<std::string> warnMsgs;
    std::vector<std::string> errMsgs;
    std::shared_ptr<ProgressAware> progressUpdate;

    bool HadFatalErrors() const { return !errMsgs.empty(); }
    bool HadProblems() const { return !errMsgs.empty() || !warnMsgs.empty() || hadEncryptedItems; }

    // Appends the other's errors, then its warnings, each in order, and takes over a set
    // encrypted-items flag (never clears it). The sink stays; the other is not changed. Adding an
    // object to itself doubles its lists.
    void Add(const KeltoParseResults& other);

    // Hands out the warnings and errors gathered so far and leaves both lists empty, so that
    // later reports start new lists. The flag and the sink are not touched.
    void FetchMessages(std::vector<std::string>& warnings, std::vector<std::string>& errors);
};
