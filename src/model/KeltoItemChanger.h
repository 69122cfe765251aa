#pragma once
// One change record: how to undo one step of a recorded item change. The changing operations of
// KeltoItem make them and hand them to the tree's change listener; KeltoItem::PerformModification
// replays one, which performs the inverse step and records that in turn, so undo and redo are
// the same mechanism.
//
// A record holds its item and its object parameter strongly, so a removed child or replaced data
// lives as long as someone keeps the record. Records are never changed after construction.

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>

class KeltoDataRef;
class KeltoItem;

class KeltoItemChanger {
public:
    // The step that undoes a change (ItemChangeAction).
    enum Action : int32_t {
        ReAddChild = 1,        // made by the removals: mPar1 the child, mPar2 its former visible index
        RemoveAddedChild = 2,  // made by AddChild with asChange: mPar1 the child, mPar2 0
        RestoreData = 3,       // made by SetData: mPar1 the previous data (may be nil), mPar2 0
        RestoreID = 4,         // made by SetID: mPar1 nil, mPar2 the previous block ID
    };

    // The object parameter: nil, a child item or data.
    using Parameter = std::variant<std::monostate, std::shared_ptr<KeltoItem>, std::shared_ptr<KeltoDataRef>>;

    KeltoItemChanger(int32_t action, std::shared_ptr<KeltoItem> item, Parameter par1, int32_t par2)
        : mAction(action), mItem(std::move(item)), mPar1(std::move(par1)), mPar2(par2) {}

    // mPar1 as a child item: nullptr when it is nil; TypeMismatchException when it holds data.
    std::shared_ptr<KeltoItem> ChildParameter() const;
    // mPar1 as data: nullptr when it is nil; TypeMismatchException when it holds an item.
    std::shared_ptr<KeltoDataRef> DataParameter() const;

    const int32_t mAction;
    // The item whose operation made the record and on which it is replayed: the parent for child
    // changes, the item itself for data and ID changes.
    const std::shared_ptr<KeltoItem> mItem;
    const Parameter mPar1;
    const int32_t mPar2;
};
