#pragma once
// The visitor behind KeltoItemsTree::Find: it is handed the visible items of a tree in visiting
// order, compares each item's value with a target text and collects the matches.

#include <any>
#include <memory>
#include <string>

#include "model/KeltoItem.h"
#include "model/KeltoSupportSearchMode.h"
#include "platform/RuntimeException.h"

namespace KeltoHelper {

// Raised, without message, by ItemSearcher::Visit to end a find-one walk at its first match.
class SearchAbortException : public RuntimeException {
public:
    SearchAbortException() = default;
};

class ItemSearcher {
public:
    // The mode is not checked here; an unknown one asserts at every comparison.
    ItemSearcher(std::string target, bool textOnly, KeltoSupport::SearchMode mode, bool findOnlyOne);

    // Compares one item and records it when it matches; always True (it never cuts off a subtree).
    // A textual or numeric item (KeltoItem::IsTextualOrNumeric) is compared by its display text
    // (PrintableValue with no encoding): whole-text mode with letter case significant, contains
    // mode ignoring case. Any other item is compared by its raw bytes, byte for byte in both
    // modes; an item without data has no bytes and is passed over. With textOnly only textual
    // or numeric items take part. An unknown mode asserts "unknown search mode" and matches
    // nothing. With findOnlyOne a match raises SearchAbortException after it is recorded.
    // The context is not read. NilObjectException for a missing item.
    bool Visit(const std::shared_ptr<KeltoItem>& item, const std::any& context);

    // The matches in visiting order (the searcher's own list).
    const KeltoItemList& Result() const noexcept { return mResult; }

private:
    bool mTextOnly;
    std::string mTarget;
    KeltoItemList mResult;
    bool mFindOnlyOne;
    KeltoSupport::SearchMode mMode;
};

}  // namespace KeltoHelper
