/*
 * Tests how changes to tree items are stamped, reported and undone. A change gives the item and
 * its ancestors a new serial number and sends the tree's listener a record that holds what is
 * needed to reverse it. Passing that record to PerformModification reverses the change and
 * produces a record of the opposite kind, so undo and redo use the same path. Other tests cover
 * calls that change nothing, suppressed changes, bad records, detached items and a listener that
 * throws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "events/KeltoBlockHeader.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kName = RBTag::Code("Name");
constexpr uint32_t kFlag = RBTag::Code("flag");

// The serial number that the next change would give: what the last change gave, plus one.
int32_t nextSerial() { return KeltoItem::CreatePlaceholder()->SerialNumber(); }

// Builds root, block (ID 3) and group (ID 4), one inside the other, and collects the change
// records. The listener is set in the constructor body, after the members are built, so that
// adding block and group is not heard.
class ItemChangesTest : public ::testing::Test {
protected:
    ItemChangesTest() {
        tree->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
            [this](const std::shared_ptr<KeltoItemChanger>& change) { heard.push_back(change); }));
    }

    // Asserts that item and every ancestor carry the serial number of the latest change.
    static void expectStampedUpFrom(const std::shared_ptr<KeltoItem>& item) {
        // Taken before nextSerial creates its placeholder. A difference of one proves that nothing
        // has been stamped since the item, and the loop then follows the parents up to the root.
        const int32_t latest = item->SerialNumber();
        EXPECT_EQ(nextSerial(), latest + 1) << "the latest change stamped the item";
        for (auto ancestor = item->Parent(); ancestor; ancestor = ancestor->Parent()) {
            EXPECT_EQ(ancestor->SerialNumber(), latest);
        }
    }

    // The meaning of par2 depends on the action: for ReAddChild it is the child's former index,
    // and for RemoveAddedChild these tests expect 0.
    static void expectRecord(const std::shared_ptr<KeltoItemChanger>& record, int32_t action,
                             const std::shared_ptr<KeltoItem>& item, const std::shared_ptr<KeltoItem>& child,
                             int32_t par2) {
        EXPECT_EQ(record->mAction, action);
        EXPECT_EQ(record->mItem, item);
        EXPECT_EQ(record->ChildParameter(), child);
        EXPECT_EQ(record->mPar2, par2);
    }

    AssertionPromptScope asserts;
    // These members build on one another, tree first and group last, so their declaration order
    // must stay as it is.
    std::shared_ptr<KeltoItemsTree> tree = NewTree();
    std::shared_ptr<KeltoItem> root = tree->RootItem();
    std::shared_ptr<KeltoItem> block = AddBlock(root, RBTag::Code("pObj"), 3);
    std::shared_ptr<KeltoItem> group = AddGroup(block, RBTag::Code("Cnst"), 4);
    std::vector<std::shared_ptr<KeltoItemChanger>> heard;
};

TEST_F(ItemChangesTest, RemoveAllChildrenRecordsFromTheLastAndReplaysBackInOrder) {
    const auto a = AddString(group, kName, "A");
    const auto b = AddString(group, kName, "B");
    const auto c = AddString(group, kName, "C");
    // The two flags make the item hidden and suppress the change record. It must survive
    // RemoveAllChildren and take no part in the recorded indexes.
    const auto hidden = KeltoItem::Create(group, KeltoItem::TypeStrn, kName, true, false, Bytes("H"), -1, -1);

    group->RemoveAllChildren();
    EXPECT_FALSE(group->HasChildren());
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->ItemsTree(), nullptr);
    EXPECT_EQ(hidden->Parent(), group) << "hidden children stay";
    expectStampedUpFrom(group);
    // Removal starts at the end, so each index is the child's place at the moment it left: C at 2,
    // B at 1, A at 0.
    ASSERT_EQ(heard.size(), 3u);
    expectRecord(heard[0], KeltoItemChanger::ReAddChild, group, c, 2);
    expectRecord(heard[1], KeltoItemChanger::ReAddChild, group, b, 1);
    expectRecord(heard[2], KeltoItemChanger::ReAddChild, group, a, 0);

    // A copy is needed because the replay itself reports to heard. Going backwards re-adds A at 0,
    // B at 1 and C at 2, and each index fits the list as it then stands.
    const auto undo = heard;
    heard.clear();
    for (auto record = undo.rbegin(); record != undo.rend(); ++record) {
        (*record)->mItem->PerformModification(*record);
    }
    EXPECT_THAT(TextsOf(group->Children(false)), ElementsAre("A", "B", "C"));
    EXPECT_EQ(a->Parent(), group);
    EXPECT_EQ(c->ItemsTree(), tree);
    expectStampedUpFrom(group);
    ASSERT_EQ(heard.size(), 3u) << "each replay records its inverse";
    expectRecord(heard[0], KeltoItemChanger::RemoveAddedChild, group, a, 0);
    expectRecord(heard[2], KeltoItemChanger::RemoveAddedChild, group, c, 0);

    // Redo: replaying the inverse records removes the children again.
    const auto redo = heard;
    for (const auto& record : redo) {
        record->mItem->PerformModification(record);
    }
    EXPECT_FALSE(group->HasChildren());
}

TEST_F(ItemChangesTest, RemoveChildrenByTagRecordsFormerIndexesAndReplaysThem) {
    const auto a = AddString(group, kFlag, "A");
    AddString(group, kName, "B");
    const auto c = AddString(group, kFlag, "C");
    AddString(group, kName, "D");

    // The list is A, B, C, D and the matches are taken from the back: C leaves index 2, then A
    // leaves index 0. Both numbers are therefore also the places in the full list.
    group->RemoveChildrenByTag(kFlag);
    EXPECT_THAT(TextsOf(group->Children(false)), ElementsAre("B", "D"));
    ASSERT_EQ(heard.size(), 2u);
    expectRecord(heard[0], KeltoItemChanger::ReAddChild, group, c, 2);
    expectRecord(heard[1], KeltoItemChanger::ReAddChild, group, a, 0);

    // The newest record goes first. A at 0 gives A, B, D, and C at 2 then gives A, B, C, D. In the
    // opposite order C would land behind D and the result would be A, B, D, C.
    group->PerformModification(heard[1]);
    group->PerformModification(heard[0]);
    EXPECT_THAT(TextsOf(group->Children(false)), ElementsAre("A", "B", "C", "D"));
}

TEST_F(ItemChangesTest, RemovalsThatFindNothingStillStampAndReportNothing) {
    AddString(group, kName, "A");
    const int32_t before = group->SerialNumber();
    // No child carries this tag, yet the call still counts as a change for the serial numbers.
    // Without a removed child there is nothing to undo, so no record is sent.
    group->RemoveChildrenByTag(kFlag);
    EXPECT_GT(group->SerialNumber(), before);
    expectStampedUpFrom(group);

    const auto empty = AddGroup(group, RBTag::Code("Meth"), 5);
    empty->RemoveAllChildren();
    expectStampedUpFrom(empty);
    EXPECT_THAT(heard, IsEmpty());
    EXPECT_TRUE(tree->IsDirty());
}

TEST_F(ItemChangesTest, RemoveChildOfAnItemThatIsNoVisibleChildDoesNothing) {
    const auto hidden = KeltoItem::Create(group, KeltoItem::TypeStrn, kName, true, false, Bytes("H"), -1, -1);
    const auto elsewhere = AddString(block, kName, "E");
    const int32_t before = group->SerialNumber();
    // Three ways of not being a visible child: hidden in this group, attached to another parent,
    // and null. Unlike a removal by tag that finds nothing, these calls do not even stamp the
    // group.
    for (const auto& notAChild : {hidden, elsewhere, std::shared_ptr<KeltoItem>()}) {
        group->RemoveChild(notAChild, false);
    }
    EXPECT_EQ(group->SerialNumber(), before);
    EXPECT_EQ(hidden->Parent(), group);
    EXPECT_EQ(elsewhere->Parent(), block);
    EXPECT_THAT(heard, IsEmpty());
}

TEST_F(ItemChangesTest, SuppressedRemovalIsNoChangeButLeavesNoStaleSortedList) {
    const auto first = AddString(group, kName, "first");
    const auto second = AddString(group, kName, "second");
    first->SetOrderValue(2.0);
    second->SetOrderValue(1.0);
    // This call is part of the setup: it makes the group produce its list sorted by order value,
    // 1.0 before 2.0. A sorted list kept from here would still contain the removed child
    // afterwards.
    ASSERT_THAT(TextsOf(group->Children(true)), ElementsAre("second", "first"));
    const int32_t before = group->SerialNumber();

    // The second argument suppresses the change, so there is no new serial number and no record,
    // though the child is detached all the same.
    group->RemoveChild(second, true);
    EXPECT_EQ(group->SerialNumber(), before);
    EXPECT_THAT(heard, IsEmpty());
    EXPECT_THAT(TextsOf(group->Children(true)), ElementsAre("first"));
    EXPECT_EQ(second->Parent(), nullptr);
}

TEST_F(ItemChangesTest, SetDataRecordsThePreviousDataAndReplaysIt) {
    const auto value = AddString(group, kName, "old");
    // Keeps a reference to the old data so that the record can be checked for sharing the same
    // bytes.
    const auto oldData = value->DataRef();

    value->SetData(Bytes("new"));
    EXPECT_EQ(value->PrintableValue(nullptr, true), "new");
    expectStampedUpFrom(value);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]->mAction, KeltoItemChanger::RestoreData);
    EXPECT_EQ(heard[0]->mItem, value);
    // The record holds a view of the old bytes themselves, not a copy.
    EXPECT_TRUE(SameView(heard[0]->DataParameter(), oldData));

    // Must be fetched before the replay puts the old data back; the inverse record is expected to
    // hold this very view.
    const auto newData = value->DataRef();
    value->PerformModification(heard[0]);
    EXPECT_TRUE(SameView(value->DataRef(), oldData));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(SameView(heard[1]->DataParameter(), newData));

    value->SetData(nullptr);
    EXPECT_EQ(value->PrintableValue(nullptr, true), "");
    // A record without data is valid and restores nil. It has to stay distinct from a record with
    // a parameter of the wrong type, which is refused.
    value->PerformModification(std::make_shared<KeltoItemChanger>(KeltoItemChanger::RestoreData, value,
                                                                  std::monostate{}, 0));
    EXPECT_FALSE(value->DataRef()) << "nil data is restored as nil";
}

TEST_F(ItemChangesTest, SetIDWritesAHeaderOfItsOwnAndReplaysThePreviousID) {
    // Held across the change to show that SetID writes to a new header: this one still reads 3
    // while the block's own reads 7.
    const auto sharedHeader = block->DataRef();
    block->SetID(7);
    EXPECT_EQ(block->ID(), 7);
    EXPECT_EQ(block->DataRef()->UInt32Value(KeltoBlockHeader::IDOffset), 7u);
    EXPECT_EQ(sharedHeader->UInt32Value(KeltoBlockHeader::IDOffset), 3u) << "bytes others hold stay";
    EXPECT_EQ(block->DataRef()->UInt32Value(KeltoBlockHeader::TagOffset), RBTag::Code("pObj"));
    expectStampedUpFrom(block);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]->mAction, KeltoItemChanger::RestoreID);
    // For RestoreID the number itself is the undo value, here the former ID 3, and no child is
    // attached. Replaying it produces a record with 7, the ID it replaced.
    EXPECT_EQ(heard[0]->mPar2, 3);
    EXPECT_EQ(heard[0]->ChildParameter(), nullptr);

    block->PerformModification(heard[0]);
    EXPECT_EQ(block->ID(), 3);
    EXPECT_EQ(block->DataRef()->UInt32Value(KeltoBlockHeader::IDOffset), 3u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1]->mAction, KeltoItemChanger::RestoreID);
    EXPECT_EQ(heard[1]->mPar2, 7);
}

TEST_F(ItemChangesTest, SetIDOnlyChangesBlocksWithAWholeHeader) {
    // Not a block: the assertion, and after Ignore no change.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    const int32_t before = group->SerialNumber();
    group->SetID(9);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: SetID can only be applied to blocks"));
    EXPECT_EQ(group->ID(), 4);
    EXPECT_EQ(group->SerialNumber(), before);

    asserts.prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(group->SetID(9), RuntimeException);

    // A block whose header is missing or too short fails before anything changes.
    const auto other = AddBlock(root, RBTag::Code("pMod"), 5);
    // The four bytes end before the header's ID field. SetData reports a change of its own, so
    // heard is cleared before the call under test.
    other->SetData(Bytes("Blok"));
    heard.clear();
    const int32_t stamped = other->SerialNumber();
    EXPECT_THROW(other->SetID(9), OutOfBoundsException);
    other->SetData(nullptr);
    heard.clear();
    EXPECT_THROW(other->SetID(9), NilObjectException);
    // Both failures happen before the item's ID is touched, so it cannot drift away from the ID
    // stored in the header.
    EXPECT_EQ(other->ID(), 5);
    EXPECT_GT(other->SerialNumber(), stamped);  // by the SetData calls only
    EXPECT_THAT(heard, IsEmpty());
}

TEST_F(ItemChangesTest, PerformModificationRefusesBadRecordsWithoutChanging) {
    const auto value = AddString(group, kName, "v");
    const int32_t before = group->SerialNumber();

    asserts.prompt->Answer(PromptAnswer::Cancel);
    // Action 9 is unknown. Ignoring the assertion must end the call without a stamp or a record.
    group->PerformModification(std::make_shared<KeltoItemChanger>(9, group, value, 0));
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: invalid Action: 9"));

    // The parameter's type must suit the action: removing a child needs an item but gets bytes
    // here, and restoring data needs bytes but gets an item below.
    EXPECT_THROW(group->PerformModification(
                     std::make_shared<KeltoItemChanger>(KeltoItemChanger::RemoveAddedChild, group, Bytes("v"), 0)),
                 TypeMismatchException);
    EXPECT_THROW(value->PerformModification(
                     std::make_shared<KeltoItemChanger>(KeltoItemChanger::RestoreData, value, value, 0)),
                 TypeMismatchException);
    EXPECT_THROW(group->PerformModification(nullptr), NilObjectException);
    EXPECT_EQ(group->SerialNumber(), before);
    EXPECT_EQ(value->Parent(), group);
    EXPECT_THAT(heard, IsEmpty());

    // Re-adding a child that is attached again meanwhile meets AddChild's own assertions.
    group->RemoveChild(value, false);
    AddGroup(block, RBTag::Code("Meth"), 6)->AddChild(value, -1, false, false);
    asserts.prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(group->PerformModification(heard.front()), RuntimeException);
}

TEST_F(ItemChangesTest, ItemCreatedAsChangeIsRecordedAndEndsOneBelowItsParent) {
    // With the fifth argument true, creating the item counts as a change of the group. The item
    // has its number before the group and its ancestors are stamped, which leaves it one below
    // them.
    const auto added = KeltoItem::Create(group, KeltoItem::TypeStrn, kName, false, true, Bytes("x"), -1, -1);
    EXPECT_EQ(added->SerialNumber() + 1, group->SerialNumber());
    expectStampedUpFrom(group);
    ASSERT_EQ(heard.size(), 1u);
    expectRecord(heard[0], KeltoItemChanger::RemoveAddedChild, group, added, 0);

    // Undoing the creation removes the item, and the inverse record notes index 0, where it can be
    // put back.
    group->PerformModification(heard[0]);
    EXPECT_FALSE(group->HasChildren());
    ASSERT_EQ(heard.size(), 2u);
    expectRecord(heard[1], KeltoItemChanger::ReAddChild, group, added, 0);
}

TEST_F(ItemChangesTest, ChangeOfADetachedItemStampsOnlyItself) {
    const auto placeholder = KeltoItem::CreatePlaceholder();
    const int32_t rootBefore = root->SerialNumber();
    // Without a parent there is no ancestor to stamp, and without a tree no listener to tell, so
    // the change stays within the item.
    placeholder->SetData(Bytes("x"));
    EXPECT_EQ(nextSerial(), placeholder->SerialNumber() + 1);
    EXPECT_EQ(root->SerialNumber(), rootBefore);
    EXPECT_THAT(heard, IsEmpty());
}

TEST_F(ItemChangesTest, ListenerExceptionReachesTheCallerAfterTheChange) {
    tree->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
        [](const std::shared_ptr<KeltoItemChanger>&) { throw NilObjectException("listener failed"); }));
    const auto value = AddString(group, kName, "old");
    // The listener runs after the data is set and the serial numbers are given. An exception from
    // it therefore does not mean that the change was rolled back, and callers must not simply
    // repeat the call.
    EXPECT_THROW(value->SetData(Bytes("new")), NilObjectException);
    EXPECT_EQ(value->PrintableValue(nullptr, true), "new");
    expectStampedUpFrom(value);
}

}  // namespace
