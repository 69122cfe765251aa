#include "writers/KeltoTreeBlock.h"

namespace {

// Root's address: no item stands there.
const char kAboveTheBlock = 0;

}  // namespace

const KeltoTreeBlock::Index KeltoTreeBlock::Root = reinterpret_cast<const KeltoItem*>(&kAboveTheBlock);

KeltoTreeBlock::Index KeltoTreeBlock::ParentOf(Index item) const {
    if (item == Root) {
        return None;
    }
    if (item == mBlock) {
        return Root;
    }
    // An item whose parent link is gone stands as if at the top.
    const auto parent = item->Parent();
    return parent ? parent.get() : Root;
}

bool KeltoTreeBlock::HasHiddenChild(Index container) const {
    for (const KeltoItem* child : container->Children(false)) {
        if (Hidden(child)) {
            return true;
        }
    }
    return false;
}
