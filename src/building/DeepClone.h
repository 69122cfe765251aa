#pragma once
// Copying items through the tree builder. The items tree replays an item as a stream of its own
// (KeltoItemsTree::ParseSubTree); this layer owns the builder, so the copying lives here.

#include <cstdint>
#include <memory>

class KeltoItem;
class TextEncoding;

namespace KeltoBuilding {

// A detached deep copy of item, a block, group or value of a tree: new items with the same item
// types, tags, IDs and values, in the same order, without parent or tree link. Only visible
// children are copied (the replay sends no hidden item); block headers are normalised as the
// builder does; value bytes are shared with the original unless textual values are converted into
// `encoding` (nullptr: no conversion). With useNewID a copied block gets newID as its ID (in its
// header too). NilObjectException for a missing item or one outside a tree; a root item raises the
// builder's KeltoException "tree has already been created".
std::shared_ptr<KeltoItem> DeepClone(const std::shared_ptr<KeltoItem>& item, const TextEncoding* encoding,
                                     bool useNewID, int32_t newID);

}  // namespace KeltoBuilding
