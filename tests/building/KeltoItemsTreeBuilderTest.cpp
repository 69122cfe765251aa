/*
 * Feeds scripted event streams to a KeltoItemsTreeBuilder and compares the item tree it produces
 * with the expected shape, order values, IDs and stored bytes. An EventScript records header,
 * block, group and value events and replays them through SendTo; the builder creates its tree at
 * the header, hangs items under the container that is open, and reports the tree through Ready
 * once the stream finishes. The helpers turn trees, sort keys and exceptions into text, so that a
 * failed comparison shows the whole difference. A builder takes one stream: a second header is an
 * error, and so are events before the header or after the end. The tests therefore make a new
 * builder for each stream.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "building/KeltoExportOptions.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "support/EventScript.h"

namespace {

// Opens the protected parts of the builder and records its Ready event.
class Builder : public KeltoItemsTreeBuilder {
public:
    using KeltoItemsTreeBuilder::KeltoItemsTreeBuilder;
    using KeltoProcessingExportHelper::FileFormat;
    using KeltoProcessingExportHelper::mExportOptions;
    using KeltoProcessingExportHelper::mInputTree;
    using KeltoProcessingExportHelper::pathTags;
    using KeltoProcessingExportHelper::SetExportOptions;

    // Holds one entry for each call of Ready, so comparing it with a one-element list checks both
    // which tree was reported and that it was reported exactly once.
    std::vector<std::shared_ptr<KeltoItemsTree>> readyTrees;

protected:
    void Ready(const std::shared_ptr<KeltoItemsTree>& finishedTree) override { readyTrees.push_back(finishedTree); }
};

// Runs the action and gives back the full Message(), which carries the class and, where known, the
// file after the bare text. Other exception types are not caught here and fail the calling test.
// The fixed text for the case without an exception makes a missing throw show up as a plain string
// difference.
template <class Action>
std::string keltoMessage(Action action) {
    try {
        action();
    } catch (const KeltoException& e) {
        return e.Message();
    }
    return "no exception";
}

// Numeric keys are cut to an integer, so position 3 reads "3" and not "3.000000". A key that holds
// neither a number nor a text becomes "-".
std::string orderText(const SortKey& key) {
    if (const auto* number = std::get_if<double>(&key)) {
        return std::to_string(static_cast<int>(*number));
    }
    if (const auto* text = std::get_if<std::string>(&key)) {
        return *text;
    }
    return "-";
}

// One line per visible item: indentation by depth, type, tag, ID, order value, and the value of
// items other than blocks.
void describe(const KeltoItem& item, int depth, std::vector<std::string>& lines) {
    for (const auto& child : item.Children(false)) {
        std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + child->DebugTypeStr() + " " +
                           child->DebugTagStr() + " id=" + std::to_string(child->ID()) +
                           " order=" + orderText(child->SortValue());
        if (child->Type() != KeltoItem::TypeBlok && child->Type() != KeltoItem::TypeGrup) {
            line += " " + child->PrintableValue(nullptr, true);
        }
        lines.push_back(line);
        // The recursion follows the child's own line, so the lines come in stream order with
        // parents before their children. A hidden item is skipped together with everything below
        // it.
        describe(*child, depth + 1, lines);
    }
}

std::vector<std::string> shape(const KeltoItemsTree& tree) {
    std::vector<std::string> lines;
    describe(*tree.RootItem(), 0, lines);
    return lines;
}

// The builder still hands out its tree after the stream has ended and so shares in keeping it
// alive. Callers rely on this when they drop the returned pointer at once and hold only the root
// or a child, so the builder has to stay in scope as long as those items are used.
std::shared_ptr<KeltoItemsTree> build(const EventScript& script, Builder& builder) {
    script.SendTo(builder);
    return builder.ItemsTree();
}

// The offset counts bytes, not words: 8 is where a block's ID is stored, 20 is the word that is
// nonzero for an encrypted block.
uint32_t headerWord(const KeltoItem& block, size_t offset) { return block.DataRef()->UInt32Value(offset); }

TEST(KeltoItemsTreeBuilderTest, HeaderOnlyStreamGivesAnEmptyCleanTreeAndOneReady) {
    Builder builder(false);
    // Before the header event there is no tree at all, rather than an empty one.
    EXPECT_EQ(builder.ItemsTree(), nullptr);
    EventScript script;
    script.Header(EventScript::SimulatedHeader(), FolderItem::FromPath("/x/Main.rbp"), 3);
    // Fetched while the header is the latest event with data in the script, so that its address
    // can be compared with the root's below.
    const auto header = script.LastData();
    script.Finish();
    // The environment's encoding has to reach the tree as its default project encoding; no parse
    // results are needed for a stream without texts.
    script.SendTo(builder, nullptr, std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman()));

    const auto tree = builder.ItemsTree();
    ASSERT_NE(tree, nullptr);
    const auto& root = tree->RootItem();
    EXPECT_EQ(root->Type(), KeltoItem::TypeZeRE);
    EXPECT_EQ(root->Tag(), RBTag::ZeRE);
    EXPECT_EQ(root->ID(), -1);
    // A view of the header's own bytes, not a copy.
    ASSERT_TRUE(root->DataRef());
    EXPECT_EQ(root->DataRef()->ptr(), header->ptr());
    EXPECT_EQ(root->DataRef()->ofs(), header->ofs());
    EXPECT_EQ(root->DataRef()->len(), header->len());
    EXPECT_FALSE(root->HasChildren());
    EXPECT_FALSE(tree->IsDirty());
    EXPECT_FALSE(tree->IsIncomplete());
    EXPECT_EQ(tree->OrigFileFormat(), 3);
    EXPECT_EQ(tree->OrigFileRef()->Name(), "Main.rbp");
    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::MacRoman());
    EXPECT_EQ(builder.readyTrees, std::vector<std::shared_ptr<KeltoItemsTree>>{tree});
}

// Covers how an order value is formed: the tag followed by a name, or by the position in four
// digits if there is no name. Plain values get their zero-based position among their siblings as a
// number instead.
TEST(KeltoItemsTreeBuilderTest, StreamGivesTreeShapeAndOrderValues) {
    EventScript script;
    script.Header()
        .Block("pVew", 1)
        .Text("Name", "ignored for the order")
        .Group("Meth", 2)
        .Text("name", "Open")
        .Int("flag", 0)
        .EndGroup()
        .Group("Meth", 3)
        .Text("name", "B")
        .Text("Name", "A")
        .EndGroup()
        .Group("Prop", 4)  // sortable, but without a name child
        .Int("flag", 1)
        .EndGroup()
        .Group("Note", 5)  // sortable, named by its declaration
        .Text("decl", "x As Integer")
        .EndGroup()
        .Group("Ctrl", 6)  // never sorted, so never named
        .Text("Name", "Button1")
        .EndGroup()
        .EndBlock("Window1")
        .Block("pObj", 7)
        .Text("Name", "App")
        .EndBlock()
        .Block("pObj", 8)
        .Int("Size", 3)
        .EndBlock()
        .Finish();
    Builder builder(false);
    const auto tree = build(script, builder);
    // The name given on leaving the first block, Window1, beats its Name child, while the block
    // with ID 7 takes App from its Name child. In the second Meth the later Name gives A although
    // name said B. Prop has no name and stands at index 3 behind Name and two Meth groups, hence
    // Prop0004. The last block is at index 2 of the root, hence pObj0003: the ID 8 plays no part.
    EXPECT_EQ(shape(*tree), (std::vector<std::string>{
                                "Blok pVew id=1 order=pVewWindow1",
                                "  Strn Name id=-1 order=0 ignored for the order",
                                "  Grup Meth id=2 order=MethOpen",
                                "    Strn name id=-1 order=0 Open",
                                "    Int  flag id=-1 order=1 0",
                                "  Grup Meth id=3 order=MethA",
                                "    Strn name id=-1 order=0 B",
                                "    Strn Name id=-1 order=1 A",
                                "  Grup Prop id=4 order=Prop0004",
                                "    Int  flag id=-1 order=0 1",
                                "  Grup Note id=5 order=Notex As Integer",
                                "    Strn decl id=-1 order=0 x As Integer",
                                "  Grup Ctrl id=6 order=Ctrl0006",
                                "    Strn Name id=-1 order=0 Button1",
                                "Blok pObj id=7 order=pObjApp",
                                "  Strn Name id=-1 order=0 App",
                                "Blok pObj id=8 order=pObj0003",
                                "  Int  Size id=-1 order=0 3",
                            }));
}

TEST(KeltoItemsTreeBuilderTest, NestedGroupsKeepTheirOwnChildrenAndIndexes) {
    // Values before, inside and after groups two deep: each container gets exactly its own
    // children, and a value after a closed group counts the group among its siblings.
    EventScript script;
    script.Header()
        .Block("pObj", 1)
        .Int("Size", 1)
        .Group("Ctrl", 2)
        .Int("Left", 2)
        .Group("Ctrl", 3)
        .Int("Cptn", 3)
        .EndGroup()
        .Group("Ctrl", 4)
        .EndGroup()
        .Int("Wdth", 4)
        .EndGroup()
        .Int("Hght", 5)
        .EndBlock()
        .Block("pObj", 5)
        .Int("Size", 6)
        .EndBlock()
        .Finish();
    Builder builder(false);
    const auto tree = build(script, builder);
    // The inner Ctrl with ID 3 is at index 1 of its parent, behind Left, and so gets Ctrl0002 just
    // like the outer one, which is at index 1 of the block. Wdth comes after Left and two groups
    // and gets 3; Hght comes after Size and one group and gets 2, because the nested items count
    // for the inner container only. The second block shows that counting at the root goes on
    // undisturbed: pObj0002.
    EXPECT_EQ(shape(*tree), (std::vector<std::string>{
                                "Blok pObj id=1 order=pObj0001",
                                "  Int  Size id=-1 order=0 1",
                                "  Grup Ctrl id=2 order=Ctrl0002",
                                "    Int  Left id=-1 order=0 2",
                                "    Grup Ctrl id=3 order=Ctrl0002",
                                "      Int  Cptn id=-1 order=0 3",
                                "    Grup Ctrl id=4 order=Ctrl0003",
                                "    Int  Wdth id=-1 order=3 4",
                                "  Int  Hght id=-1 order=2 5",
                                "Blok pObj id=5 order=pObj0002",
                                "  Int  Size id=-1 order=0 6",
                            }));
}

TEST(KeltoItemsTreeBuilderTest, NumberFormKeepsTheLastFourDigitsOfTheOwnIndexPlusOne) {
    EventScript script;
    script.Header().Block("pObj", 1);
    // The groups have to be made without a gap, since the number comes from the position in the
    // block. The loop includes 12344, the highest index looked up below.
    for (int i = 0; i <= 12344; ++i) {
        script.Group("Ctrl", i).EndGroup();
    }
    script.EndBlock().Finish();
    Builder builder(false);
    const auto block = build(script, builder)->RootItem()->ChildByIndex(0);
    // One is added before the digits are cut: index 9999 becomes 10000 and leaves 0000, index
    // 12344 becomes 12345 and leaves 2345. Order values are therefore not unique in a container
    // with more than 9999 unnamed children.
    for (const auto& [index, order] : std::vector<std::pair<int, std::string>>{
             {0, "Ctrl0001"}, {41, "Ctrl0042"}, {9999, "Ctrl0000"}, {12344, "Ctrl2345"}}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(orderText(block->ChildByIndex(index)->SortValue()), order);
    }
}

// The stored header keeps the ID, the word at 12 and the encryption word, but has 0 at 16. The
// words at 24 and 28 survive only if the encryption word is nonzero; in a plain block they are
// cleared.
TEST(KeltoItemsTreeBuilderTest, BlockHeadersAreNormalisedOnACopy) {
    struct Case {
        const char* name;
        uint32_t encryption;
        uint32_t word24, word28;  // expected in the stored header
    };
    for (const Case& c : {Case{"plain", 0, 0, 0}, Case{"encrypted", 5, 24, 28}}) {
        SCOPED_TRACE(c.name);
        EventScript script;
        const std::string header = EventScript::BlockHeader("pObj", 9, c.encryption, 4096, 24, 28, 12);
        script.Header().BlockWithHeader("pObj", 9, header);
        // Taken before the block is closed, while the header is still the last data in the script.
        // It is the very object the builder receives, so the first check below shows that
        // normalising did not write into the caller's bytes.
        const auto given = script.LastData();
        script.EndBlock().Finish();
        Builder builder(false);
        const auto block = build(script, builder)->RootItem()->ChildByIndex(0);

        EXPECT_EQ(given->AsBinaryString(), header);
        EXPECT_EQ(headerWord(*block, 8), 9u);
        EXPECT_EQ(headerWord(*block, 12), 12u);
        EXPECT_EQ(headerWord(*block, 16), 0u);
        EXPECT_EQ(headerWord(*block, 20), c.encryption);
        EXPECT_EQ(headerWord(*block, 24), c.word24);
        EXPECT_EQ(headerWord(*block, 28), c.word28);
        EXPECT_EQ(block->IsEncryptedBlock(), c.encryption != 0);
    }
}

TEST(KeltoItemsTreeBuilderTest, OnlyTheBlockHeaderShorterThan32BytesIsRefused) {
    // 31 bytes is the longest length that must be refused, and an empty header must give the same
    // message rather than fail while a word is being read.
    for (const std::string& header : {EventScript::BlockHeader("pObj", 1).substr(0, 31), std::string()}) {
        SCOPED_TRACE(header.size());
        EventScript script;
        script.Header().BlockWithHeader("pObj", 1, header);
        Builder builder(false);
        EXPECT_EQ(keltoMessage([&] { script.SendTo(builder); }),
                  "block header must be at least 32 bytes long (in class: KeltoItemsTreeBuilder)");
    }
    // The 20-byte project header is not a block header.
    Builder builder(false);
    EXPECT_NO_THROW(EventScript().Header().Finish().SendTo(builder));
}

// The new ID has to appear in two places, the item's ID and the header word at offset 8, because
// the two must agree. The second block keeps 6 in both, which shows that the replacement is used
// up by the first.
TEST(KeltoItemsTreeBuilderTest, CloningBuilderGivesOnlyTheFirstBlockTheNewID) {
    EventScript script;
    script.Header().Block("pObj", 5).EndBlock().Block("pMod", 6).EndBlock().Finish();
    Builder builder(TextEncoding::UTF8(), true, 77);
    const auto& root = build(script, builder)->RootItem();
    EXPECT_EQ(root->ChildByIndex(0)->ID(), 77);
    EXPECT_EQ(headerWord(*root->ChildByIndex(0), 8), 77u);
    EXPECT_EQ(root->ChildByIndex(1)->ID(), 6);
    EXPECT_EQ(headerWord(*root->ChildByIndex(1), 8), 6u);
    // This constructor creates export options by itself, from the encoding. The true passed as
    // second argument must not turn up as keepExternalsFilename.
    ASSERT_NE(builder.mExportOptions, nullptr);
    EXPECT_EQ(builder.mExportOptions->encoding, TextEncoding::UTF8());
    EXPECT_FALSE(builder.mExportOptions->keepExternalsFilename);
}

// The builder makes value items without room for children or an ID of their own; they take both
// later, as any item does.
TEST(KeltoItemsTreeBuilderTest, BuiltValueItemsTakeChildrenAndIDsLater) {
    EventScript script;
    script.Header()
        .Block("pObj", 1)
        .Text("Name", "Main")
        .Item(KeltoItem::TypeBlok, "pMod", EventScript::BlockHeader("pMod", 4))  // a block passed whole
        .EndBlock()
        .Finish();
    Builder builder(false);
    const auto block = build(script, builder)->RootItem()->ChildByIndex(0);
    const auto name = block->ChildByIndex(0);
    const auto passed = block->ChildByIndex(1);
    EXPECT_EQ(name->ID(), -1);
    EXPECT_FALSE(name->HasChildren());

    const uint32_t flag = RBTag::Code("flag");
    // Creating an item with a parent also enters it in the parent's list, so no separate add call
    // follows. The last argument is the position; -1 appends.
    const auto child = KeltoItem::Create(name, KeltoItem::TypeInt, flag, false, true,
                                         std::make_shared<KeltoDataRef>(int32_t{7}), -1, -1);
    EXPECT_EQ(name->Children(false).size(), 1u);
    EXPECT_EQ(name->ChildByTag(flag, false), child);
    EXPECT_EQ(child->Parent(), name);
    // The name item has to return to having no children after the only one is taken out, as it was
    // when built.
    name->RemoveChild(child, false);
    EXPECT_FALSE(name->HasChildren());

    // For a block, setting the ID also rewrites the header word at offset 8. The checks on the
    // enclosing block and on the neighbouring name item make sure that the late ID lands on this
    // item alone.
    passed->SetID(9);
    EXPECT_EQ(passed->ID(), 9);
    EXPECT_EQ(headerWord(*passed, 8), 9u);
    EXPECT_EQ(block->ID(), 1);
    EXPECT_EQ(name->ID(), -1);
}

// A closed container's children are given to it at once, in an array of their number next to its
// neighbours': adding, inserting and removing must never reach into another list.
TEST(KeltoItemsTreeBuilderTest, ChildrenGivenAtOnceStayApartThroughEdits) {
    EventScript script;
    script.Header().Block("pObj", 1);
    for (const char* group : {"Meth", "Prop", "Note"}) {
        script.Group(group, 2);
        for (int32_t value = 0; value < 3; ++value) {
            script.Int("indx", value);
        }
        script.EndGroup();
    }
    script.EndBlock().Finish();
    Builder builder(false);
    const auto block = build(script, builder)->RootItem()->ChildByIndex(0);
    // Reads the integers of a group in list order, so that an item lost, doubled or leaked in from
    // a neighbouring list changes the result.
    const auto values = [](const std::shared_ptr<KeltoItem>& group) {
        std::vector<int32_t> found;
        for (const KeltoItem* child : group->Children(false)) {
            found.push_back(child->IntValue());
        }
        return found;
    };
    const auto first = block->ChildByIndex(0);
    const auto second = block->ChildByIndex(1);
    const auto third = block->ChildByIndex(2);
    const auto add = [](const std::shared_ptr<KeltoItem>& group, int32_t value, int32_t index) {
        KeltoItem::Create(group, KeltoItem::TypeInt, RBTag::Code("indx"), false, true,
                          std::make_shared<KeltoDataRef>(value), -1, index);
    };

    // Grows the first list beyond the three children it was given at once. If it grew in place,
    // the new entry would overwrite the start of the second group's list.
    add(first, 7, -1);
    second->RemoveChild(second->ChildByIndex(2), false);
    add(third, 8, -1);  // may take the slot the removal gave back
    // Traces for the second group: 0, 1, 2 lost its last child and is 0, 1; inserting 9 at the
    // front gives 9, 0, 1; removing index 1 twice, as the next child moves up each time, leaves 9;
    // appending 5 gives 9, 5.
    add(second, 9, 0);
    second->RemoveChild(second->ChildByIndex(1), false);
    second->RemoveChild(second->ChildByIndex(1), false);
    add(second, 5, -1);
    EXPECT_EQ(values(first), (std::vector<int32_t>{0, 1, 2, 7}));
    EXPECT_EQ(values(second), (std::vector<int32_t>{9, 5}));
    EXPECT_EQ(values(third), (std::vector<int32_t>{0, 1, 2, 8}));
    // Edits inside the groups must leave the block's own list of three groups untouched as well.
    EXPECT_EQ(block->Children(false).size(), 3u);
}

// In an encrypted block the Name, Cont and Ncry items stay visible, while the source text and the
// method group are kept but hidden. Hiding ends with the block: the srcl of the plain block after
// it is listed as usual.
TEST(KeltoItemsTreeBuilderTest, EncryptedBlocksKeepAllButTheirNamingItemsHidden) {
    EventScript script;
    script.Header().Block("pObj", 1, 1).Text("Name", "Secret").Text("Cont", "0").Item(KeltoItem::TypeNcry, "pObj", "??");
    script.Text("srcl", "Sub Hidden()");
    script.Group("Meth", 2).Text("name", "hidden too").EndGroup();
    script.EndBlock().Block("pObj", 3).Text("srcl", "Sub Visible()").EndBlock().Finish();
    Builder builder(false);
    const auto& root = build(script, builder)->RootItem();

    const auto secret = root->ChildByIndex(0);
    EXPECT_TRUE(secret->IsEncryptedBlock());
    // The block is still named by its visible Name child, giving pObjSecret. The Ncry value is
    // printed as hexadecimal, two question marks being the bytes 3F 3F. The second block has no
    // name and is at index 1, hence pObj0002.
    EXPECT_EQ(shape(*builder.ItemsTree()), (std::vector<std::string>{
                                                "Blok pObj id=1 order=pObjSecret",
                                                "  Strn Name id=-1 order=0 Secret",
                                                "  Strn Cont id=-1 order=1 0",
                                                "  Ncry pObj id=-1 order=2 $3F3F",
                                                "Blok pObj id=3 order=pObj0002",
                                                "  Strn srcl id=-1 order=0 Sub Visible()",
                                            }));
    // The lookup with false passes over hidden children, so it finds nothing although the item
    // exists.
    EXPECT_EQ(secret->ChildByTag(RBTag::Code("srcl"), false), nullptr);
    // The hidden items are kept all the same.
    EXPECT_EQ(secret->HiddenChildCount(), 2u);
}

// Skipping has to follow the nesting: the end of the inner group must not end it, or what remains
// of the outer group would be taken for the block's. After the outer group is left, values must be
// accepted again, as Size and the second block's Name show.
TEST(KeltoItemsTreeBuilderTest, ReducedModeLeavesOutGroupsAndEverythingInThem) {
    EventScript script;
    script.Header()
        .Block("pObj", 1)
        .Text("Name", "A")
        .Group("Meth", 2)
        .Text("name", "inside")
        .Group("Grup", 3)
        .Int("deep", 1)
        .EndGroup()
        .EndGroup()
        .Int("Size", 2)
        .EndBlock()
        .Block("pMod", 4)
        .Group("Meth", 5)
        .EndGroup()
        .Text("Name", "B")
        .EndBlock()
        .Finish();
    Builder builder(true);
    const auto tree = build(script, builder);
    EXPECT_TRUE(tree->IsIncomplete());
    // A group left out takes no position, so Size gets 1 and not 2. The name that comes after the
    // skipped group still names its block: pModB.
    EXPECT_EQ(shape(*tree), (std::vector<std::string>{
                                "Blok pObj id=1 order=pObjA",
                                "  Strn Name id=-1 order=0 A",
                                "  Int  Size id=-1 order=1 2",
                                "Blok pMod id=4 order=pModB",
                                "  Strn Name id=-1 order=0 B",
                            }));
}

TEST(KeltoItemsTreeBuilderTest, ExportOptionsEncodingConvertsTextualTextsOnly) {
    const std::string macRomanE = "\x8E";  // é in Mac Roman
    EventScript script;
    script.Header()
        .Block("pObj", 1)
        .Text("Name", macRomanE, TextEncoding::MacRoman())
        .Text("Bdat", macRomanE, TextEncoding::MacRoman())
        .Text("Name", macRomanE)
        .Item(KeltoItem::TypeInt, "Name", macRomanE + "abc", TextEncoding::MacRoman())
        .Text("Name", "\xC3\xA9", TextEncoding::UTF8())
        .EndBlock()
        .Finish();
    struct Case {
        const char* name;
        std::shared_ptr<Builder> builder;
        std::vector<std::string> bytes;
    };
    const std::vector<std::string> unchanged{macRomanE, macRomanE, macRomanE, macRomanE + "abc", "\xC3\xA9"};
    // Only the first of the five items may change, from 8E to C3 A9. Bdat is not a textual tag,
    // the third item comes without an encoding to convert from, the fourth is an integer in spite
    // of its Name tag, and the last is in UTF-8 already.
    std::vector<std::string> converted = unchanged;
    converted[0] = "\xC3\xA9";
    // Conversion depends on the export options' encoding: the loading builder has no options, and
    // a cloning builder given a null encoding has no target, so both must store the bytes as they
    // came.
    for (const Case& c : {Case{"cloning builder", std::make_shared<Builder>(TextEncoding::UTF8(), false, 0), converted},
                          Case{"loading builder", std::make_shared<Builder>(false), unchanged},
                          Case{"cloning builder without encoding", std::make_shared<Builder>(nullptr, false, 0),
                               unchanged}}) {
        SCOPED_TRACE(c.name);
        const auto block = build(script, *c.builder)->RootItem()->ChildByIndex(0);
        std::vector<std::string> bytes;
        for (const auto& child : block->Children(false)) {
            bytes.push_back(child->DataRef()->AsBinaryString());
        }
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(KeltoItemsTreeBuilderTest, ExportOptionsGivenDuringAStreamConvertTheValuesAfterThem) {
    const std::string macRomanE = "\x8E";  // é in Mac Roman
    Builder builder(false);
    // The script stops inside the open block, so that the options can be changed between two
    // values. The direct calls below must then leave the block before finishing, or the builder
    // would report a tree in the wrong state.
    EventScript().Header().Block("pObj", 1).Text("Name", macRomanE, TextEncoding::MacRoman()).SendTo(builder);
    builder.SetExportOptions(std::make_shared<KeltoExportOptions>(TextEncoding::UTF8(), false));
    const KeltoDataRef name(macRomanE, nullptr);
    builder.ProcessItem(KeltoItem::TypeStrn, RBTag::Name, &name, TextEncoding::MacRoman());
    builder.BlockLeave(RBTag::Code("pObj"), 1, "", nullptr);
    builder.ProcessFinished();

    std::vector<std::string> bytes;
    for (const auto& child : builder.ItemsTree()->RootItem()->ChildByIndex(0)->Children(false)) {
        bytes.push_back(child->DataRef()->AsBinaryString());
    }
    // The options are looked up for each value as it arrives: the item stored before the change is
    // not converted afterwards, the one after it is.
    EXPECT_EQ(bytes, (std::vector<std::string>{macRomanE, "\xC3\xA9"}));
}

TEST(KeltoItemsTreeBuilderTest, LoadingAnXMLStreamStoresItsUTF8TextsInTheirItemsEncodings) {
    const std::string e = "\xC3\xA9";  // é in UTF-8
    const auto utf8 = TextEncoding::UTF8();
    // The format is part of the header event, so the same events are built anew for each format
    // and the two runs differ in nothing else.
    const auto script = [&](int32_t format) {
        EventScript events;
        events.Header(EventScript::SimulatedHeader(), nullptr, format)
            .Block("pObj", 1)
            .Text("Name", e, utf8)  // before the block's 'Enco', which counts for it too
            .Group("Prop", 5)       // closed before the block's 'Enco', whose texts wait for it
            .Group("PDef", 6)
            .Text("name", e, utf8)
            .EndGroup()
            .EndGroup()
            .Group("Meth", 3)  // its own 'Enco' settles its texts only: the block's still wait
            .Text("name", e, utf8)
            .Int("Enco", 134217984)  // UTF-8
            .Group("PDef", 7)        // read in the method's encoding when it is left
            .Text("name", e, utf8)
            .EndGroup()
            .Text("srcl", e, utf8)
            .EndGroup()
            .Int("Enco", 1280)  // Windows Latin 1
            .Group("Cnst", 2)
            .Text("name", e, utf8)  // no 'Enco' of its own: the block's
            .EndGroup()
            .Group("Meth", 8)
            .Text("name", "ab", utf8)  // ASCII, in an encoding that does not keep ASCII
            .Int("Enco", 256)          // UTF-16
            .EndGroup()
            .Text("Supr", "\xE6\x97\xA5", utf8)  // not in Windows Latin 1: stays
            .Text("Bdat", e, utf8)                 // not textual
            .Text("Name", "\xE9", TextEncoding::ASCII())  // bytes from hexadecimal
            .EndBlock()
            .Block("pObj", 4)
            .Text("Name", e, utf8)  // the tree's default
            .EndBlock()
            .Finish();
        return events;
    };
    // Mac Roman is the fallback for a block without an Enco value. There é is the byte 8E, which
    // tells it apart from E9 in Windows Latin 1 and C3 A9 in UTF-8.
    const auto environment = std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman());
    const auto texts = [&](int32_t format, std::shared_ptr<KeltoParseResults> results) {
        Builder builder(false);
        script(format).SendTo(builder, results, environment);
        std::vector<std::string> bytes;
        // A std::function, because the lambda has to call itself. It visits each item before its
        // children, so the texts come out in the order of the stream.
        const std::function<void(const KeltoItem&)> collect = [&](const KeltoItem& item) {
            for (const auto& child : item.Children(false)) {
                if (child->Type() == KeltoItem::TypeStrn) bytes.push_back(child->DataRef()->AsBinaryString());
                collect(*child);
            }
        };
        collect(*builder.ItemsTree()->RootItem());
        return bytes;
    };
    const auto results = std::make_shared<KeltoParseResults>();
    // In stream order: the block's Name and the text inside Prop waited for the block's Enco and
    // become E9; the three texts in the first Meth stay in UTF-8; Cnst inherits the block's
    // encoding; "ab" becomes four bytes of UTF-16, whose literal needs its length because it
    // starts with a zero byte. Supr, Bdat and the ASCII-marked Name keep their bytes, and the last
    // block falls back to Mac Roman.
    EXPECT_EQ(texts(KeltoExportOptions::FormatXML, results),
              (std::vector<std::string>{"\xE9", "\xE9", e, e, e, "\xE9", std::string("\0a\0b", 4), "\xE6\x97\xA5", e,
                                        "\xE9", "\x8E"}));
    // The text that does not fit its encoding gives one warning and keeps its bytes instead of
    // failing the load. Texts left alone for other reasons, such as Bdat, must not add a warning.
    ASSERT_EQ(results->warnMsgs.size(), 1u);
    EXPECT_EQ(results->warnMsgs[0],
              "Text of 'Supr' has characters that windows-1252 cannot hold; it stays in UTF-8: \xE6\x97\xA5");
    // Any other stream keeps its bytes as they came.
    EXPECT_EQ(texts(KeltoExportOptions::FormatBinary, std::make_shared<KeltoParseResults>()),
              (std::vector<std::string>{e, e, e, e, e, e, "ab", "\xE6\x97\xA5", e, "\xE9", e}));
}

// Each script breaks the nesting or the order of events in one way, and the builder has to stop
// with its own class as the origin rather than carry on with a wrong tree.
TEST(KeltoItemsTreeBuilderTest, BrokenStreamsFail) {
    struct Case {
        const char* name;
        EventScript script;
        std::string message;
    };
    const auto file = FolderItem::FromPath("/x/A.rbp");
    std::vector<Case> cases;
    cases.push_back({"group left with another tag", {}, "internal error with group stack"});
    cases.back().script.Header().Block("pObj", 1).Group("Meth", 2).EndGroupAs("Prop", 2);
    cases.push_back({"group leave that would close the block", {}, "internal error with group stack"});
    // Tag and ID match the open block, yet the event must fail: a group leave may close groups
    // only.
    cases.back().script.Header().Block("pObj", 1).EndGroupAs("pObj", 1);
    cases.push_back({"stream ends inside a block", {}, "internal error: tree in wrong state"});
    cases.back().script.Header().Block("pObj", 1).Finish();
    cases.push_back({"block left with a group open", {}, "internal error: tree in wrong state"});
    // There is no Finish here, so the error has to come from leaving the block itself.
    cases.back().script.Header().Block("pObj", 1).Group("Meth", 2).EndBlock();
    cases.push_back({"second header", {}, "tree has already been created"});
    cases.back().script.Header().Header(EventScript::SimulatedHeader(), file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder builder(false);
        try {
            c.script.SendTo(builder);
            ADD_FAILURE() << "no exception";
        } catch (const KeltoException& e) {
            // Msg() is the bare text without the class and file that Message() appends; the class
            // is checked on its own through Where().
            EXPECT_EQ(e.Msg(), c.message);
            EXPECT_EQ(e.Where(), "KeltoItemsTreeBuilder");
        }
    }
    Builder builder(false);
    // Shows the full form once: the text, then the class, then the name without its folder of the
    // file passed with the second header.
    EXPECT_EQ(keltoMessage([&] { EventScript().Header().Header(EventScript::SimulatedHeader(), file).SendTo(builder); }),
              "tree has already been created (in class: KeltoItemsTreeBuilder) (file: A.rbp)");
}

// Two states are covered, each with its own builder: no header yet, and a finished stream. In the
// second the tree still exists, but neither a block nor a value may be added to it any more.
TEST(KeltoItemsTreeBuilderTest, EventsOutsideAStreamRaiseNilObject) {
    Builder before(false);
    EXPECT_THROW(EventScript().Int("Size", 1).SendTo(before), NilObjectException);
    EXPECT_THROW(EventScript().Finish().SendTo(before), NilObjectException);
    Builder after(false);
    EXPECT_THROW(EventScript().Header().Finish().Block("pObj", 1).SendTo(after), NilObjectException);
    Builder valueAfter(false);
    EXPECT_THROW(EventScript().Header().Finish().Int("Size", 1).SendTo(valueAfter), NilObjectException);
}

TEST(KeltoItemsTreeBuilderTest, ExternalFileClonesFileTheirTreeUnderTheBlockName) {
    auto builder = std::make_shared<Builder>(true);
    // The main builder needs its header first, because the external's tree is filed in the main
    // tree.
    EventScript().Header().SendTo(*builder);
    // The builder must be owned by a shared_ptr to be cloned; the one on the stack at the end of
    // this test throws instead. The clone comes back as a base type, so the cast is needed to
    // reach its tree.
    const auto clone = std::dynamic_pointer_cast<KeltoItemsTreeBuilder>(
        builder->CloneForExternalsProcessing("ignored", nullptr, nullptr));
    ASSERT_NE(clone, nullptr);
    EventScript external;
    external.Header().Block("pObj", 1).Text("Name", "Lib").Group("Meth", 2).EndGroup().EndBlock().Finish();
    external.SendTo(*clone);
    clone->ExternalsProcessingFinished();

    // The key is Lib, from the block's Name child, and not the text passed to the clone call.
    const auto filed = builder->ItemsTree()->ExternalByName("Lib");
    EXPECT_EQ(filed, clone->ItemsTree());
    ASSERT_NE(filed, nullptr);
    // The clone keeps the reduced mode; the main tree gets nothing of the external's blocks.
    EXPECT_TRUE(filed->IsIncomplete());
    EXPECT_EQ(shape(*filed), (std::vector<std::string>{"Blok pObj id=1 order=pObjLib", "  Strn Name id=-1 order=0 Lib"}));
    EXPECT_FALSE(builder->ItemsTree()->RootItem()->HasChildren());

    const auto second = builder->CloneForExternalsProcessing("ignored", nullptr, nullptr);
    EventScript again;
    // The name comes with the block leave this time, and the script has no Finish. The error for
    // the duplicate therefore shows that the external is filed as soon as its block is left.
    again.Header().Block("pObj", 1).EndBlock("Lib");
    EXPECT_EQ(keltoMessage([&] { again.SendTo(*second); }), "duplicate externals (in class: AddExternalItem)");

    Builder unshared(false);
    EXPECT_THROW(unshared.CloneForExternalsProcessing("x", nullptr, nullptr), NilObjectException);
}

TEST(KeltoItemsTreeBuilderTest, ExportBaseHoldsPathKindsOptionsAndTheMainProjectLink) {
    auto builder = std::make_shared<Builder>(false);
    EXPECT_EQ(builder->pathTags, (std::set<uint32_t>{RBTag::Code("alis"), RBTag::Code("svin"), RBTag::Code("ppth"),
                                                     RBTag::Code("path")}));
    EXPECT_EQ(builder->mExportOptions, nullptr);
    EXPECT_EQ(builder->MainProjectProcessor(), nullptr);

    const auto main = std::make_shared<Builder>(false);
    EventScript().Header().SendTo(*main);
    // Stores the processor and the tree it works on together; finishing the externals has to
    // release both, or the linked project would be kept alive by its external.
    builder->SetMainProjectProcessor(main, main->ItemsTree());
    EXPECT_EQ(builder->MainProjectProcessor(), main);
    EXPECT_EQ(builder->mInputTree, main->ItemsTree());
    // The qualified name runs that class's own version directly, without virtual dispatch, so the
    // release of the link is tested by itself.
    builder->KeltoProcessingExportHelper::ExternalsProcessingFinished();
    EXPECT_EQ(builder->MainProjectProcessor(), nullptr);
    EXPECT_EQ(builder->mInputTree, nullptr);

    const auto options = std::make_shared<KeltoExportOptions>(TextEncoding::UTF8(), false);
    builder->SetExportOptions(options);
    // The options are shared and not copied: a change made through the caller's pointer after
    // SetExportOptions is visible in the builder.
    options->encoding = TextEncoding::MacRoman();
    EXPECT_EQ(builder->mExportOptions->encoding, TextEncoding::MacRoman());

    // The builder supplies no file format of its own, so the call ends in an error that names the
    // builder's class.
    EXPECT_EQ(keltoMessage([&] { builder->FileFormat(); }), "need overwriting (in class: KeltoItemsTreeBuilder)");
}

}  // namespace
