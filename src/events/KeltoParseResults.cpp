/*
 * Merges the messages of one result object into another by copying, and hands them out to the
 * caller by moving.
 */
#include "events/KeltoParseResults.h"

#include <iterator>
#include <utility>

namespace {

// Copies first, so that appending a list to itself stays well defined.
void append(std::vector<std::string>& to, std::vector<std::string> entries) {
    // The strings are moved out of the by-value copy, so each text is copied only once.
    to.insert(to.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

}  // namespace

KeltoParseResults::KeltoParseResults(std::shared_ptr<ProgressAware> sink) : progressUpdate(std::move(sink)) {}

void KeltoParseResults::Add(const KeltoParseResults& other) {
    append(errMsgs, other.errMsgs);
    append(warnMsgs, other.warnMsgs);
    hadEncryptedItems = hadEncryptedItems || other.hadEncryptedItems;
}

void KeltoParseResults::FetchMessages(std::vector<std::string>& warnings, std::vector<std::string>& errors) {
    // Whatever the caller's two lists held before is replaced, not extended.
    warnings = std::exchange(warnMsgs, {});
    errors = std::exchange(errMsgs, {});
}
