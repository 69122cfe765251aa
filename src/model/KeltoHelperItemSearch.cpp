/*
 * Tests items one at a time against a target text, passing over those that cannot be compared
 * before a value is fetched, and gathers handles to the matches. A find-one walk has to catch
 * SearchAbortException and then read Result.
 */
#include "model/KeltoHelperItemSearch.h"

#include <utility>

#include "core/KeltoDataRef.h"
#include "foundation/Exceptions.h"
#include "platform/Text.h"

namespace KeltoHelper {

ItemSearcher::ItemSearcher(std::string target, bool textOnly, KeltoSupport::SearchMode mode, bool findOnlyOne)
    : mTextOnly(textOnly), mTarget(std::move(target)), mFindOnlyOne(findOnlyOne), mMode(mode) {}

bool ItemSearcher::Visit(const std::shared_ptr<KeltoItem>& item, const std::any&) {
    if (!item) {
        throw NilObjectException("KeltoHelper.ItemSearcher.Visit: no item given");
    }
    const bool textual = item->IsTextualOrNumeric();
    if (mTextOnly && !textual) {
        return true;
    }
    // This also guards the dereference of DataRef below, which is empty for an item without data.
    if (!textual && !item->DataRef()) {
        return true;
    }

    const std::string value = textual ? item->PrintableValue(nullptr, false) : item->DataRef()->AsBinaryString();
    bool matches = false;
    switch (mMode) {
        case KeltoSupport::SearchMode::WholeText:
            matches = value == mTarget;
            break;
        case KeltoSupport::SearchMode::ContainsText:
            // Only display text ignores case: the target "abc" is found in the text "xABCx" but
            // not in those same raw bytes.
            matches = textual ? Strings::FindIgnoringCase(value, mTarget) != std::string::npos
                              : value.find(mTarget) != std::string::npos;
            break;
        default:
            Exceptions::Assert(false, "unknown search mode");
            break;
    }
    if (matches) {
        mResult.push_back(item);
        if (mFindOnlyOne) {
            throw SearchAbortException();
        }
    }
    return true;
}

}  // namespace KeltoHelper
