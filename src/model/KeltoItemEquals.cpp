// The comparison of two items with everything below them.

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperTags.h"
#include "model/KeltoItem.h"
#include "platform/RuntimeException.h"

namespace {

// The stored path items of an external-reference block, which only say where its file lies.
constexpr uint32_t kPathTags[] = {RBTag::Code("ppth"), RBTag::Code("path"), RBTag::Code("alis"),
                                  RBTag::Code("svin")};

bool isPathItem(const KeltoItem& item) { return KeltoHelper::IsOneOf(item.Tag(), kPathTags); }

}  // namespace

bool KeltoItem::sameNode(const KeltoItem& other, bool ignoreIDs, bool ignoreExternalPaths) const {
    if (Type() != other.Type() || hiddenChildren().size() != other.hiddenChildren().size() ||
        hasFlag(HasData) != other.hasFlag(HasData)) {
        return false;
    }
    if (visible().size() != other.visible().size() &&
        !(ignoreExternalPaths && KeltoHelper::IsExternalItemTag(mTag))) {
        return false;
    }
    // Only the IDs of items directly under a root identify them; deeper ones are numbered anew
    // by every save.
    const KeltoItem* otherParent = other.parentItem();
    if (!ignoreIDs && otherParent && !otherParent->parentItem() && ID() != other.ID()) {
        return false;
    }
    if (mTag != other.mTag) {
        return false;
    }
    return !hasFlag(HasData) || bytes() == other.bytes();
}

bool KeltoItem::Equals(const std::shared_ptr<KeltoItem>& other, std::shared_ptr<KeltoItem>& diffItem,
                       std::shared_ptr<KeltoItem>& diffOther, bool ignoreIDs, bool ignoreExternalPaths) const {
    if (!other) {
        throw NilObjectException("KeltoItem.Equals: no item to compare with");
    }
    return equals(*other, diffItem, diffOther, ignoreIDs, ignoreExternalPaths);
}

bool KeltoItem::equals(const KeltoItem& other, std::shared_ptr<KeltoItem>& diffItem,
                       std::shared_ptr<KeltoItem>& diffOther, bool ignoreIDs, bool ignoreExternalPaths) const {
    const auto differ = [&] {
        diffItem = Handle();
        diffOther = other.Handle();
        return false;
    };
    if (!sameNode(other, ignoreIDs, ignoreExternalPaths)) {
        return differ();
    }
    const KeltoChildList& hidden = hiddenChildren();
    const KeltoChildList& otherHidden = other.hiddenChildren();
    for (size_t index = 0; index < hidden.size(); ++index) {
        if (!hidden[index]->equals(*otherHidden[index], diffItem, diffOther, ignoreIDs, ignoreExternalPaths)) {
            return false;
        }
    }
    const bool mayPassOverPaths = ignoreExternalPaths && KeltoHelper::IsExternalItemTag(mTag);
    const KeltoChildList& others = other.visible();
    for (size_t index = 0; index < visible().size(); ++index) {
        const KeltoItem& child = *visible()[index];
        if (index >= others.size()) {
            // No partner on the other side: the lists differ in length, a difference of the parents.
            if (mayPassOverPaths && isPathItem(child)) {
                continue;
            }
            return differ();
        }
        if (!child.equals(*others[index], diffItem, diffOther, ignoreIDs, ignoreExternalPaths) &&
            !(mayPassOverPaths && (isPathItem(child) || isPathItem(*others[index])))) {
            return false;
        }
    }
    return true;
}
