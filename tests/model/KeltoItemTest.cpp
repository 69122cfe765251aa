/*
 * Checks a single KeltoItem and its place in a tree: numbering, attaching and releasing, sorted
 * children, lookups by tag, and reading the data as text, number or flag. Each test starts with a
 * fresh tree and hangs its items below the root, because attaching to an item without a tree link
 * asserts. KeltoItem::Create takes the parent, type, tag, hidden flag, change flag, data, ID and
 * index, in that order; an index of -1 appends. Expected assertions are answered in advance
 * through the prompt and their messages compared afterwards, so the number of queued answers is
 * part of what a test states.
 */
#include "model/KeltoItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kName = RBTag::Code("Name");
constexpr uint32_t kEnco = RBTag::Code("Enco");

class KeltoItemTest : public ::testing::Test {
protected:
    // The order of these members matters: the prompt must be in place before a tree is built, and
    // root is read from the tree.
    AssertionPromptScope asserts;
    std::shared_ptr<KeltoItemsTree> tree = NewTree();
    std::shared_ptr<KeltoItem> root = tree->RootItem();
};

// --- numbering ---

TEST_F(KeltoItemTest, InstanceIDsCountUpAndAreNeverReused) {
    int32_t first = 0;
    {
        // The only handle goes at the end of this scope, so the item is freed before the next one
        // is made. If its number were used again, the next ID would be first and not first + 1.
        const auto freed = KeltoItem::CreatePlaceholder();
        first = freed->InstanceID();
    }
    const auto next = AddString(root, kName, "x");
    EXPECT_EQ(next->InstanceID(), first + 1);
}

TEST_F(KeltoItemTest, SerialNumbersAdvanceOnlyWithChangesAndPlaceholders) {
    const auto a = AddString(root, kName, "a");
    const auto b = AddString(root, kName, "b");
    EXPECT_EQ(b->SerialNumber(), a->SerialNumber()) << "building without change record takes the counter as it is";

    // Each placeholder moves the shared counter on by one, unlike the two plain items above, which
    // took the same value.
    const auto p1 = KeltoItem::CreatePlaceholder();
    const auto p2 = KeltoItem::CreatePlaceholder();
    EXPECT_EQ(p1->SerialNumber(), a->SerialNumber() + 1);
    EXPECT_EQ(p2->SerialNumber(), a->SerialNumber() + 2);

    // A recorded creation stamps the new item, then its parent and all ancestors one higher.
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto group = AddGroup(block, RBTag::Code("Cnst"), 2);
    // The fifth argument asks for a change record. If a has number n, the placeholders took n + 1
    // and n + 2, the new item gets n + 3, and group, block and root all get n + 4. The two strings
    // beside the block stay at n.
    const auto added = KeltoItem::Create(group, KeltoItem::TypeStrn, kName, false, true, Bytes("c"), -1, -1);
    EXPECT_EQ(added->SerialNumber(), p2->SerialNumber() + 1);
    EXPECT_EQ(group->SerialNumber(), added->SerialNumber() + 1);
    EXPECT_EQ(block->SerialNumber(), group->SerialNumber());
    EXPECT_EQ(root->SerialNumber(), group->SerialNumber());
    EXPECT_EQ(a->SerialNumber(), b->SerialNumber()) << "siblings are not stamped";
}

// Every item type reads back as it was given, the common ones and any other a file may hold,
// also once the item has moved into a tree of another storage.
TEST_F(KeltoItemTest, EveryItemTypeIsKept) {
    // The list mixes named types with codes that have no constant here, and adds -1 and 0 as edge
    // values. The casts are needed because tag codes are unsigned while item types are signed.
    for (const int32_t type : {KeltoItem::TypeStrn, KeltoItem::TypeRect, static_cast<int32_t>(RBTag::Code("Dbl ")),
                               static_cast<int32_t>(RBTag::Code("Colr")), -1, 0}) {
        SCOPED_TRACE(type);
        // Without a parent the item starts outside the tree's storage. The AddChild below brings
        // it in, and both the type and the data have to survive that.
        const auto detached = KeltoItem::Create(nullptr, type, kName, false, false, Bytes("value"), -1, -1);
        EXPECT_EQ(detached->Type(), type);
        root->AddChild(detached, -1, false, true);
        EXPECT_EQ(root->Children(false).back()->Type(), type);
        EXPECT_EQ(detached->DataRef()->AsBinaryString(), "value");
    }
}

// --- attaching ---

TEST_F(KeltoItemTest, VisibleChildIsInsertedAtAnIndexInsideTheListElseAppended) {
    struct Case {
        int32_t index;
        std::vector<std::string> order;
    };
    // The parent holds A and C when B arrives, so 0 and 1 are places inside the list. Index 2
    // equals the size and appends, as do 7 and -1, which are out of range but raise nothing.
    for (const Case& c : {Case{0, {"B", "A", "C"}}, Case{1, {"A", "B", "C"}}, Case{2, {"A", "C", "B"}},
                          Case{7, {"A", "C", "B"}}, Case{-1, {"A", "C", "B"}}}) {
        SCOPED_TRACE(c.index);
        const auto parent = AddGroup(root, RBTag::Code("Grup"), 1);
        AddString(parent, kName, "A");
        AddString(parent, kName, "C");
        const auto b = KeltoItem::Create(parent, KeltoItem::TypeStrn, kName, false, false, Bytes("B"), -1, c.index);
        EXPECT_EQ(TextsOf(parent->Children(false)), c.order);
        // OwnIndex is no reliable position after an insertion: B put at index 0 still answers 2,
        // the last index of a list of three.
        EXPECT_EQ(b->OwnIndex(), 2) << "the upper bound after the attach, wherever the child went";
        EXPECT_EQ(b->Parent(), parent);
        EXPECT_EQ(b->ItemsTree(), tree);
    }
}

TEST_F(KeltoItemTest, HiddenChildIsKeptApartFromEveryLookup) {
    const auto parent = AddGroup(root, RBTag::Code("Grup"), 1);
    const auto hiddenFirst = KeltoItem::Create(parent, KeltoItem::TypeStrn, kName, true, false, Bytes("h"), -1, 0);
    // The same upper bound as for visible children, taken over the visible list alone: none there
    // gives -1, and the two added below give 1.
    EXPECT_EQ(hiddenFirst->OwnIndex(), -1) << "no visible sibling yet";
    EXPECT_FALSE(parent->HasChildren());

    // These tags are spelled with a small n and so differ from kName. The hidden items are then
    // the only ones tagged kName, and a lookup that returned anything for it would have found a
    // hidden child.
    AddString(parent, RBTag::Code("name"), "A");
    AddString(parent, RBTag::Code("name"), "C");
    const auto hidden = KeltoItem::Create(parent, KeltoItem::TypeStrn, kName, true, false, Bytes("h"), -1, 0);
    EXPECT_EQ(hidden->OwnIndex(), 1);
    EXPECT_EQ(hidden->Parent(), parent);
    EXPECT_EQ(hidden->ItemsTree(), tree);
    EXPECT_EQ(parent->Children(false).size(), 2u);
    EXPECT_EQ(parent->IndexOfChild(hidden), -1);
    EXPECT_EQ(parent->ChildByTag(kName, false), nullptr);
    EXPECT_THAT(parent->ChildrenOfTags(std::vector<uint32_t>{kName}), IsEmpty());
}

TEST_F(KeltoItemTest, AttachingBreakingTheTreeRulesAsserts) {
    // Below an item without tree link: Fail stops before anything is attached.
    const auto placeholder = KeltoItem::CreatePlaceholder();
    // Action answers Fail, which turns the assertion into an exception before the child list is
    // touched.
    asserts.prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(AddString(placeholder, kName, "x"), RuntimeException);
    EXPECT_FALSE(placeholder->HasChildren());

    // An attached child a second time: after Ignore it goes on.
    const auto child = AddString(root, kName, "x");
    const auto other = AddGroup(root, RBTag::Code("Grup"), 1);
    // Two answers, because attaching the child again breaks two rules: it already has a tree link
    // and it already has a parent. Ignoring both lets the move go through, and the parent link
    // then names the new group.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    asserts.prompt->Answer(PromptAnswer::Cancel);
    other->AddChild(child, -1, false, false);
    EXPECT_THAT(asserts.Messages(),
                ElementsAre("Assertion failed: Add: me.mItemsTree not set",
                            "Assertion failed: Add: item.mItemsTree must be nil", "Assertion failed: double parent"));
    EXPECT_EQ(child->Parent(), other);
}

TEST_F(KeltoItemTest, AnItemIsNeverAttachedInsideItsOwnSubtree) {
    // A subtree whose links are cleared, then (assertions ignored) attached below its own child.
    const auto top = AddGroup(root, RBTag::Code("Grup"), 1);
    const auto inner = AddGroup(top, RBTag::Code("Grup"), 2);
    // Release clears the parent and tree links but leaves the child lists, so top still holds
    // inner although neither is linked any more.
    top->Release();
    // Each of the two AddChild calls asserts twice, once for the missing tree link and once for
    // the cycle, which makes four answers.
    for (int i = 0; i < 4; ++i) {
        asserts.prompt->Answer(PromptAnswer::Cancel);
    }
    // Inner sits below top, so this would close a loop, and the next call would make inner its own
    // child.
    inner->AddChild(top, -1, false, false);
    inner->AddChild(inner, -1, false, false);
    const std::string notSet = "Assertion failed: Add: me.mItemsTree not set";
    const std::string cycle = "Assertion failed: Add: item must not hold its new parent";
    EXPECT_THAT(asserts.Messages(), ElementsAre(notSet, cycle, notSet, cycle));
    // Ignoring the assertion does not force the attach here, unlike the double parent above. With
    // a loop in place, a walk down the tree would find no end.
    EXPECT_FALSE(inner->HasChildren());
}

TEST_F(KeltoItemTest, EncryptedItemsMarkTheirDirectParent) {
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto group = AddGroup(block, RBTag::Code("Grup"), 2);
    const auto hiddenGroup = AddGroup(block, RBTag::Code("Grup"), 3);
    // An encrypted item marks the item it is attached to, and the hidden one below does the same
    // for its own group.
    AddValue(group, KeltoItem::TypeNcry, RBTag::Code("data"), "\x01");
    KeltoItem::Create(hiddenGroup, KeltoItem::TypeNcry, RBTag::Code("data"), true, false, Bytes("\x01"), -1, -1);
    EXPECT_TRUE(group->IsEncryptedBlock());
    EXPECT_TRUE(hiddenGroup->IsEncryptedBlock());
    // The mark goes up one level and no further: both groups are encrypted, but the block that
    // holds them is not.
    EXPECT_FALSE(block->IsEncryptedBlock());

    // This block is encrypted by its own header and not by a child. As a direct child of the root
    // it marks the root too.
    const auto encrypted = AddBlock(root, RBTag::Code("pObj"), 4, 1);
    EXPECT_TRUE(encrypted->IsEncryptedBlock());
    EXPECT_TRUE(root->IsEncryptedBlock());
}

TEST_F(KeltoItemTest, BlockHeaderIsReadOnlyWithinItsBytes) {
    // 24 bytes hold the encryption field; 23 do not, even though the block behind them goes on.
    auto bytes = MemoryBlock::FromBytes(std::string(20, '\0') + std::string("\x00\x00\x00\x01", 4) + std::string(8, '\0'));
    // The field takes offsets 20 to 23, and its only set byte is the last, at 23. A view of 24
    // bytes just includes it.
    const auto whole = KeltoItem::Create(root, KeltoItem::TypeBlok, RBTag::Code("pObj"), false, false,
                                         std::make_shared<KeltoDataRef>(bytes, 0, 24), 1, -1);
    // The view ends before offset 23. A reader that went by the size of the shared memory block
    // and not by the view's length would still find the 1 there.
    const auto cut = KeltoItem::Create(root, KeltoItem::TypeBlok, RBTag::Code("pObj"), false, false,
                                       std::make_shared<KeltoDataRef>(bytes, 0, 23), 2, -1);
    EXPECT_TRUE(whole->IsEncryptedBlock());
    EXPECT_FALSE(cut->IsEncryptedBlock());

    // The missing header raises before the attach, so the count of two below covers only the whole
    // and the cut block.
    EXPECT_THROW(KeltoItem::Create(root, KeltoItem::TypeBlok, RBTag::Code("pObj"), false, false, nullptr, 3, -1),
                 NilObjectException);
    EXPECT_EQ(root->Children(false).size(), 2u) << "a block without header is not attached";
}

TEST_F(KeltoItemTest, RootKeepsItsTreeLink) {
    const auto other = KeltoItemsTree::Create(nullptr, nullptr, 0, nullptr);
    // One answer is enough, since setting the link that is already there does not assert. After
    // Ignore the new link is taken over.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    root->SetItemsTree(tree);  // the same tree again: no assertion
    root->SetItemsTree(other);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: must not change itemsTree"));
    EXPECT_EQ(root->ItemsTree(), other);
}

// --- releasing ---

TEST_F(KeltoItemTest, ReleaseUnlinksTheWholeSubtreeAndKeepsItsShape) {
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto group = AddGroup(block, RBTag::Code("Grup"), 2);
    const auto value = AddString(group, kName, "v");
    const auto hidden = KeltoItem::Create(block, KeltoItem::TypeStrn, kName, true, false, Bytes("h"), -1, -1);

    // Called on the block alone, this must reach its group, the value two levels down and the
    // hidden child, or they would keep links into a tree they have left.
    block->DetachFromParent();
    for (const auto& item : {block, group, value, hidden}) {
        EXPECT_EQ(item->Parent(), nullptr);
        EXPECT_EQ(item->ItemsTree(), nullptr);
    }
    // Only the upward links are gone. The lists of children stay, so the subtree can be attached
    // again as one piece.
    EXPECT_TRUE(block->HasChildren());
    EXPECT_EQ(group->ChildByIndex(0), value);
}

TEST_F(KeltoItemTest, ReattachingRelinksTheSubtreeOnlyAsAChange) {
    for (const bool asChange : {false, true}) {
        SCOPED_TRACE(asChange);
        // Declared outside the inner scope so that the items outlive their old tree, whose end
        // clears their links.
        std::shared_ptr<KeltoItem> block, value;
        {
            const auto oldTree = NewTree();
            block = AddBlock(oldTree->RootItem(), RBTag::Code("pObj"), 1);
            value = AddString(AddGroup(block, RBTag::Code("Grup"), 2), kName, "v");
        }  // the old tree's end releases its items
        ASSERT_EQ(block->Parent(), nullptr);

        // The last argument tells whether the attach is a change. Either way the block itself gets
        // its tree link.
        root->AddChild(block, -1, false, asChange);
        EXPECT_EQ(block->ItemsTree(), tree);
        // Only a change walks down and sets the links of everything below. Without one the value
        // keeps its null tree and parent, so a caller that attaches a released subtree this way
        // leaves its deeper items unlinked.
        EXPECT_EQ(value->ItemsTree() == tree, asChange);
        EXPECT_EQ(value->Parent() == block->ChildByIndex(0), asChange);
    }
}

// Items are freed with their storage: a handle to any of them keeps them all; the last one frees
// them together.
TEST_F(KeltoItemTest, DroppedTreeFreesAllItsItemsWithTheLastHandle) {
    // Weak handles, so that watching these items does not keep their storage alive.
    std::weak_ptr<KeltoItem> deep, hidden, rootOfDropped;
    std::weak_ptr<KeltoItemsTree> droppedTree;
    std::shared_ptr<KeltoItem> keptOutside;
    {
        const auto dropped = NewTree();
        droppedTree = dropped;
        rootOfDropped = dropped->RootItem();
        const auto block = AddBlock(dropped->RootItem(), RBTag::Code("pObj"), 1);
        deep = AddString(AddGroup(block, RBTag::Code("Grup"), 2), kName, "v");
        hidden = KeltoItem::Create(block, KeltoItem::TypeStrn, kName, true, false, Bytes("h"), -1, -1);
        // From here on this is the only strong handle that leaves the scope. It keeps the storage
        // with all its items, but not the tree object.
        keptOutside = block;
    }
    EXPECT_TRUE(droppedTree.expired());
    // Nobody holds the root directly. It lives on because it shares the storage with the kept
    // block.
    EXPECT_FALSE(rootOfDropped.expired());
    EXPECT_EQ(keptOutside->ItemsTree(), nullptr);
    EXPECT_EQ(keptOutside->Parent(), nullptr);
    EXPECT_EQ(keptOutside->HiddenChildCount(), 1u);
    // The last strong handle goes, and with it the items above, below and beside the block in one
    // step.
    keptOutside.reset();
    EXPECT_TRUE(deep.expired());
    EXPECT_TRUE(hidden.expired());
    EXPECT_TRUE(rootOfDropped.expired());
}

// --- sorted children ---

TEST_F(KeltoItemTest, SortedChildrenAreCachedUntilTheChildListChanges) {
    const auto parent = AddGroup(root, RBTag::Code("Grup"), 1);
    const auto only = AddString(parent, kName, "only");
    // A list of one needs no sorting, so no copy is made. Comparing the addresses shows that it is
    // the same list object.
    EXPECT_EQ(&parent->Children(true), &parent->Children(false)) << "one child: the live list";

    const auto text = AddString(parent, kName, "beta");
    const auto number = AddString(parent, kName, "2");
    // The order values and not the item texts decide the sorting, and they are all set before the
    // sorted list is first asked for.
    only->SetOrderValue(std::string("Alpha"));
    text->SetOrderValue(std::string("beta"));
    number->SetOrderValue(2.0);

    const KeltoChildList& sorted = parent->Children(true);
    EXPECT_NE(&sorted, &parent->Children(false));
    EXPECT_EQ(&sorted, &parent->Children(true)) << "the same cache on every call";
    EXPECT_THAT(sorted, ElementsAre(number, only, text)) << "numbers first, texts ignoring case";

    // Adding a child drops the sorted copy. The new item gets its order value 1.0 before the next
    // call sorts again, so it comes ahead of the 2.0.
    const auto added = AddString(parent, kName, "1");
    added->SetOrderValue(1.0);
    EXPECT_THAT(parent->Children(true), ElementsAre(added, number, only, text)) << "the cache does not go stale";

    // The child list itself does not change here, so it must be Release that drops the copy. With
    // "zulu" in place of "Alpha" the item moves from third to last in the list sorted afresh.
    parent->Release();
    only->SetOrderValue(std::string("zulu"));
    EXPECT_THAT(parent->Children(true), ElementsAre(added, number, text, only)) << "Release empties the cache";
}

TEST_F(KeltoItemTest, SortingAnOrderSensitiveListAssertsWhenTheCacheIsBuilt) {
    const auto control = AddGroup(root, RBTag::Code("Ctrl"), 1);
    const auto b = AddString(control, kName, "b");
    const auto a = AddString(control, kName, "a");
    b->SetOrderValue(std::string("b"));
    a->SetOrderValue(std::string("a"));

    // One answer for two calls: the first builds the sorted copy and asserts, the second returns
    // that copy without asking. After Ignore the list is sorted all the same, a before b although
    // b was added first.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    EXPECT_THAT(control->Children(true), ElementsAre(a, b));
    EXPECT_THAT(control->Children(true), ElementsAre(a, b));
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: Attempt to sort Ctrl"));
}

// --- lookups ---

TEST_F(KeltoItemTest, LookupsScanTheVisibleChildrenByTag) {
    const auto parent = AddGroup(root, RBTag::Code("Grup"), 1);
    const auto first = AddString(parent, kName, "first");
    const auto number = AddInt(parent, RBTag::Code("size"), 3);
    const auto second = AddString(parent, kName, "second");

    EXPECT_EQ(parent->ChildByTag(kName, false), first);
    EXPECT_EQ(KeltoItem::ChildIndexByTag(RBTag::Code("size"), parent->Children(false)), 1);
    EXPECT_EQ(KeltoItem::ChildIndexByTag(RBTag::Code("none"), parent->Children(false)), -1);
    // The result follows the order of the children and may hold several per tag; a tag that no
    // child has adds nothing.
    EXPECT_THAT(parent->ChildrenOfTags(std::vector<uint32_t>{kName, RBTag::Code("none")}), ElementsAre(first, second));
    EXPECT_THAT(parent->ChildrenOfTags({}), IsEmpty());
    // An index outside the list gives null on both sides, -1 as well as 3 for a list of three.
    EXPECT_EQ(parent->ChildByIndex(-1), nullptr);
    EXPECT_EQ(parent->ChildByIndex(2), second);
    EXPECT_EQ(parent->ChildByIndex(3), nullptr);
    EXPECT_EQ(parent->IndexOfChild(number), 1);
    EXPECT_EQ(parent->IndexOfChild(KeltoItem::CreatePlaceholder()), -1);

    EXPECT_EQ(parent->ChildByTag(RBTag::Code("none"), false), nullptr);
    // With the second argument true a missing child gives an empty stand-alone item instead of
    // null, so a caller can read a value from the result without testing it first.
    const auto placeholder = parent->ChildByTag(RBTag::Code("none"), true);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->Type(), 0);
    EXPECT_EQ(placeholder->Tag(), 0u);
    EXPECT_EQ(placeholder->ID(), 0);
    EXPECT_FALSE(placeholder->DataRef());
    EXPECT_EQ(placeholder->Parent(), nullptr);
    EXPECT_EQ(placeholder->ItemsTree(), nullptr);
    // A null encoding would normally be looked up in the tree, which this item lacks. Having no
    // data, it answers with an empty text before that matters.
    EXPECT_EQ(placeholder->PrintableValue(nullptr, false), "");
    EXPECT_EQ(placeholder->IntValue(), 0);
    EXPECT_FALSE(placeholder->BoolValue());
}

// --- values as text ---

TEST_F(KeltoItemTest, PrintableValueByItemType) {
    struct Case {
        int32_t type;
        std::string bytes;
        std::string text;
    };
    // Four signed 32-bit numbers, high byte first: 0A is 10, 14 is 20, 012C is 300 and FFFFFFFC is
    // -4.
    const std::string rect("\x00\x00\x00\x0A\x00\x00\x00\x14\x00\x00\x01\x2C\xFF\xFF\xFF\xFC", 16);
    // A rectangle of 8 bytes instead of 16 is not cut or filled up but shown as hex behind a
    // dollar sign. Encrypted items and types without a text form get the same hex, so "ok" becomes
    // $6F6B, and no bytes leave the dollar sign alone.
    for (const Case& c : {
             Case{KeltoItem::TypeInt, std::string("\xFF\xFF\xFF\xFE", 4), "-2"},
             Case{KeltoItem::TypeInt, std::string("\x00\x00\x01\x00", 4), "256"},
             Case{KeltoItem::TypeRect, rect, "10,20,300,-4"},
             Case{KeltoItem::TypeRect, std::string("\x00\x00\x00\x0A\x00\x00\x00\x14", 8), "$0000000A00000014"},
             Case{KeltoItem::TypePadn, std::string("\x00\x01\x02", 3), "****..."},
             Case{KeltoItem::TypeNcry, std::string("\x01\xAB\x00", 3), "$01AB00"},
             Case{KeltoItem::TypeNcry, "", "$"},
             Case{static_cast<int32_t>(RBTag::Code("Xyzw")), "ok", "$6F6B"},
             Case{KeltoItem::TypeStrn, "Window1", "Window1"},
         }) {
        SCOPED_TRACE(RBTag::ToStr(static_cast<uint32_t>(c.type)) + " " + c.text);
        EXPECT_EQ(AddValue(root, c.type, kName, c.bytes)->PrintableValue(nullptr, false), c.text);
    }
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    EXPECT_EQ(block->PrintableValue(nullptr, false), "$" + block->DataRef()->AsHexString(0));

    // Three bytes are no integer, and unlike a short rectangle they do not fall back to hex but
    // raise.
    EXPECT_THROW(AddValue(root, KeltoItem::TypeInt, kName, "abc")->PrintableValue(nullptr, false), KeltoException);
}

TEST_F(KeltoItemTest, ItemsWithoutDataReadAsEmpty) {
    for (const int32_t type : {KeltoItem::TypeInt, KeltoItem::TypeStrn, KeltoItem::TypeRect, KeltoItem::TypeGrup}) {
        SCOPED_TRACE(type);
        // No data at all is different from data of the wrong size: an integer item without data
        // reads as an empty text and as 0, and does not raise.
        const auto item = KeltoItem::Create(root, type, kName, false, false, nullptr, -1, -1);
        EXPECT_EQ(item->PrintableValue(nullptr, false), "");
        EXPECT_EQ(item->IntValue(), 0);
        EXPECT_FALSE(item->BoolValue());
    }
}

TEST_F(KeltoItemTest, TextIsDecodedInTheGivenEncodingElseTheTreesOne) {
    const auto macTree = NewTree(TextEncoding::MacRoman());
    // The single byte E9 stands for different letters in the two encodings, so the text shows
    // which one was used: È by the tree's Mac Roman, é by the Latin 1 passed in.
    const auto value = AddString(macTree->RootItem(), kName, "\xE9");
    EXPECT_EQ(value->CurrentEncoding(), TextEncoding::MacRoman());
    EXPECT_EQ(value->PrintableValue(nullptr, false), "\u00C8");
    EXPECT_EQ(value->PrintableValue(TextEncoding::ISOLatin1(), false), "\u00E9");

    const auto detached = KeltoItem::Create(nullptr, KeltoItem::TypeStrn, kName, false, false, Bytes("x"), -1, -1);
    // Without a tree there is no encoding to fall back on, so null raises. With an encoding passed
    // in, the same item can be read.
    EXPECT_THROW(detached->PrintableValue(nullptr, false), NilObjectException);
    EXPECT_EQ(detached->PrintableValue(TextEncoding::UTF8(), false), "x");
}

TEST_F(KeltoItemTest, TextualValueWithNulByteIsReportedOncePerReading) {
    std::vector<std::string> reported;
    tree->SetErrorsListener(std::make_shared<KeltoItemsTree::ItemErrorListener>(
        [&](KeltoItemsTree::ErrorKind kind, const KeltoItem& item, const std::string& text) {
            EXPECT_EQ(kind, KeltoItemsTree::ErrorKind::BadText);
            reported.push_back(item.DebugTagStr() + ":" + text);
        }));
    // The length keeps the NUL and the letter behind it; a plain literal would end after the a.
    const std::string withNul("a\0b", 3);
    const auto textual = AddString(root, kName, withNul);
    const auto bytes = AddString(root, RBTag::Code("Bdat"), withNul);

    // Five readings follow and two of them report. Passing true as the last argument keeps a
    // reading silent, and the item tagged Bdat is not textual, so a NUL is nothing unusual in it.
    // The text comes back unshortened each time.
    EXPECT_EQ(textual->PrintableValue(nullptr, false), withNul);
    EXPECT_EQ(textual->PrintableValue(nullptr, true), withNul);
    EXPECT_EQ(bytes->PrintableValue(nullptr, false), withNul);
    EXPECT_EQ(root->ChildAsText(kName, false), withNul);
    EXPECT_EQ(root->ChildAsText(kName, true), withNul);
    EXPECT_THAT(reported, ElementsAre("Name:" + withNul, "Name:" + withNul));
}

TEST_F(KeltoItemTest, ChildAsTextTakesTheEncodingItemBesideTheValue) {
    // E9 is "é" in ISO Latin 1, "È" in Mac Roman (the tree's) and "й" in Mac Cyrillic.
    const std::string latin1("\x00\x00\x02\x01", 4);
    const std::string macCyrillic("\x00\x00\x00\x07", 4);
    // Code 0 does not mean the tree's encoding: byte E9 comes back as it is, where Mac Roman would
    // have made È of it.
    const std::string none("\x00\x00\x00\x00", 4);
    struct Child {
        uint32_t tag;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Child> children;
        std::string text;
    };
    const auto macTree = NewTree(TextEncoding::MacRoman());
    // The results fit a scan that remembers the latest value and the latest encoding and stops
    // once it has both. Value, Enco, value therefore stops at the second child and gives A, while
    // two values with Enco last give B. Without any Enco the scan runs to the end and B is read in
    // the tree's encoding.
    for (const Case& c : {
             Case{"value, Enco, value", {{kName, "A\xE9"}, {kEnco, latin1}, {kName, "B\xE9"}}, "A\u00E9"},
             Case{"Enco, value, Enco, value",
                  {{kEnco, latin1}, {kName, "A\xE9"}, {kEnco, macCyrillic}, {kName, "B\xE9"}},
                  "A\u00E9"},
             Case{"no Enco", {{kName, "A\xE9"}, {kName, "B\xE9"}}, "B\u00C8"},
             Case{"Enco last", {{kName, "A\xE9"}, {kName, "B\xE9"}, {kEnco, latin1}}, "B\u00E9"},
             Case{"Enco code 0 names none", {{kEnco, none}, {kName, "A\xE9"}}, "A\xE9"},
             Case{"no such child", {{kEnco, latin1}}, ""},
         }) {
        SCOPED_TRACE(c.what);
        const auto parent = AddGroup(macTree->RootItem(), RBTag::Code("Cnst"), 1);
        // Children are added in the order listed, since their order is what sets the cases apart.
        for (const Child& child : c.children) {
            AddString(parent, child.tag, child.bytes);
        }
        EXPECT_EQ(parent->ChildAsText(kName, false), c.text);
    }
}

TEST_F(KeltoItemTest, ChildAsTextReadsIntegersAndRefusesOtherTypes) {
    AddInt(root, RBTag::Code("size"), -42);
    AddValue(root, KeltoItem::TypeRect, RBTag::Code("rect"), std::string(16, '\0'));
    EXPECT_EQ(root->ChildAsText(RBTag::Code("size"), false), "-42");

    struct Case {
        uint32_t tag;
        const char* message;
    };
    // The root holds no encoding item, so the first refusal is for the tag asked for and not for a
    // child found. The second is for the type of the child that was found.
    for (const Case& c : {Case{kEnco, "encoding tag not allowed (in class: KeltoItem.ChildAsText)"},
                          Case{RBTag::Code("rect"), "unsupported type: Rect (in class: KeltoItem.ChildAsText)"}}) {
        // Written with try and catch because the message is compared too; the failure line is
        // reached only when nothing was thrown.
        try {
            root->ChildAsText(c.tag, false);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }

    // The null tree of this item would matter only for decoding a value, and there is none to
    // decode.
    const auto detached = KeltoItem::Create(nullptr, KeltoItem::TypeGrup, kName, false, false, nullptr, 1, -1);
    EXPECT_EQ(detached->ChildAsText(kName, false), "") << "no child: no tree needed";
}

TEST_F(KeltoItemTest, ChildrenOfTagPrintableListsEveryVisibleChildWithTheTag) {
    AddString(root, kName, "one");
    AddInt(root, RBTag::Code("size"), 2);
    AddString(root, kName, "three");
    // Only children with exactly this tag are listed, in child order, so the integer between the
    // two names leaves no gap.
    EXPECT_THAT(root->ChildrenOfTagPrintable(kName, nullptr), ElementsAre("one", "three"));
    EXPECT_THAT(root->ChildrenOfTagPrintable(RBTag::Code("none"), nullptr), IsEmpty());
}

TEST_F(KeltoItemTest, IntAndBoolValuesOfTextsAndNumbers) {
    struct Case {
        std::string text;
        int32_t number;
        bool flag;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The longest leading number counts, so "12abc" is 12 and a text without one is 0. The integer
    // is cut towards zero and held at the upper limit, for 99999999999 as well as for 1e999. The
    // flag looks at the number before it is cut: "0.5" gives 0 but true. The word "inf" does not
    // count as a number.
    for (const Case& c : {Case{"42", 42, true}, Case{"12abc", 12, true}, Case{"abc", 0, false}, Case{"", 0, false},
                          Case{"0", 0, false}, Case{"1", 1, true}, Case{" -7", -7, true}, Case{"3.9", 3, true},
                          Case{"0.5", 0, true}, Case{"99999999999", kMax, true}, Case{"1e999", kMax, true},
                          Case{"1e-999", 0, false}, Case{"inf", 0, false}, Case{"-", 0, false}}) {
        SCOPED_TRACE(c.text);
        const auto item = AddString(root, kName, c.text);
        EXPECT_EQ(item->IntValue(), c.number);
        EXPECT_EQ(item->BoolValue(), c.flag);
    }
    EXPECT_EQ(AddInt(root, kName, -9)->IntValue(), -9);
    // Any number other than zero is true, negative ones included.
    EXPECT_TRUE(AddInt(root, kName, -9)->BoolValue());
    // A rectangle has no integer value even though its bytes are not zero, so the type is looked
    // at before the bytes.
    EXPECT_EQ(AddValue(root, KeltoItem::TypeRect, kName, std::string(16, '\1'))->IntValue(), 0);
}

TEST_F(KeltoItemTest, TextualAndNumericFlags) {
    EXPECT_TRUE(AddString(root, kName, "x")->IsTextualOrNumeric());
    // The tag Bdat makes a text item non-textual, as the next line shows, but an integer item
    // counts as numeric under any of the tags used here.
    EXPECT_TRUE(AddInt(root, RBTag::Code("Bdat"), 1)->IsTextualOrNumeric());
    EXPECT_FALSE(AddString(root, RBTag::Code("Bdat"), "x")->IsTextualOrNumeric());
    EXPECT_FALSE(AddValue(root, KeltoItem::TypeRect, kName, std::string(16, '\0'))->IsTextualOrNumeric());
    // The same kind of item is textual yet not textual-or-numeric. IsTextual accepts a rectangle
    // under this tag, while the wider-sounding check also rules by item type, so neither can
    // replace the other.
    EXPECT_TRUE(AddValue(root, KeltoItem::TypeRect, kName, std::string(16, '\0'))->IsTextual());
}

}  // namespace
