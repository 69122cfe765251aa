/*
 * Checks when KeltoItem::Equals takes two items and all below them as equal, which pair it reports
 * on a difference, and what its two options excuse. Most tests build matching structures in a left
 * and a right tree, make them differ in one chosen place and run them through compare, which
 * returns the verdict together with the two reported items. Reported items are checked by handle,
 * so they must be the very items that were added and not merely equal ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;

constexpr uint32_t kName = RBTag::Code("Name");
constexpr uint32_t kPExt = RBTag::Code("pExt");

// The answer of one Equals call. Both handles start out null, so a null diffItem afterwards means
// that Equals did not write to it.
struct Comparison {
    bool equal;
    std::shared_ptr<KeltoItem> diffItem, diffOther;
};

Comparison compare(const std::shared_ptr<KeltoItem>& item, const std::shared_ptr<KeltoItem>& other, bool ignoreIDs,
                   bool ignoreExternalPaths) {
    Comparison result;
    result.equal = item->Equals(other, result.diffItem, result.diffOther, ignoreIDs, ignoreExternalPaths);
    return result;
}

// An external-reference block: its name, then the stored path items given.
std::shared_ptr<KeltoItem> addExternal(const std::shared_ptr<KeltoItemsTree>& tree, bool withAlias) {
    // The same ID 7 in every call keeps the block headers alike, so two blocks built here differ
    // in the second child at most.
    const auto block = AddBlock(tree->RootItem(), kPExt, 7);
    AddString(block, kName, "Module1");
    if (withAlias) {
        // The length is passed because the bytes begin with a NUL, which would end a plain literal
        // before its first character.
        AddValue(block, KeltoItem::TypeStrn, RBTag::Code("alis"), std::string("\x00\x01\x02", 3));
    } else {
        AddString(block, RBTag::Code("ppth"), "Module1.rbbas");
    }
    AddString(block, RBTag::Code("path"), "Disk:Module1.rbbas");
    return block;
}

class ItemEqualsTest : public ::testing::Test {
protected:
    std::shared_ptr<KeltoItemsTree> left = NewTree();
    std::shared_ptr<KeltoItemsTree> right = NewTree();
};

TEST_F(ItemEqualsTest, AnItemEqualsItselfAndAnEqualCopyUnderAnyOptions) {
    const auto sample = MakeSampleProject();
    const auto copy = MakeSampleProject();
    for (const bool ignoreIDs : {false, true}) {
        for (const bool ignorePaths : {false, true}) {
            SCOPED_TRACE(testing::Message() << ignoreIDs << ignorePaths);
            EXPECT_TRUE(compare(sample.tree->RootItem(), sample.tree->RootItem(), ignoreIDs, ignorePaths).equal);
            const auto result = compare(sample.tree->RootItem(), copy.tree->RootItem(), ignoreIDs, ignorePaths);
            EXPECT_TRUE(result.equal);
            EXPECT_EQ(result.diffItem, nullptr) << "an equal result leaves the references alone";
        }
    }
}

TEST_F(ItemEqualsTest, OnlyIDsDirectlyUnderARootCount) {
    // The two groups differ in nothing but their IDs, 1 and 2, so the difference lies in the
    // groups themselves and they are the reported pair.
    const auto topLeft = AddGroup(left->RootItem(), RBTag::Code("Cnst"), 1);
    const auto topRight = AddGroup(right->RootItem(), RBTag::Code("Cnst"), 2);
    Comparison result = compare(topLeft, topRight, false, false);
    EXPECT_FALSE(result.equal);
    EXPECT_EQ(result.diffItem, topLeft);
    EXPECT_EQ(result.diffOther, topRight);
    EXPECT_TRUE(compare(topLeft, topRight, true, false).equal);

    // The top groups still carry 1 and 2, so ignoreIDs has to stay on: without it they would
    // already differ, whatever the IDs 10 and 20 below them do.
    AddGroup(topLeft, RBTag::Code("Meth"), 10);
    AddGroup(topRight, RBTag::Code("Meth"), 20);
    EXPECT_TRUE(compare(topLeft, topRight, true, false).equal) << "deeper groups are compared without their IDs";
}

TEST_F(ItemEqualsTest, BlockHeadersAreComparedAsBytesEvenWhenIDsAreIgnored) {
    // Plain groups with IDs 1 and 2 pass under ignoreIDs. Blocks with the same IDs do not, because
    // their header is item data and the option does not reach into data.
    const auto blockLeft = AddBlock(left->RootItem(), RBTag::Code("pObj"), 1);
    const auto blockRight = AddBlock(right->RootItem(), RBTag::Code("pObj"), 2);
    EXPECT_FALSE(compare(blockLeft, blockRight, true, false).equal);
}

TEST_F(ItemEqualsTest, TheFirstDifferingPairIsReported) {
    struct Case {
        const char* label;
        int32_t typeLeft, typeRight;
        std::string bytesLeft, bytesRight;
    };
    // Both sides of the first case hold these same four bytes, so the item type is left as the
    // only difference.
    const std::string four("\x00\x00\x00\x2A", 4);
    const Case cases[] = {
        {"item types", KeltoItem::TypeStrn, KeltoItem::TypeInt, four, four},
        {"letter case", KeltoItem::TypeStrn, KeltoItem::TypeStrn, "Window1", "window1"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The trees are shared by all cases. Each case adds its own pair of blocks and compares
        // from there, so the blocks of an earlier case play no part.
        const auto blockLeft = AddBlock(left->RootItem(), RBTag::Code("pObj"), 1);
        const auto blockRight = AddBlock(right->RootItem(), RBTag::Code("pObj"), 1);
        AddString(blockLeft, kName, "same");
        AddString(blockRight, kName, "same");
        const auto valueLeft = AddValue(blockLeft, testCase.typeLeft, RBTag::Code("Cptn"), testCase.bytesLeft);
        const auto valueRight = AddValue(blockRight, testCase.typeRight, RBTag::Code("Cptn"), testCase.bytesRight);
        // A second difference behind the first. If Equals went on after a mismatch and reported
        // the last one, these names would come back instead of the values.
        AddString(blockLeft, kName, "after");
        AddString(blockRight, kName, "differs too");

        const auto result = compare(blockLeft, blockRight, false, false);
        EXPECT_FALSE(result.equal);
        EXPECT_EQ(result.diffItem, valueLeft);
        EXPECT_EQ(result.diffOther, valueRight);
    }
}

TEST_F(ItemEqualsTest, DataOnOneSideOnlyAndChildOrderAreDifferences) {
    // A group item that carries data stands against one that has none. Both options are on in the
    // comparison, so neither an ID nor a path can explain the result.
    const auto withData = AddValue(left->RootItem(), KeltoItem::TypeGrup, RBTag::Code("Cnst"), "x");
    const auto withoutData = AddGroup(right->RootItem(), RBTag::Code("Cnst"), -1);
    EXPECT_FALSE(compare(withData, withoutData, true, true).equal);

    const auto groupLeft = AddGroup(left->RootItem(), RBTag::Code("Meth"), 1);
    const auto groupRight = AddGroup(right->RootItem(), RBTag::Code("Meth"), 1);
    // Both groups get the same two texts, in the order a, b on the left and b, a on the right.
    // Count and contents agree, so the comparison must go by position.
    for (const char* text : {"a", "b"}) {
        AddString(groupLeft, kName, text);
    }
    for (const char* text : {"b", "a"}) {
        AddString(groupRight, kName, text);
    }
    EXPECT_FALSE(compare(groupLeft, groupRight, false, false).equal);
}

TEST_F(ItemEqualsTest, HiddenChildrenAreComparedFirst) {
    const auto blockLeft = AddGroup(left->RootItem(), RBTag::Code("pObj"), 1);
    const auto blockRight = AddGroup(right->RootItem(), RBTag::Code("pObj"), 1);
    // The visible names differ as well, and they are added before the hidden items. The reported
    // pair therefore shows which children are walked first, and that it is not the order of
    // creation.
    AddString(blockLeft, kName, "visible left");
    AddString(blockRight, kName, "visible right");
    const auto hiddenLeft = KeltoItem::Create(blockLeft, KeltoItem::TypeStrn, kName, true, false, Bytes("L"), -1, -1);
    const auto hiddenRight =
        KeltoItem::Create(blockRight, KeltoItem::TypeStrn, kName, true, false, Bytes("R"), -1, -1);
    const auto result = compare(blockLeft, blockRight, false, false);
    EXPECT_FALSE(result.equal);
    EXPECT_EQ(result.diffItem, hiddenLeft);
    EXPECT_EQ(result.diffOther, hiddenRight);
}

TEST_F(ItemEqualsTest, PathItemsOfExternalReferencesCanBePassedOver) {
    // Each block holds three children. They agree at positions 0 and 2 and differ at 1, where an
    // alias stands against a path text.
    const auto withAlias = addExternal(left, true);
    const auto withPath = addExternal(right, false);
    EXPECT_FALSE(compare(withAlias, withPath, false, false).equal);
    EXPECT_TRUE(compare(withAlias, withPath, false, true).equal);

    // One more path item on this side: no partner, but a path item.
    AddString(withAlias, RBTag::Code("svin"), "saved");
    EXPECT_TRUE(compare(withAlias, withPath, false, true).equal);
    // Four children now stand against three. With the path option off the count alone decides, and
    // the blocks are reported rather than the child without a partner.
    Comparison result = compare(withAlias, withPath, false, false);
    EXPECT_FALSE(result.equal);
    EXPECT_EQ(result.diffItem, withAlias) << "child counts differ";

    // One more item that is no path item: a missing partner is a difference of the two blocks.
    AddString(withAlias, RBTag::Code("Note"), "extra");
    // Five children stand against three. The saved path item is still excused, so the note alone
    // makes the difference; having no partner to be paired with, it is reported through the two
    // blocks.
    result = compare(withAlias, withPath, false, true);
    EXPECT_FALSE(result.equal);
    EXPECT_EQ(result.diffItem, withAlias);
    EXPECT_EQ(result.diffOther, withPath);
}

TEST_F(ItemEqualsTest, PathOptionDoesNotCoverOtherItemsOrOtherBlocks) {
    const auto externalLeft = addExternal(left, false);
    const auto externalRight = addExternal(right, false);
    // Index 0 is the name, which addExternal adds first. It lies inside an external-reference
    // block but is no path item, so the option must not excuse it.
    externalRight->ChildByIndex(0)->SetData(Bytes("Module2"));
    const auto result = compare(externalLeft, externalRight, false, true);
    EXPECT_FALSE(result.equal);
    EXPECT_EQ(result.diffItem, externalLeft->ChildByIndex(0));

    // The same ID on both sides gives equal headers, which leaves the two path texts as the only
    // difference. Their tag is one that is excused inside an external-reference block.
    const auto plainLeft = AddBlock(left->RootItem(), RBTag::Code("pObj"), 3);
    const auto plainRight = AddBlock(right->RootItem(), RBTag::Code("pObj"), 3);
    AddString(plainLeft, RBTag::Code("ppth"), "a");
    AddString(plainRight, RBTag::Code("ppth"), "b");
    EXPECT_FALSE(compare(plainLeft, plainRight, false, true).equal) << "only inside external-reference blocks";
}

TEST_F(ItemEqualsTest, NoOtherItemRaises) {
    std::shared_ptr<KeltoItem> diffItem, diffOther;
    // A null partner is refused with an exception and not answered with false.
    EXPECT_THROW(left->RootItem()->Equals(nullptr, diffItem, diffOther, false, false), NilObjectException);
}

}  // namespace
