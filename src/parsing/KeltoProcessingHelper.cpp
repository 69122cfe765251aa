/*
 * Gives the processors of a parse-event stream their common ways to raise errors, report into
 * shared results and show item values as text. HelperSetup fills the fields that the reporting
 * methods and currentEncoding read later; without results those methods throw, while without an
 * environment the encoding is merely null. AsText chooses a form by item type and falls back to
 * hexadecimal.
 */
#include "parsing/KeltoProcessingHelper.h"

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"

namespace {

KeltoParseResults& storedResults(const std::shared_ptr<KeltoParseResults>& results) {
    if (!results) {
        throw NilObjectException("KeltoProcessingHelper: no parse results stored");
    }
    return *results;
}

}  // namespace

// Passing null results takes the processor back to its initial state, in which reporting throws.
void KeltoProcessingHelper::HelperSetup(std::shared_ptr<KeltoParseResults> results,
                                        std::shared_ptr<const KeltoHelper::ParseEnvironment> environment) {
    parseResults = std::move(results);
    parseEnv = std::move(environment);
}

void KeltoProcessingHelper::raiseExc(const std::string& message, const std::shared_ptr<FolderItem>& file) const {
    throw KeltoException(message, ClassName(), file);
}

void KeltoProcessingHelper::Assert(bool condition, const std::string& message,
                                   const std::shared_ptr<FolderItem>& file) const {
    if (!condition) {
        raiseExc(message, file);
    }
}

void KeltoProcessingHelper::reportError(const std::string& message) { storedResults(parseResults).errMsgs.push_back(message); }

void KeltoProcessingHelper::reportWarning(const std::string& message) {
    storedResults(parseResults).warnMsgs.push_back(message);
}

// Asks the shared results instead of a flag of its own, so errors that others put into the same
// object count too.
bool KeltoProcessingHelper::hadError() const { return storedResults(parseResults).HadFatalErrors(); }

std::string KeltoProcessingHelper::AsText(uint32_t, int32_t itemType, const KeltoDataRef* value,
                                          const TextEncoding* encoding) const {
    if (!value) {
        return "";
    }
    const auto type = static_cast<uint32_t>(itemType);
    if (type == RBTag::Int) {
        return value->AsIntString();
    }
    if (type == RBTag::Strn && value->IsPrintable()) {
        return value->AsText(encoding ? encoding : currentEncoding());
    }
    // A shorter 'Rect' would make us read past the value: it shows as bytes instead.
    if (type == RBTag::Rect && value->len() == 16) {
        std::string text;
        // Each four-byte word is shown as a signed number: the words 0, 10, 200 and 0xFFFFFFFF
        // give "0,10,200,-1". The comma goes before every word but the first.
        for (size_t offset = 0; offset < 16; offset += 4) {
            text += (offset ? "," : "") + KeltoHelper::MyStr(static_cast<int32_t>(value->UInt32Value(offset)));
        }
        return text;
    }
    return "$" + value->AsHexString();
}

const TextEncoding* KeltoProcessingHelper::currentEncoding() const {
    return parseEnv ? parseEnv->CurrentEncoding() : nullptr;
}
