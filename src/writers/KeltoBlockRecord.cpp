/*
 * Builds the flat node array of one block and answers questions about its structure. Start creates
 * node 0, OpenGroup adds a node and makes it the innermost container, and CloseGroup and Finish
 * fill in where a subtree ends. Until then that end is None, so children can only be stepped
 * through once their container is closed.
 */
#include "writers/KeltoBlockRecord.h"

#include "core/RBTag.h"
#include "model/KeltoItem.h"
#include "platform/RuntimeException.h"

void KeltoBlockRecord::Start(uint32_t tag, int32_t id, std::string_view header) {
    mNodes.clear();
    mBytes.assign(header);
    mOpen.assign(1, 0);
    mBlockID = id;
    mNodes.push_back({tag, KeltoItem::TypeBlok, Root, None, 0, header.size(), nullptr, true, false});
}

void KeltoBlockRecord::OpenGroup(uint32_t tag, bool hidden) {
    const auto index = static_cast<Index>(mNodes.size());
    // Root and None are the two highest index values and must not become node numbers.
    if (index >= Root) {
        throw OutOfBoundsException("KeltoBlockRecord: too many items in one block");
    }
    mNodes.push_back({tag, KeltoItem::TypeGrup, mOpen.back(), None, mBytes.size(), 0, nullptr, false, hidden});
    mOpen.push_back(index);
}

bool KeltoBlockRecord::CloseGroup(uint32_t tag) {
    // A size of 1 means that only the block is open, and CloseGroup must not close that.
    if (mOpen.size() < 2 || mNodes[mOpen.back()].tag != tag) {
        return false;
    }
    mNodes[mOpen.back()].end = static_cast<Index>(mNodes.size());
    mOpen.pop_back();
    return true;
}

bool KeltoBlockRecord::Finish() {
    if (mOpen.size() != 1) {
        return false;
    }
    mNodes.front().end = static_cast<Index>(mNodes.size());
    return true;
}

bool KeltoBlockRecord::KeepsReceivedEncoding(int32_t type, uint32_t tag, bool hasValue) {
    return type == KeltoItem::TypeStrn && hasValue && RBTag::IsTextual(tag);
}

// Root has no node, so it is answered before the lookup; None makes at() throw.
uint32_t KeltoBlockRecord::TagOf(Index index) const { return index == Root ? RBTag::ZeRE : mNodes.at(index).tag; }

KeltoBlockRecord::Index KeltoBlockRecord::ParentOf(Index index) const {
    return index == Root ? None : mNodes.at(index).parent;
}

bool KeltoBlockRecord::HasHiddenChild(Index container) const {
    const Node& node = mNodes.at(container);
    // With group 1 holding values 2 and 3, its end is 4: the loop visits 2 and 3. From block 0 it
    // visits 1 and jumps to 4, so hidden nodes deeper down are not reported.
    for (Index child = container + 1; child < node.end; child = mNodes[child].end) {
        if (mNodes[child].hidden) {
            return true;
        }
    }
    return false;
}
