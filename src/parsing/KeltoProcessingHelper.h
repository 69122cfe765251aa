#pragma once
// The base class of the processors of the parse-event stream (the tag-path search, the externals
// includer, the export base and through it the tree builder and the writers). It keeps the
// results and environment of the stream, raises KeltoException with the processor's class name,
// appends warnings and errors to the results and turns item values into printable text. Each
// concrete processor implements KeltoProcessing itself.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"

class FolderItem;
class KeltoDataRef;
class TextEncoding;

class KeltoProcessingHelper {
public:
    virtual ~KeltoProcessingHelper() = default;

protected:
    KeltoProcessingHelper() = default;

    // Stores both (either may be nullptr), replacing earlier ones; called from ProcessHeader.
    void HelperSetup(std::shared_ptr<KeltoParseResults> results,
                     std::shared_ptr<const KeltoHelper::ParseEnvironment> environment);

    // Raises KeltoException(message, ClassName(), file); a nullptr file stays without file part.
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

    // Append the message unchanged to the stored results' errMsgs or warnMsgs; NilObjectException
    // when no results are stored.
    void reportError(const std::string& message);
    void reportWarning(const std::string& message);
    // Whether the stored results hold an error; NilObjectException when none are stored.
    bool hadError() const;

    // The dictionary's value for the key, or defaultValue when it holds none. Works with TextDict
    // (keys ignore case) and with the standard maps.
    template <class Dictionary, class Key, class Value>
    static Value lookup(const Dictionary& dictionary, const Key& key, Value defaultValue) {
        if constexpr (requires { dictionary.Lookup(key, defaultValue); }) {
            return dictionary.Lookup(key, std::move(defaultValue));
        } else {
            const auto found = dictionary.find(key);
            return found == dictionary.end() ? std::move(defaultValue) : Value(found->second);
        }
    }

    // The name in this processor's exceptions; "" here, replaced by every concrete processor.
    virtual std::string ClassName() const { return ""; }

    // The printable text of a value ("" for no value): 'Int ' as decimal; a printable 'Strn' as
    // text in `encoding`, else in currentEncoding(), else its raw bytes; a 16-byte 'Rect' as its
    // four integers joined by ","; anything else, and a 'Strn' with control bytes, as "$" and its
    // bytes in hexadecimal. The tag does not matter.
    std::string AsText(uint32_t tag, int32_t itemType, const KeltoDataRef* value, const TextEncoding* encoding) const;

    // The environment's current encoding; nullptr without environment.
    const TextEncoding* currentEncoding() const;

    std::shared_ptr<KeltoParseResults> parseResults;
    std::shared_ptr<const KeltoHelper::ParseEnvironment> parseEnv;
};
