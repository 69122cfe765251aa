#pragma once
// The text encoding of a parse, handed from the caller of Parse to the parser and every processor
// of that parse; shared (std::shared_ptr<const KeltoHelper::ParseEnvironment>) for the length of
// the parse.
//
// Either the encoding is given and never changes, or the parse decides it itself from the
// project's marks (KeltoEncodingMarks, for a load's one parse): then the environment answers what
// the marks seen so far give, and EncodingDecided() tells whether that can still change.

#include <memory>

#include "events/KeltoEncodingMarks.h"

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
    // The encoding that the marks decide as the parse goes; NilObjectException for missing marks.
    explicit ParseEnvironment(std::shared_ptr<const KeltoEncodingMarks> marks);
    virtual ~ParseEnvironment() = default;

    // Both answer the encoding: the one given (nullptr when none was), or the marks' answer so far.
    const TextEncoding* DefaultEncoding() const noexcept { return CurrentEncoding(); }
    // Inline: a binary parse asks for every text.
    const TextEncoding* CurrentEncoding() const noexcept { return mMarks ? mMarks->Encoding() : mDefaultEncoding; }
    // False while the marks of the parse under way may still change the answer.
    bool EncodingDecided() const noexcept;

protected:
    const TextEncoding* mDefaultEncoding = nullptr;

private:
    std::shared_ptr<const KeltoEncodingMarks> mMarks;
};

}  // namespace KeltoHelper
