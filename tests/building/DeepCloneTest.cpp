/*
 * Exercises copying an item with everything below it, out of its tree. A copy must have the same
 * shape and values as its source, have no links up, and leave the source untouched; an optional
 * new ID and target encoding change it on the way. Two helpers compare trees as text lines and
 * check for missing links. Further tests run a full parse of a tree beside the copying, to show
 * that neither disturbs the other, and check that a copy survives the loss of its source tree.
 */
#include "building/DeepClone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "files/KeltoHelperPaths.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"
#include "support/RecordingProcessor.h"
#include "support/TemporaryFolder.h"

namespace {

using namespace FixtureTrees;
using KeltoBuilding::DeepClone;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The items below and including item, one line each: depth, item type, tag, ID and value bytes.
void describe(const std::shared_ptr<KeltoItem>& item, int depth, std::vector<std::string>& lines) {
    // The indentation is one space per level, so two items with equal content at different depths
    // still give different lines. An item without data shows "-" in place of its hex bytes.
    lines.push_back(std::string(static_cast<size_t>(depth), ' ') + item->DebugTypeStr() + " " + item->DebugTagStr() +
                    " " + std::to_string(item->ID()) + " " + (item->DataRef() ? item->DataRef()->AsHexString() : "-"));
    for (const auto& child : item->Children(false)) {
        describe(child->Handle(), depth + 1, lines);
    }
}

// Lines are in pre-order, parent before children, so comparing two results checks child order as
// well as content.
std::vector<std::string> shapeOf(const std::shared_ptr<KeltoItem>& item) {
    std::vector<std::string> lines;
    describe(item, 0, lines);
    return lines;
}

// Detached items keep their child lists but no links up, at any depth.
void expectDetached(const std::shared_ptr<KeltoItem>& item) {
    EXPECT_EQ(item->Parent(), nullptr);
    EXPECT_EQ(item->ItemsTree(), nullptr);
    // The recursion matters because a copy could have a clean top item while items further down
    // still point at the source tree.
    for (const auto& child : item->Children(false)) {
        expectDetached(child->Handle());
    }
}

TEST(DeepCloneTest, AGroupCopyIsDetachedAndAlike) {
    const auto sample = MakeSampleProject();
    const auto copy = DeepClone(sample.constant, nullptr, false, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sample.constant);
    expectDetached(copy);
    EXPECT_THAT(shapeOf(copy), ElementsAreArray(shapeOf(sample.constant)));
    // Equals fills these two with the pair that differs; here only the return value is checked.
    std::shared_ptr<KeltoItem> differentItem, differentOther;
    EXPECT_TRUE(copy->Equals(sample.constant, differentItem, differentOther, false, false));
    // The original stays where it was.
    EXPECT_EQ(sample.constant->Parent(), sample.window);
    EXPECT_EQ(sample.window->IndexOfChild(sample.constant), 1);
}

TEST(DeepCloneTest, ABlockCopyTakesTheNewIDInItsHeader) {
    const auto sample = MakeSampleProject();
    const auto copy = DeepClone(sample.module, nullptr, true, 77);
    EXPECT_EQ(copy->ID(), 77);
    // The ID is held twice, in the item and at byte 8 of the block's header. Both must be 77 in
    // the copy, and both must still be 3 in the original, which would fail if the two shared their
    // header bytes.
    EXPECT_EQ(copy->DataRef()->UInt32Value(8), 77u);
    EXPECT_EQ(sample.module->ID(), 3);
    EXPECT_EQ(sample.module->DataRef()->UInt32Value(8), 3u);
    EXPECT_EQ(copy->Children(false).size(), sample.module->Children(false).size());

    // With the flag off the ID argument is ignored: 77 is passed and the copy keeps 3.
    EXPECT_EQ(DeepClone(sample.module, nullptr, false, 77)->ID(), 3);
}

// Byte 8E is é in Mac Roman, which UTF-8 writes as C3 A9. The Name string is converted that way,
// while the Bdat value, though added as a string too, must come through byte for byte.
TEST(DeepCloneTest, TextualValuesAreConvertedIntoTheTargetEncoding) {
    const auto tree = NewTree(TextEncoding::MacRoman());
    const auto block = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    AddString(block, RBTag::Code("Name"), "Caf\x8E");
    AddString(block, RBTag::Code("Bdat"), "\x8E");
    const auto copy = DeepClone(block, TextEncoding::UTF8(), false, 0);
    EXPECT_EQ(copy->ChildByIndex(0)->DataRef()->AsBinaryString(), "Caf\xC3\xA9");
    EXPECT_EQ(copy->ChildByIndex(1)->DataRef()->AsBinaryString(), "\x8E");
}

TEST(DeepCloneTest, ARootOrAnItemOutsideATreeIsRefused) {
    const auto sample = MakeSampleProject();
    try {
        DeepClone(sample.tree->RootItem(), nullptr, false, 0);
        FAIL() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "tree has already been created (in class: KeltoItemsTreeBuilder)");
    }
    // An item that belongs to no tree fails in the same way as a null item, with a different
    // exception from the one a root gives.
    EXPECT_THROW(DeepClone(KeltoItem::CreatePlaceholder(), nullptr, false, 0), NilObjectException);
    EXPECT_THROW(DeepClone(nullptr, nullptr, false, 0), NilObjectException);
}

TEST(DeepCloneTest, AnEarlierReplayHoldsBackNoPathsOfALaterCopy) {
    const auto tree = NewTree();
    const auto group = AddGroup(AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1), RBTag::Code("xtra"), 2);
    AddString(group, RBTag::Code("path"), "Disk:Module1");
    // The last block asks for a reduction but holds no paths.
    AddString(AddBlock(tree->RootItem(), RBTag::Code("pRes"), 3), RBTag::Code("Name"), "Picture");
    auto options = std::make_shared<KeltoItemsTreeParseOptions>();
    // This switches on path reduction for the parse only. The copy made afterwards passes no such
    // option, so its path item must not be dropped because of anything left over from that parse.
    options->reduceExternalPaths = true;
    tree->Parse(std::make_shared<RecordingProcessor>(), std::make_shared<KeltoParseResults>(), 1, options, nullptr);

    const auto copy = DeepClone(group, nullptr, false, 0);
    ASSERT_EQ(copy->Children(false).size(), 1u);
    EXPECT_EQ(copy->ChildByIndex(0)->Tag(), RBTag::Code("path"));
}

// A processor that writes into every header it is handed.
class ScribblingProcessor : public RecordingProcessor {
public:
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override {
        // The header is overwritten before the base class records it, so the damage is done
        // whatever the recorder does with it.
        scribble(header);
        RecordingProcessor::ProcessHeader(header, results, environment, file, format);
    }
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override {
        scribble(header);
        return RecordingProcessor::BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
    }

private:
    // Offset 8 is the ID field of a block header. The reference is const but the memory behind it
    // is not, so a processor can write through it; a null header is skipped.
    static void scribble(const KeltoDataRef* header) {
        if (header) {
            header->ptr()->SetUInt32Value(header->ofs() + 8, 0xDEADBEEF);
        }
    }
};

// A project holding what every normalisation of the replay acts on.
std::shared_ptr<KeltoItemsTree> projectToNormalise(const std::shared_ptr<FolderItem>& file,
                                                   const std::shared_ptr<FolderItem>& module) {
    // The length 20 is given explicitly because the header contains zero bytes; without it the
    // string would end after the first four characters.
    const auto root = KeltoItem::Create(nullptr, KeltoItem::TypeZeRE, RBTag::ZeRE, false, false,
                                        Bytes(std::string("RbBF\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\x14", 20)), -1, -1);
    const auto tree = KeltoItemsTree::Create(root, file, 1, TextEncoding::UTF8());

    const auto window = AddBlock(root, RBTag::Code("pObj"), 1);
    AddString(window, RBTag::Code("Name"), "Window1");
    AddInt(window, RBTag::Code("bCls"), 1);
    AddInt(window, RBTag::Code("lstH"), 5);
    AddInt(AddGroup(window, RBTag::Code("rEdt"), 2), RBTag::Code("eSpt"), 1);
    const auto control = AddGroup(window, RBTag::Code("Ctrl"), 3);
    // Three super groups with the same name and value take IDs 4, 5 and 6, which is why the method
    // below continues with 7.
    for (int32_t id = 4; id < 7; ++id) {
        const auto super = AddGroup(control, RBTag::Code("PDef"), id);
        AddString(super, RBTag::Code("name"), "Super");
        AddString(super, RBTag::Code("PVal"), "PushButton");
    }
    const auto method = AddGroup(window, RBTag::Code("Meth"), 7);
    AddString(method, RBTag::Code("name"), "Open");
    const auto source = AddGroup(method, RBTag::Code("sorc"), 8);
    // The source deliberately ends with an empty line and one holding a single space, so a replay
    // that trimmed trailing lines in the tree itself would be noticed.
    for (const char* line : {"Sub Open()", "End Sub", "", " "}) {
        AddString(source, RBTag::Code("srcl"), line);
    }

    std::string alis, path, ppth;
    // The paths are computed relative to the project file's folder. Only path and alis are stored
    // in the references; ppth is filled but not used.
    KeltoHelper::ComputePaths(module, file->Parent(), true, alis, path, ppth);
    const auto addReference = [&](int32_t id, const char* name) {
        const auto reference = AddBlock(root, RBTag::Code("pExt"), id);
        AddString(reference, RBTag::Code("Name"), name);
        AddString(reference, RBTag::Code("path"), path);
        AddString(reference, RBTag::Code("alis"), alis);
    };
    addReference(9, "Module1");

    AddInt(AddBlock(root, RBTag::Code("pUIs"), 10), RBTag::Code("lstH"), 6);

    addReference(11, "Ext1");  // its external tree is stored below, without encrypted block
    const auto external = NewTree();
    AddString(AddBlock(external->RootItem(), RBTag::Code("pMod"), 12), RBTag::Code("Name"), "Ext1");
    tree->AddExternalItem("Ext1", external);
    // Building the tree counts as changing it. Clearing the state here lets a later IsDirty check
    // speak of the parse alone.
    tree->ClearDirtyState();
    return tree;
}

TEST(DeepCloneTest, AReplayWithoutModernizingLeavesTheTreeAsItWas) {
    AssertionPromptScope asserts;
    TemporaryFolder temp;
    const auto file = FolderItem::FromPath(temp.Write("proj/Main.rbp", "p"));
    const auto module = FolderItem::FromPath(temp.Write("Shared/Module1.rbo", "m"));
    const auto tree = projectToNormalise(file, module);
    const auto& root = tree->RootItem();
    // The root cannot be cloned, so its header is saved as bytes and its blocks are copied one by
    // one for the comparison after the parse.
    const std::string rootHeader = root->DataRef()->AsBinaryString();
    KeltoItemList before;
    for (const auto& block : root->Children(false)) {
        before.push_back(DeepClone(block->Handle(), nullptr, false, 0));
    }

    auto options = std::make_shared<KeltoItemsTreeParseOptions>(-1);
    options->modernizeConstructorNames = false;
    // This processor puts DEADBEEF over the ID in the headers it receives. If the tree lent out
    // its own bytes instead of copies, the comparisons with the saved header and blocks below
    // would fail.
    const auto processor = std::make_shared<ScribblingProcessor>();
    const auto results = std::make_shared<KeltoParseResults>();
    tree->Parse(processor, results, KeltoParsing::ParseStoredExternals, options, nullptr);
    ASSERT_THAT(processor->Violations(), IsEmpty());
    ASSERT_THAT(results->errMsgs, IsEmpty());

    EXPECT_EQ(root->DataRef()->AsBinaryString(), rootHeader);
    // The count is asserted first because the loop below indexes both lists by position.
    ASSERT_EQ(root->Children(false).size(), before.size());
    for (size_t index = 0; index < before.size(); ++index) {
        SCOPED_TRACE(index);
        std::shared_ptr<KeltoItem> differentItem, differentOther;
        EXPECT_TRUE(root->ChildByIndex(static_cast<int32_t>(index))
                        ->Equals(before[index], differentItem, differentOther, false, false))
            << "differs at " << differentItem->DebugTagStr();
    }
    EXPECT_FALSE(tree->IsDirty());
    EXPECT_THAT(asserts.Messages(), IsEmpty());
}

// The copy lives in a storage of its own (the copying builder's); attached to another tree it joins
// that tree's and outlives the tree it was copied from.
TEST(DeepCloneTest, ACopyAttachedToAnotherTreeOutlivesTheTreeItWasCopiedFrom) {
    const auto target = NewTree();
    {
        // The sample lives only in this inner scope. When it ends, the target's child list is what
        // keeps the copy alive, so the checks afterwards would expose any dependence on the source
        // tree.
        const auto sample = MakeSampleProject();
        const auto copy = DeepClone(sample.module, nullptr, true, 9);
        EXPECT_EQ(copy->ItemsTree(), nullptr);
        target->RootItem()->AddChild(copy, -1, false, true);
    }
    const auto copy = target->RootItem()->ChildByIndex(0);
    EXPECT_EQ(copy->ID(), 9);
    EXPECT_EQ(copy->ItemsTree(), target);
    EXPECT_EQ(copy->ChildByIndex(0)->ItemsTree(), target) << "attached as a change: the whole copy is linked";
    // Reads a value two levels down, to prove that the data bytes, and not just the items, are
    // still there.
    EXPECT_EQ(copy->ChildByIndex(2)->ChildByIndex(0)->PrintableValue(nullptr, false), "Hello");
}

}  // namespace
