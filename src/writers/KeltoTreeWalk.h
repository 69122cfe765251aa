#pragma once
// A block's members straight from its tree, for the writers to which a tree's replay offers a
// block as the tree holds it (KeltoProcessing::ProcessBlockItems): each group comes to the
// writer's GroupEnter and GroupLeave with its ID, each value to `value` with its bytes viewed
// where the tree holds them, in the order of the replay's events; but no event and no view object
// per value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/KeltoHelperExceptions.h"
#include "events/KeltoProcessing.h"
#include "model/KeltoItem.h"

namespace KeltoTreeWalk {

namespace detail {

template <class Value>
void Members(const KeltoItem& container, KeltoProcessing& writer, Value& value, KeltoItem::BytesReader& bytesOf) {
    // The tree does not change while its replay runs.
    for (const KeltoItem* const child : container.Children(false)) {
        const KeltoItem& member = *child;
        const int32_t type = member.Type();
        const uint32_t tag = member.Tag();
        if (type == KeltoItem::TypeGrup) {
            const int32_t id = member.ID();
            writer.GroupEnter(tag, id);
            Members(member, writer, value, bytesOf);
            writer.GroupLeave(tag, id);
        } else if (type == KeltoItem::TypeBlok || type == KeltoItem::TypeZeRE) {
            KeltoHelper::RaiseExc("internal error: a block inside a block", "KeltoItemsTree");
        } else if (member.HasChildren()) {
            KeltoHelper::RaiseExc("internal error: non-container has children", "KeltoItemsTree");
        } else {
            value(member, type, tag, bytesOf(member));
        }
    }
}

}  // namespace detail

// value(member, type, tag, bytes); bytes are empty for a value without any. A value that holds
// items, or a block or root among the members, is a broken tree: KeltoException, as the replay
// raises for the first (a writer refuses the others' events).
template <class Value>
void Members(const KeltoItem& container, KeltoProcessing& writer, Value&& value) {
    KeltoItem::BytesReader bytesOf;
    detail::Members(container, writer, value, bytesOf);
}

}  // namespace KeltoTreeWalk
