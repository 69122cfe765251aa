/*
 * Sets up a parse's encoding from a tree or from marks, refusing a missing one, and tells whether
 * the answer is final. Without marks it is final from the start, even when no encoding was chosen.
 */
#include "model/KeltoHelperParseEnvironment.h"

#include <utility>

#include "events/KeltoEncodingMarks.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"

namespace KeltoHelper {

namespace {
// A function of its own, so that the check runs within the initializer list, before the tree is
// dereferenced.
const TextEncoding* defaultEncodingOf(const std::shared_ptr<KeltoItemsTree>& tree) {
    if (!tree) {
        throw NilObjectException("KeltoHelper.ParseEnvironment: no tree given");
    }
    return tree->DefaultProjectEncoding();
}
}  // namespace

ParseEnvironment::ParseEnvironment(const std::shared_ptr<KeltoItemsTree>& tree)
    : mDefaultEncoding(defaultEncodingOf(tree)) {}

ParseEnvironment::ParseEnvironment(std::shared_ptr<const KeltoEncodingMarks> marks) : mMarks(std::move(marks)) {
    if (!mMarks) {
        throw NilObjectException("KeltoHelper.ParseEnvironment: no marks given");
    }
}

bool ParseEnvironment::EncodingDecided() const noexcept { return !mMarks || mMarks->Decided(); }

}  // namespace KeltoHelper
