/*
 * Copies an item by replaying its subtree from its own tree into a fresh builder, then cutting the
 * result loose from the tree that the builder made.
 */
#include "building/DeepClone.h"

#include "building/KeltoItemsTreeBuilder.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"

namespace KeltoBuilding {

std::shared_ptr<KeltoItem> DeepClone(const std::shared_ptr<KeltoItem>& item, const TextEncoding* encoding,
                                     bool useNewID, int32_t newID) {
    if (!item) {
        throw NilObjectException("DeepClone: no item");
    }
    const auto tree = item->ItemsTree();
    if (!tree) {
        throw NilObjectException("DeepClone: the item belongs to no tree");
    }
    const auto builder = std::make_shared<KeltoItemsTreeBuilder>(encoding, useNewID, newID);
    tree->ParseSubTree(*builder, std::make_shared<KeltoParseResults>(), item);
    const auto& copyRoot = builder->ItemsTree()->RootItem();
    // The replayed item becomes the first child under the builder's root. Held by value, so this
    // pointer keeps it alive once the root lets go of it and the builder ends.
    auto copy = copyRoot->ChildByIndex(0);
    if (!copy) {
        throw NilObjectException("DeepClone: the replay gave no item");
    }
    // The builder's tree goes with the builder; the copy keeps no link into it.
    copyRoot->RemoveChild(copy, true);
    copy->DetachFromParent();
    return copy;
}

}  // namespace KeltoBuilding
