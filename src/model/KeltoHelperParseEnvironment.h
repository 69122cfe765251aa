#pragma once
// The one text encoding of a parse, handed from the caller of Parse to the parser and every
// processor of that parse. It never changes after construction; it is shared
// (std::shared_ptr<const KeltoHelper::ParseEnvironment>) for the length of the parse.

#include <memory>

class KeltoItemsTree;
class TextEncoding;

namespace KeltoHelper {

class ParseEnvironment {
public:
    ParseEnvironment() = default;  // no encoding
    // `encoding` may be nullptr: none was chosen.
    explicit ParseEnvironment(const TextEncoding* encoding) : mDefaultEncoding(encoding) {}
    // The tree's DefaultProjectEncoding; raises NilObjectException for a missing tree.
    explicit ParseEnvironment(const std::shared_ptr<KeltoItemsTree>& tree);
    virtual ~ParseEnvironment() = default;

    // Both answer the stored encoding, nullptr when none was given.
    const TextEncoding* DefaultEncoding() const noexcept { return mDefaultEncoding; }
    const TextEncoding* CurrentEncoding() const noexcept { return mDefaultEncoding; }

protected:
    const TextEncoding* mDefaultEncoding = nullptr;
};

}  // namespace KeltoHelper
