// Where items live and how long: items of one storage are freed together with its last handle, an
// item attached to a tree of another storage joins the two, and nothing an interface handed out
// ever points into freed memory (the sanitizer build checks every read here, and that no storage
// is left behind).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemsTree.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;

constexpr uint32_t kName = RBTag::Code("Name");

// A project of one block holding a name and a group with a text.
struct Project {
    std::shared_ptr<KeltoItemsTree> tree = NewTree();
    std::shared_ptr<KeltoItem> block = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    std::shared_ptr<KeltoItem> name = AddString(block, kName, "First");
    std::shared_ptr<KeltoItem> group = AddGroup(block, RBTag::Code("Meth"), 2);
    std::shared_ptr<KeltoItem> text = AddString(group, RBTag::Code("srcl"), "Sub Open()");
};

// Records every change of a tree.
struct Heard {
    std::vector<std::shared_ptr<KeltoItemChanger>> records;
    KeltoItemsTree::ChangeListenerRef listener = std::make_shared<const KeltoItemsTree::ItemChangeListener>(
        [this](const std::shared_ptr<KeltoItemChanger>& change) { records.push_back(change); });
};

TEST(ItemStorageTest, AnItemMovedIntoAnotherTreeLivesAsLongAsThatTree) {
    std::weak_ptr<KeltoItem> source;
    auto target = NewTree();
    {
        Project from;
        source = from.tree->RootItem();
        from.tree->RootItem()->RemoveChild(from.block, false);
        target->RootItem()->AddChild(from.block, -1, false, true);
    }
    // The source tree has gone; its storage has joined the target's and lives with it.
    EXPECT_FALSE(source.expired());
    const auto moved = target->RootItem()->ChildByIndex(0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->ItemsTree(), target);
    EXPECT_EQ(moved->ChildAsText(kName, false), "First");
    EXPECT_EQ(moved->ChildByIndex(1)->ChildByIndex(0)->PrintableValue(nullptr, false), "Sub Open()");
    EXPECT_EQ(moved->ChildByIndex(1)->ChildByIndex(0)->Parent(), moved->ChildByIndex(1));

    std::weak_ptr<KeltoItem> held = moved;
    target.reset();
    EXPECT_FALSE(held.expired()) << "a handle keeps the joined storage";
    EXPECT_EQ(held.lock()->Parent(), nullptr) << "the tree has ended";
}

TEST(ItemStorageTest, ItemsMovedIntoAnotherTreeKeepTheirSerialNumbers) {
    Project from;
    const int32_t blockSerial = from.block->SerialNumber();
    const int32_t textSerial = from.text->SerialNumber();
    KeltoItem::CreatePlaceholder();  // the counter moves on before the target is made
    const auto target = NewTree();
    from.tree->RootItem()->RemoveChild(from.block, false);
    target->RootItem()->AddChild(from.block, -1, false, true);
    EXPECT_EQ(from.block->SerialNumber(), blockSerial);
    EXPECT_EQ(from.text->SerialNumber(), textSerial);
    EXPECT_GT(target->RootItem()->SerialNumber(), blockSerial);

    from.text->SetData(Bytes("Sub Close()"));
    EXPECT_GT(from.text->SerialNumber(), textSerial);
    EXPECT_EQ(from.block->SerialNumber(), from.text->SerialNumber());
    EXPECT_EQ(target->RootItem()->SerialNumber(), from.text->SerialNumber());
}

TEST(ItemStorageTest, ItemsMovedBothWaysBetweenTwoTreesLeaveNothingBehind) {
    std::weak_ptr<KeltoItem> firstRoot, secondRoot;
    {
        Project first;
        Project second;
        firstRoot = first.tree->RootItem();
        secondRoot = second.tree->RootItem();
        first.block->RemoveChild(first.group, false);
        second.block->AddChild(first.group, -1, false, true);
        second.block->RemoveChild(second.name, false);
        first.block->AddChild(second.name, -1, false, true);
        EXPECT_THAT(TextsOf(first.block->Children(false)), ElementsAre("First", "First"));
        EXPECT_EQ(second.block->ChildByIndex(1)->ChildByIndex(0)->PrintableValue(nullptr, false), "Sub Open()");
    }
    // One storage now, and no cycle of ownership: all of it is gone.
    EXPECT_TRUE(firstRoot.expired());
    EXPECT_TRUE(secondRoot.expired());
}

TEST(ItemStorageTest, UndoRecordsKeepTheirItemsReadableAfterTheirTreeEnded) {
    Heard heard;
    std::weak_ptr<KeltoItemsTree> gone;
    {
        Project project;
        gone = project.tree;
        project.tree->SetChangeListener(heard.listener);
        project.text->SetData(Bytes("Sub Close()"));
        project.block->RemoveChild(project.group, false);
    }
    EXPECT_TRUE(gone.expired());
    ASSERT_EQ(heard.records.size(), 2u);
    EXPECT_EQ(heard.records[0]->DataParameter()->AsBinaryString(), "Sub Open()");
    const auto& removal = heard.records[1];
    const auto removed = removal->ChildParameter();
    EXPECT_EQ(removed->Tag(), RBTag::Code("Meth"));
    EXPECT_EQ(removed->ChildByIndex(0)->DataRef()->AsBinaryString(), "Sub Close()");
    EXPECT_EQ(removal->mItem->ItemsTree(), nullptr);
    EXPECT_THROW(removal->mItem->ChildAsText(kName, true), NilObjectException) << "no tree to read the name in";
    EXPECT_EQ(removal->mItem->ChildByIndex(0)->DataRef()->AsBinaryString(), "First");

    // Replaying a record on an item whose tree ended asserts as attaching below no tree does.
    AssertionPromptScope asserts;
    asserts.prompt->Answer(PromptAnswer::Cancel);
    removal->mItem->PerformModification(removal);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: Add: me.mItemsTree not set"));
    EXPECT_EQ(removal->mItem->IndexOfChild(removed), 1);
}

TEST(ItemStorageTest, ViewsAndListsHandedOutStayReadable) {
    std::optional<KeltoDataRef> view;
    std::shared_ptr<KeltoItem> group;
    {
        Project project;
        view = project.name->DataRef();
        group = project.group;
    }
    // The view shares its block, not the tree; the group's handle keeps its storage.
    EXPECT_EQ(view->AsBinaryString(), "First");
    const KeltoChildList& lines = group->Children(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->PrintableValue(TextEncoding::UTF8(), false), "Sub Open()");
    EXPECT_THROW(lines[1], OutOfBoundsException);
}

TEST(ItemStorageTest, ARootGivenToATreeOfAnotherStorageJoinsIt) {
    AssertionPromptScope asserts;
    const auto other = NewTree();
    const auto item = KeltoItem::Create(nullptr, KeltoItem::TypeGrup, RBTag::Code("Grup"), false, false, nullptr, 3, -1);
    item->SetItemsTree(other);
    const auto child = AddString(item, kName, "x");
    EXPECT_EQ(child->ItemsTree(), other);
    EXPECT_EQ(child->Parent(), item);
    EXPECT_THAT(asserts.Messages(), ::testing::IsEmpty());
}

// A large tree's pages and arrays come from the system in whole (huge) pages.
TEST(ItemStorageTest, ALargeTreeIsReadableToItsLastItem) {
    const auto tree = NewTree();
    const auto group = AddGroup(tree->RootItem(), RBTag::Code("Grup"), 1);
    constexpr int32_t kItems = 70000;  // more than one huge page of items
    for (int32_t index = 0; index < kItems; ++index) {
        AddInt(group, RBTag::Code("indx"), index);
    }
    ASSERT_EQ(group->Children(false).size(), static_cast<size_t>(kItems));
    EXPECT_EQ(group->ChildByIndex(kItems - 1)->IntValue(), kItems - 1);
    EXPECT_EQ(group->ChildByIndex(kItems / 2)->Parent(), group);
    EXPECT_EQ(group->Children(false)[12345]->OwnIndex(), 12345);
}

TEST(ItemStorageTest, ASortedCopyRebuiltAfterEachChangeReusesItsArray) {
    const auto tree = NewTree();
    const auto group = AddGroup(tree->RootItem(), RBTag::Code("Meth"), 1);
    for (int i = 0; i < 1000; ++i) {
        AddString(group, kName, "name " + std::to_string(i));
    }
    const auto first = group->Children(true).begin();
    for (int change = 0; change < 3; ++change) {
        AddString(group, kName, "added " + std::to_string(change));  // drops the sorted copy
        EXPECT_EQ(group->Children(true).begin(), first) << "the storage grows at every sort";
    }
}

}  // namespace
