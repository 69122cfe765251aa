/*
 * Checks KeltoItemsTree in its role as a parser: Parse() walks a tree already in memory and sends
 * its items to a processor as a stream of events. The tests build small trees, replay them into a
 * processor that records each event as a line of text, and compare those lines. After the plain
 * order of events come external trees, refusals and failures, then the options that drop, sort or
 * rewrite items. Where an option could touch the tree itself, the tests also look at the items,
 * the dirty state or the number of reported changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
#include "platform/RuntimeException.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"
#include "support/RecordingProcessor.h"
#include "support/TemporaryFolder.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;
using OptionsSetter = std::function<void(KeltoItemsTreeParseOptions&)>;

// Starts from default options, so a test names just the flags it turns on. The setter gets the
// object by reference and may also replace it as a whole, as the "preset 2" row does.
std::shared_ptr<KeltoItemsTreeParseOptions> optionsWith(const OptionsSetter& set) {
    auto options = std::make_shared<KeltoItemsTreeParseOptions>();
    set(*options);
    return options;
}

struct Recording {
    std::shared_ptr<RecordingProcessor> processor;
    // Created anew for each replay, so errMsgs holds the messages of that replay alone.
    std::shared_ptr<KeltoParseResults> results = std::make_shared<KeltoParseResults>();
    // Refers into the processor, which this struct may be the last to own. Copy the lines if they
    // are needed after a temporary Recording is gone.
    const Lines& lines() const { return processor->Lines(); }
};

// Replays tree into a recording processor that checks the stream by the replay's rules.
Recording replay(const std::shared_ptr<KeltoItemsTree>& tree,
                 const std::shared_ptr<KeltoItemsTreeParseOptions>& options = nullptr, int32_t mode = 1,
                 bool withEncodings = false) {
    RecordingProcessor::Options recording;
    recording.headers = false;
    // Without encodings the recorded item lines lack their "enc=" ending, which keeps the expected
    // text short.
    recording.encodings = withEncodings;
    recording.treeReplay = true;
    // Only the processor is given here; results falls back to its default initialiser.
    Recording result{std::make_shared<RecordingProcessor>(recording)};
    // Parse must hand back the very processor it was given. EXPECT is used because the ASSERT
    // macros need a function that returns void.
    EXPECT_EQ(tree->Parse(result.processor, result.results, mode, options, nullptr), result.processor);
    EXPECT_THAT(result.processor->Violations(), IsEmpty());
    return result;
}

// --- order of the stream ---

const Lines kSampleStream = {
    "ProcessHeader format=1 file=nil",
    "BlockEnter 'pObj' id=1 encrypted=0 payload=nil",
    "ProcessItem 'Strn' 'Name' \"Window1\" enc=UTF-8",
    "GroupEnter 'Cnst' id=2",
    "ProcessItem 'Strn' 'name' \"kGreeting\" enc=UTF-8",
    "ProcessItem 'Strn' 'defn' \"Hello World\" enc=UTF-8",
    "ProcessItem 'Int ' 'flag' 42 enc=UTF-8",
    "GroupLeave 'Cnst' id=2",
    "ProcessItem 'Strn' 'Bdat' \"Abc\" enc=UTF-8",
    "BlockLeave 'pObj' id=1 name=\"Window1\" file=nil",
    "BlockEnter 'pMod' id=3 encrypted=0 payload=nil",
    "ProcessItem 'Strn' 'Name' \"Module1\" enc=UTF-8",
    "ProcessItem 'Strn' 'srcl' \"Sub Hello()\" enc=UTF-8",
    "GroupEnter 'Meth' id=4",
    "ProcessItem 'Strn' 'name' \"Hello\" enc=UTF-8",
    "GroupLeave 'Meth' id=4",
    "BlockLeave 'pMod' id=3 name=\"Module1\" file=nil",
    "ProcessFinished",
};

// Children are sent between the Enter and Leave events of their container, and a block's name is
// passed along with its Leave event.
TEST(TreeReplayTest, EveryModeButStoredExternalsReplaysTheVisibleItemsInStoredOrder) {
    const auto sample = MakeSampleProject();
    // Hidden items stay out of the stream.
    KeltoItem::Create(sample.window, KeltoItem::TypeStrn, RBTag::Code("hide"), true, false, Bytes("x"), -1, -1);
    // Modes 0, 1, 2 and 7 must give the same stream. Stored externals and IncludeExternals behave
    // differently and have tests further down.
    for (const int32_t mode : {0, 1, 2, 7}) {
        SCOPED_TRACE(mode);
        EXPECT_THAT(replay(sample.tree, nullptr, mode, true).lines(), ElementsAreArray(kSampleStream));
    }
}

TEST(TreeReplayTest, TheExternalObjectNameNamesBlocksWithoutName) {
    const auto tree = NewTree();
    AddString(AddBlock(tree->RootItem(), RBTag::Code("pMod"), 1), RBTag::Code("srcl"), "x");
    tree->SetExternalObjectName("Ext");
    EXPECT_EQ(replay(tree).lines().at(3), "BlockLeave 'pMod' id=1 name=\"Ext\" file=nil");
}

TEST(TreeReplayTest, OrderedOptionsSortBlocksAndSortableGroupsByOrderValue) {
    const auto tree = NewTree();
    const auto second = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    // By character code 'B' comes before 'a', yet the expected stream has "pObja" first. String
    // order values are therefore compared without regard to case.
    second->SetOrderValue(std::string("pObjB"));
    const auto first = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 2);
    first->SetOrderValue(std::string("pObja"));
    for (const uint32_t groupTag : {RBTag::Code("Cnst"), RBTag::Code("xtra")}) {
        const auto group = AddGroup(second, groupTag, 3);
        // The higher order value is stored first, so sorted and stored order differ: 'late' has
        // 1.0 and 'erly' has 0.0.
        AddInt(group, RBTag::Code("late"), 1)->SetOrderValue(1.0);
        AddInt(group, RBTag::Code("erly"), 0)->SetOrderValue(0.0);
    }
    const Lines secondBlock = {
        "BlockEnter 'pObj' id=1 encrypted=0 payload=nil",
        "GroupEnter 'Cnst' id=3", "ProcessItem 'Int ' 'erly' 0", "ProcessItem 'Int ' 'late' 1", "GroupLeave 'Cnst' id=3",
        // Not a sortable group: stored order.
        "GroupEnter 'xtra' id=3", "ProcessItem 'Int ' 'late' 1", "ProcessItem 'Int ' 'erly' 0", "GroupLeave 'xtra' id=3",
        "BlockLeave 'pObj' id=1 name=\"\" file=nil",
    };
    // The block with id 2 has no children, so its Leave follows its Enter directly. It comes first
    // although it was added second.
    Lines expected = {"ProcessHeader format=1 file=nil", "BlockEnter 'pObj' id=2 encrypted=0 payload=nil",
                      "BlockLeave 'pObj' id=2 name=\"\" file=nil"};
    expected.insert(expected.end(), secondBlock.begin(), secondBlock.end());
    expected.push_back("ProcessFinished");
    const auto options = optionsWith([](auto& o) {
        o.orderedBlocks = true;
        o.orderedGroups = true;
    });
    EXPECT_THAT(replay(tree, options).lines(), ElementsAreArray(expected));
}

TEST(TreeReplayTest, ABlockNotEnteredIsLeftRightAway) {
    const auto sample = MakeSampleProject();
    // Set up by hand because replay() makes its own processor, and the answer for 'pObj' has to be
    // in place before Parse starts.
    RecordingProcessor::Options recording;
    recording.headers = false;
    recording.encodings = false;
    recording.treeReplay = true;
    const auto processor = std::make_shared<RecordingProcessor>(recording);
    // Declining to enter drops the children from the stream but not the Leave event. That event
    // still carries "Window1", although the 'Name' item itself was never sent.
    processor->AnswerBlock(RBTag::Code("pObj"), {.enter = false, .skip = false});
    sample.tree->Parse(processor, std::make_shared<KeltoParseResults>(), 1, nullptr, nullptr);
    // Copies the first three lines only; what the rest of the sample sends is not the point here.
    EXPECT_THAT(Lines(processor->Lines().begin(), processor->Lines().begin() + 3),
                ElementsAre("ProcessHeader format=1 file=nil", "BlockEnter 'pObj' id=1 encrypted=0 payload=nil",
                            "BlockLeave 'pObj' id=1 name=\"Window1\" file=nil"));
    EXPECT_THAT(processor->Violations(), IsEmpty());
}

// A main tree with an external-reference block "Ext1" and the external tree filed under that
// name, whose own block (named otherwise) is encrypted.
struct ProjectWithExternal {
    std::shared_ptr<KeltoItemsTree> tree = NewTree();
    std::shared_ptr<KeltoItemsTree> external = NewTree();
    std::shared_ptr<KeltoItem> reference;

    ProjectWithExternal() {
        // The tree starts with this block as 'pExt'. A replay may change its tag, so tests keep a
        // handle on it.
        reference = AddBlock(tree->RootItem(), RBTag::Code("pExt"), 5);
        AddString(reference, RBTag::Code("Name"), "Ext1");
        // The last argument makes the block encrypted, which shows up as "encrypted=1" in the
        // stream. Its name "Module1" differs on purpose from "Ext1".
        AddString(AddBlock(external->RootItem(), RBTag::Code("pMod"), 9, 1), RBTag::Code("Name"), "Module1");
        // The key has to equal the 'Name' of the reference block, because that is how the two are
        // matched.
        tree->AddExternalItem("Ext1", external);
        // Lets a test tell a change made by the replay from those made while building the tree.
        tree->ClearDirtyState();
    }
};

// The clone is made for the name the reference blocks use, not the external's own block name.
TEST(TreeReplayTest, StoredExternalsModeReplaysEachExternalTreeIntoAClone) {
    ProjectWithExternal project;
    // The external tree is sent in full to the clone, with its own header and finish, before the
    // first block of the main tree. The reference block then arrives as 'pEEx' because the
    // external tree contains an encrypted block.
    EXPECT_THAT(replay(project.tree, nullptr, KeltoParsing::ParseStoredExternals).lines(),
                ElementsAre("ProcessHeader format=1 file=nil",
                            "CloneForExternalsProcessing name=\"Ext1\" file=nil tree=given",
                            "  ProcessHeader format=1 file=nil",
                            "  BlockEnter 'pMod' id=9 encrypted=1 payload=nil",
                            "  ProcessItem 'Strn' 'Name' \"Module1\"",
                            "  BlockLeave 'pMod' id=9 name=\"Module1\" file=nil",
                            "  ProcessFinished",
                            "  ExternalsProcessingFinished",
                            "BlockEnter 'pEEx' id=5 encrypted=0 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"Ext1\"",
                            "BlockLeave 'pEEx' id=5 name=\"Ext1\" file=nil",
                            "ProcessFinished"));
}

TEST(TreeReplayTest, AReferenceBlockTakesTheEncryptionTagOfItsExternalTreeWithoutRecordingIt) {
    ProjectWithExternal project;
    int changes = 0;
    // Counts the changes that the tree reports from here on.
    project.tree->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
        [&changes](const std::shared_ptr<KeltoItemChanger>&) { ++changes; }));

    replay(project.tree);
    EXPECT_EQ(project.reference->Tag(), RBTag::Code("pEEx"));
    // The tag is kept twice, in the item and in its stored data at position 4. Both must change
    // together, or the data would contradict Tag().
    EXPECT_EQ(project.reference->DataRef()->UInt32Value(4), RBTag::Code("pEEx"));
    // The new tag follows from the external tree and is not an edit, so no listener is told and
    // the tree stays unmodified.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(project.tree->IsDirty());

    // An external tree without encrypted block turns it back.
    const auto plain = NewTree();
    AddString(AddBlock(plain->RootItem(), RBTag::Code("pMod"), 9), RBTag::Code("Name"), "Ext2");
    project.tree->AddExternalItem("Ext2", plain);
    // Renaming the reference is enough to point it at the second tree, as the match by name is
    // made again on the next replay.
    project.reference->ChildByTag(RBTag::Code("Name"), false)->SetData(Bytes("Ext2"));
    EXPECT_EQ(replay(project.tree).lines().at(1), "BlockEnter 'pExt' id=5 encrypted=0 payload=nil");
    EXPECT_EQ(project.reference->DataRef()->UInt32Value(4), RBTag::Code("pExt"));
}

// A processor that fails on the first value it receives, and whose clones count their ends.
class FailingProcessor : public RecordingProcessor {
public:
    // The counter is shared through the pointer because the test never gets hold of the clones
    // that raise it.
    explicit FailingProcessor(std::shared_ptr<int> finishedClones) : mFinishedClones(std::move(finishedClones)) {}
    void ProcessItem(int32_t, uint32_t, const KeltoDataRef*, const TextEncoding*) override {
        throw KeltoException("processor failed", "FailingProcessor", nullptr);
    }
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string&, const std::shared_ptr<FolderItem>&,
                                                                 const std::shared_ptr<KeltoItemsTree>&) override {
        // The clone fails on its first value too. External trees are replayed first, so the
        // exception comes from inside the clone's stream.
        return std::make_shared<FailingProcessor>(mFinishedClones);
    }
    void ExternalsProcessingFinished() override { ++*mFinishedClones; }

private:
    std::shared_ptr<int> mFinishedClones;
};

TEST(TreeReplayTest, AProcessorsExceptionEndsTheReplayAndTheCloneIsStillFinished) {
    ProjectWithExternal project;
    const auto finishedClones = std::make_shared<int>(0);
    const auto processor = std::make_shared<FailingProcessor>(finishedClones);
    EXPECT_THROW(project.tree->Parse(processor, std::make_shared<KeltoParseResults>(),
                                     KeltoParsing::ParseStoredExternals, nullptr, nullptr),
                 KeltoException);
    // Exactly one: the clone is told about its end even though the exception is passed on to the
    // caller, and it is not told twice.
    EXPECT_EQ(*finishedClones, 1);
}

TEST(TreeReplayTest, ParserInterfaceAnswersAndRefusals) {
    const auto sample = MakeSampleProject();
    const auto& tree = sample.tree;
    // The tree is already in memory, so opening it without a file succeeds, while a real file is
    // refused below.
    EXPECT_TRUE(tree->Open(nullptr));
    EXPECT_TRUE(tree->CanOpen(nullptr));
    EXPECT_TRUE(tree->CanParseExternals());
    EXPECT_FALSE(tree->IsMainPrjFile());
    EXPECT_EQ(tree->InputFormat(), 1);

    TemporaryFolder temp;
    const auto file = FolderItem::FromPath(temp.Write("Other.rbp", "x"));
    EXPECT_FALSE(tree->CanOpen(file));
    // Returns a fixed text when nothing is thrown, so that the comparison fails with a readable
    // result. Exceptions that are not a KeltoException pass straight through.
    const auto messageOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const KeltoException& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(messageOf([&] { tree->Open(file); }), "Open() not supported here (in class: KeltoItemsTree)");
    EXPECT_EQ(messageOf([&] { tree->CloneForExternalsParsing(file); }),
              "unexpected call (in class: KeltoItemsTree.CloneForExternalsParsing) (file: Other.rbp)");
    EXPECT_EQ(messageOf([&] {
                  std::shared_ptr<FolderItem> found;
                  tree->LocateExternalItem("a", "b", {}, found);
              }),
              "unexpected call (in class: KeltoItemsTree.LocateExternalItem)");

    const auto processor = std::make_shared<RecordingProcessor>();
    EXPECT_EQ(messageOf([&] { tree->Parse(processor, nullptr, KeltoParsing::IncludeExternals, nullptr, nullptr); }),
              "'IncludeExternals' is unsupported (in class: KeltoItemsTree.Parse)");
    // The mode is refused before the header goes out, so the processor has seen nothing.
    EXPECT_THAT(processor->Lines(), IsEmpty());
    EXPECT_THROW(tree->Parse(nullptr, nullptr, 1, nullptr, nullptr), NilObjectException);

    // A value with visible children is a broken tree; the events before it stay sent.
    AddInt(sample.constantFlag, RBTag::Code("oops"), 1);
    const auto broken = std::make_shared<RecordingProcessor>();
    // Passing no results object is accepted, as the error reaches the caller as an exception.
    EXPECT_EQ(messageOf([&] { tree->Parse(broken, nullptr, 1, nullptr, nullptr); }),
              "internal error: non-container has children (in class: KeltoItemsTree)");
    // Six events go out before the broken value: the header, the BlockEnter, 'Name', the
    // GroupEnter of 'Cnst', 'name' and 'defn'. The check comes before 'flag' itself is sent.
    EXPECT_EQ(broken->Lines().size(), 6u);
}

// --- editor state ---

// A window with editor state of both kinds, a 'pUIs' block, and a second window.
std::shared_ptr<KeltoItemsTree> treeWithEditorState() {
    const auto tree = NewTree();
    const auto window = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    // The three 'lstH' items hold 5, 6 and 7, so a line in the stream shows which block it came
    // from.
    AddInt(window, RBTag::Code("lstH"), 5);
    AddInt(AddGroup(window, RBTag::Code("rEdt"), 2), RBTag::Code("eSpt"), 1);
    // Not editor state: this item has to survive under all the options.
    AddInt(window, RBTag::Code("size"), 3);
    // The same tag inside a 'pUIs' block is handled apart from the ones in windows.
    AddInt(AddBlock(tree->RootItem(), RBTag::Code("pUIs"), 3), RBTag::Code("lstH"), 6);
    AddInt(AddBlock(tree->RootItem(), RBTag::Code("pObj"), 4), RBTag::Code("lstH"), 7);
    return tree;
}

// Spells out the stream expected for treeWithEditorState(). The ids and values are repeated here,
// so change both functions together.
Lines editorStateStream(bool windowsKeepEditorState, bool keepsUIStateBlock) {
    Lines lines = {"ProcessHeader format=1 file=nil", "BlockEnter 'pObj' id=1 encrypted=0 payload=nil"};
    if (windowsKeepEditorState) {
        // When editor state is dropped, the 'rEdt' group disappears along with its Enter and Leave
        // events, not just its contents.
        lines.insert(lines.end(), {"ProcessItem 'Int ' 'lstH' 5", "GroupEnter 'rEdt' id=2", "ProcessItem 'Int ' 'eSpt' 1",
                                   "GroupLeave 'rEdt' id=2"});
    }
    lines.insert(lines.end(), {"ProcessItem 'Int ' 'size' 3", "BlockLeave 'pObj' id=1 name=\"\" file=nil"});
    // The 'pUIs' block is either replayed complete or missing as a whole, never left behind empty.
    if (keepsUIStateBlock) {
        lines.insert(lines.end(), {"BlockEnter 'pUIs' id=3 encrypted=0 payload=nil", "ProcessItem 'Int ' 'lstH' 6",
                                   "BlockLeave 'pUIs' id=3 name=\"\" file=nil"});
    }
    lines.push_back("BlockEnter 'pObj' id=4 encrypted=0 payload=nil");
    if (windowsKeepEditorState) {
        lines.push_back("ProcessItem 'Int ' 'lstH' 7");
    }
    lines.insert(lines.end(), {"BlockLeave 'pObj' id=4 name=\"\" file=nil", "ProcessFinished"});
    return lines;
}

TEST(TreeReplayTest, EditingInfoOptions) {
    struct Case {
        const char* label;
        OptionsSetter set;
        bool windowsKeepEditorState;
        bool keepsUIStateBlock;
    };
    // Removing old infos clears the windows but keeps the 'pUIs' block; removing all of them drops
    // that too. With both flags set, the wider one decides.
    const Case cases[] = {
        {"none", [](auto&) {}, true, true},
        {"options nobody reads", [](auto& o) { o.removeDefaultViewBehaviors = o.removeDuplicateNames = true; }, true, true},
        {"old editing infos", [](auto& o) { o.removeOldEditingInfos = true; }, false, true},
        {"all editing infos", [](auto& o) { o.removeAllEditingInfos = true; }, false, false},
        {"both", [](auto& o) { o.removeOldEditingInfos = o.removeAllEditingInfos = true; }, false, false},
        {"preset 2", [](auto& o) { o = KeltoItemsTreeParseOptions(2); }, false, false},
    };
    // Shared by all rows, which run from keeping everything to dropping the most. No row expects
    // an item that an earlier row has left out.
    const auto tree = treeWithEditorState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THAT(replay(tree, optionsWith(c.set)).lines(),
                    ElementsAreArray(editorStateStream(c.windowsKeepEditorState, c.keepsUIStateBlock)));
    }
}

// --- path reduction ---

// A project file two folders below "top" and external items in "top/Shared".
class PathReductionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The relative paths are counted from this file's folder, top/x/proj.
        mainFile = FolderItem::FromPath(temp.Write("top/x/proj/Main.rbp", "p"));
        module = FolderItem::FromPath(temp.Write("top/Shared/Module1.rbo", "m"));
        // The tree has to know its project file, since a replay without one has no folder to start
        // a relative path from.
        tree = NewTree(TextEncoding::UTF8(), mainFile);
        // Fills alis, path and ppth, the stored forms of the module's location, so the tests don't
        // hard-code paths of the temporary folder.
        KeltoHelper::ComputePaths(module, mainFile->Parent(), true, alis, path, ppth);
    }

    // The name goes in first and so leads the block's items in the stream. The blocks all get id
    // 1, which is why the expected lines repeat it.
    std::shared_ptr<KeltoItem> addBlock(uint32_t tag, const std::string& name) {
        const auto block = AddBlock(tree->RootItem(), tag, 1);
        AddString(block, RBTag::Code("Name"), name);
        return block;
    }

    Recording replayReduced() { return replay(tree, optionsWith([](auto& o) { o.reduceExternalPaths = true; })); }

    AssertionPromptScope asserts;
    // Declared before the file items and the tree, so it is destroyed after them.
    TemporaryFolder temp;
    std::shared_ptr<FolderItem> mainFile;
    std::shared_ptr<FolderItem> module;
    std::shared_ptr<KeltoItemsTree> tree;
    std::string alis, path, ppth;
};

TEST_F(PathReductionTest, StoredPathsOfAReferenceBecomeOneRelativePath) {
    // Guards the literal used in the expected lines. From top/x/proj it takes two steps up to
    // reach top, then one down into Shared.
    ASSERT_EQ(ppth, "..\\..\\Shared\\Module1.rbo");
    const auto block = addBlock(RBTag::Code("pExt"), "Module1");
    AddString(block, RBTag::Code("path"), path);
    AddString(block, RBTag::Code("alis"), alis);
    // Is not one of the path items and has to stay in the stream.
    AddString(block, RBTag::Code("svin"), "kept");
    // A 'path' deeper in the block is dropped as well, which leaves the 'xtra' group with only its
    // Enter and Leave events.
    AddString(AddGroup(block, RBTag::Code("xtra"), 2), RBTag::Code("path"), path);
    // Stored last to show that the new 'ppth' is sent after the block's own children and not in
    // place of the old path.
    AddInt(block, RBTag::Code("flag"), 0);

    const auto reduced = replayReduced();
    EXPECT_THAT(reduced.lines(),
                ElementsAre("ProcessHeader format=1 file=\"Main.rbp\"", "BlockEnter 'pExt' id=1 encrypted=0 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"Module1\"", "ProcessItem 'Strn' 'svin' \"kept\"",
                            "GroupEnter 'xtra' id=2", "GroupLeave 'xtra' id=2", "ProcessItem 'Int ' 'flag' 0",
                            "ProcessItem 'Strn' 'ppth' \"..\\..\\Shared\\Module1.rbo\"",
                            "BlockLeave 'pExt' id=1 name=\"Module1\" file=\"Module1.rbo\"", "ProcessFinished"));
    EXPECT_THAT(reduced.results->errMsgs, IsEmpty());
    // Without the option every stored path is replayed.
    EXPECT_EQ(replay(tree).lines().size(), 12u);
}

TEST_F(PathReductionTest, AStoredRelativePathIsKeptAsItIs) {
    const auto block = addBlock(RBTag::Code("pExt"), "Module1");
    // Leads to no file, so the "Module1.rbo" in the Leave event can only come from the stored
    // 'ppth'.
    AddString(block, RBTag::Code("path"), "Nowhere:at:all");
    AddString(block, RBTag::Code("ppth"), ppth);
    EXPECT_THAT(replayReduced().lines(),
                ElementsAre("ProcessHeader format=1 file=\"Main.rbp\"", "BlockEnter 'pExt' id=1 encrypted=0 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"Module1\"",
                            "ProcessItem 'Strn' 'ppth' \"..\\..\\Shared\\Module1.rbo\"",
                            "BlockLeave 'pExt' id=1 name=\"Module1\" file=\"Module1.rbo\"", "ProcessFinished"));
}

TEST_F(PathReductionTest, AMissingFileStillGivesItsRelativePath) {
    // Cuts the file name off the stored path and puts another one there. The folder exists but the
    // file does not.
    const std::string missing = path.substr(0, path.size() - std::string("Module1.rbo").size()) + "Gone.rbo";
    AddString(addBlock(RBTag::Code("pExt"), "Gone"), RBTag::Code("path"), missing);
    const auto lines = replayReduced().lines();
    EXPECT_EQ(lines.at(3), "ProcessItem 'Strn' 'ppth' \"..\\..\\Shared\\Gone.rbo\"");
    EXPECT_EQ(lines.at(4), "BlockLeave 'pExt' id=1 name=\"Gone\" file=\"Gone.rbo\"");
}

TEST_F(PathReductionTest, OnlyAReferenceWithoutPathsIsAnError) {
    addBlock(RBTag::Code("pExt"), "Lost");
    // Has no path either, but a 'pRes' block is passed on without an error message.
    addBlock(RBTag::Code("pRes"), "Picture");
    // Not an external reference, so its 'path' is replayed unchanged even with the option on.
    AddString(addBlock(RBTag::Code("pObj"), "Window1"), RBTag::Code("path"), path);
    const auto reduced = replayReduced();
    // The error is collected in the results and does not stop the replay, which runs on to
    // ProcessFinished.
    EXPECT_THAT(reduced.results->errMsgs, ElementsAre("External item \"Lost\" entry has no valid path"));
    EXPECT_THAT(reduced.lines(),
                ElementsAre("ProcessHeader format=1 file=\"Main.rbp\"", "BlockEnter 'pExt' id=1 encrypted=0 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"Lost\"", "BlockLeave 'pExt' id=1 name=\"Lost\" file=nil",
                            "BlockEnter 'pRes' id=1 encrypted=0 payload=nil", "ProcessItem 'Strn' 'Name' \"Picture\"",
                            "BlockLeave 'pRes' id=1 name=\"Picture\" file=nil",
                            "BlockEnter 'pObj' id=1 encrypted=0 payload=nil", "ProcessItem 'Strn' 'Name' \"Window1\"",
                            "ProcessItem 'Strn' 'path' \"" + path + "\"",
                            "BlockLeave 'pObj' id=1 name=\"Window1\" file=nil", "ProcessFinished"));
}

TEST_F(PathReductionTest, ANameWithTheDelimiterCannotBeStored) {
    // The folder name contains the backslash that separates the parts of a relative path. Written
    // out, "Odd\Name" would read as two folders, so the path is refused.
    const auto odd = FolderItem::FromPath(temp.Write("top/Odd\\Name/M.rbo", "m"));
    AddString(addBlock(RBTag::Code("pExt"), "M"), RBTag::Code("path"), odd->AbsolutePath());
    try {
        replayReduced();
        // Reached only if the replay accepts the path; without this line the test would pass
        // silently.
        FAIL() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "bad relPath format (in class: addRelPath) (file: M.rbo)");
    }
}

// --- source lines and supers ---

TEST(TreeReplayTest, TrailingBlankLinesAreLeftOutOfTheStreamOnly) {
    const auto tree = NewTree();
    const auto source = AddGroup(AddBlock(tree->RootItem(), RBTag::Code("pMod"), 1), RBTag::Code("sorc"), 2);
    // The empty line after "a" stays because "b" follows it. The last two, a blank and an empty
    // one, are trailing and go.
    for (const char* line : {"a", "", "b", " ", ""}) {
        AddString(source, RBTag::Code("srcl"), line);
    }
    // Each tag is trimmed on its own. This note comes after the blank 'srcl' lines but doesn't
    // protect them, and the tab after it goes as a trailing 'ntln'.
    AddString(source, RBTag::Code("ntln"), "note");
    AddString(source, RBTag::Code("ntln"), "\t");
    AddString(source, RBTag::Code("srcl"), "");
    const auto trimmed = replay(tree, optionsWith([](auto& o) { o.removeTrailingEmptyLines = true; }));
    // Skips the header and BlockEnter in front, and the GroupLeave, BlockLeave and ProcessFinished
    // at the end.
    EXPECT_THAT(Lines(trimmed.lines().begin() + 2, trimmed.lines().end() - 3),
                ElementsAre("GroupEnter 'sorc' id=2", "ProcessItem 'Strn' 'srcl' \"a\"", "ProcessItem 'Strn' 'srcl' \"\"",
                            "ProcessItem 'Strn' 'srcl' \"b\"", "ProcessItem 'Strn' 'ntln' \"note\""));
    // Five lines, two notes and one more line: the option filters the stream and leaves all eight
    // items in the tree.
    EXPECT_EQ(source->Children(false).size(), 8u);
}

TEST(TreeReplayTest, OnlyTheLastOfEqualSuperGroupsIsReplayed) {
    const auto tree = NewTree();
    const auto control = AddGroup(AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1), RBTag::Code("Ctrl"), 2);
    // These get the ids 10 to 14. Groups 10 and 13 go because 14 repeats them, even with others in
    // between. Group 11 stays for its different spelling of the name, and 12 for its value.
    const std::pair<const char*, const char*> properties[] = {
        {"Super", "A"}, {"super", "A"}, {"Super", "B"}, {"Super", "A"}, {"Super", "A"}};
    int32_t id = 10;
    for (const auto& [name, value] : properties) {
        const auto group = AddGroup(control, RBTag::Code("PDef"), id++);
        AddString(group, RBTag::Code("name"), name);
        AddString(group, RBTag::Code("PVal"), value);
    }
    Lines entered;
    const auto replayed = replay(tree, optionsWith([](auto& o) { o.removeDuplicateSupers = true; }));
    // Only the group starts matter, since their ids tell which of the equal groups was kept.
    for (const auto& line : replayed.lines()) {
        if (line.starts_with("GroupEnter 'PDef'")) {
            entered.push_back(line);
        }
    }
    EXPECT_THAT(entered, ElementsAre("GroupEnter 'PDef' id=11", "GroupEnter 'PDef' id=12", "GroupEnter 'PDef' id=14"));
    // All five groups are still in the tree, so the duplicates were left out of the stream only.
    EXPECT_EQ(control->Children(false).size(), 5u);
}

// --- modernizing old-style constructors ---

struct ModernizeCase {
    const char* className;
    int32_t classFlag;  // -1: no 'bCls' item
    const char* methodName;
    int32_t sharedFlag;  // -1: no 'shrd' item
    // Stored twice, as the first and the last source line of the method.
    const char* firstLine;
    // Equal to methodName where no renaming is expected; expectedLine relates to firstLine in the
    // same way.
    const char* expectedName;
    const char* expectedLine;
};

class ModernizeTest : public ::testing::TestWithParam<ModernizeCase> {};

// A method is renamed if its name equals the class name, with or without a leading "~" and
// ignoring case, and it is not shared. The class flag has to be set as well.
TEST_P(ModernizeTest, RenamesOnlyClassNamedMethodsAndTheirDeclaration) {
    const auto& c = GetParam();
    const auto tree = NewTree();
    const auto block = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    AddString(block, RBTag::Code("Name"), c.className);
    // The two flags have opposite meanings when absent: without 'bCls' the block does not count as
    // a class, while without 'shrd' the method counts as not shared.
    if (c.classFlag >= 0) {
        AddInt(block, RBTag::Code("bCls"), c.classFlag);
    }
    const auto method = AddGroup(block, RBTag::Code("Meth"), 2);
    const auto name = AddString(method, RBTag::Code("name"), c.methodName);
    if (c.sharedFlag >= 0) {
        AddInt(method, RBTag::Code("shrd"), c.sharedFlag);
    }
    const auto source = AddGroup(method, RBTag::Code("sorc"), 3);
    const auto line = AddString(source, RBTag::Code("srcl"), c.firstLine);
    // The same text again, to prove that only the first source line is rewritten.
    const auto last = AddString(source, RBTag::Code("srcl"), c.firstLine);
    // Building the tree has marked it as changed, which would hide whether the replay did so.
    tree->ClearDirtyState();
    int changes = 0;
    tree->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
        [&changes](const std::shared_ptr<KeltoItemChanger>&) { ++changes; }));

    // The lines are copied here, since the Recording they belong to ends with this statement.
    const auto lines = replay(tree, optionsWith([](auto& o) { o.modernizeConstructorNames = true; })).lines();
    EXPECT_EQ(name->PrintableValue(nullptr, false), c.expectedName);
    EXPECT_EQ(line->PrintableValue(nullptr, false), c.expectedLine);
    EXPECT_EQ(last->PrintableValue(nullptr, false), c.firstLine);
    // The processor receives the new texts.
    EXPECT_THAT(lines, ::testing::Contains(std::string("ProcessItem 'Strn' 'name' \"") + c.expectedName + "\""));
    EXPECT_THAT(lines, ::testing::Contains(std::string("ProcessItem 'Strn' 'srcl' \"") + c.expectedLine + "\""));
    // Each true comparison adds one. "Foo" with "Sub Foo()" gives 2, "Foo" with "Sub Foobar()"
    // gives 1 for the name alone, and a shared method gives 0.
    const int expectedChanges = (std::string(c.expectedName) != c.methodName) + (std::string(c.expectedLine) != c.firstLine);
    EXPECT_EQ(changes, expectedChanges);
    // These are real edits: they are reported to the listener and mark the tree as changed, unlike
    // the tag update of a reference block.
    EXPECT_EQ(tree->IsDirty(), expectedChanges > 0);
}

// The first line is rewritten when an optional Private or Protected and then Sub or Function lead
// up to the method's name as a whole word. Case and spacing of the rest are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ModernizeTest,
    ::testing::Values(
        ModernizeCase{"Foo", 1, "foo", 0, "Sub foo()", "Constructor", "Sub Constructor()"},
        ModernizeCase{"Foo", 1, "Foo", -1, "Sub Foo(x As Integer)", "Constructor", "Sub Constructor(x As Integer)"},
        ModernizeCase{"Foo", 1, "~Foo", 0, "Sub ~Foo()", "Destructor", "Sub Destructor()"},
        ModernizeCase{"Foo", 1, "Foo", 0, "  Private  Sub Foo()", "Constructor", "  Private  Sub Constructor()"},
        ModernizeCase{"Foo", 1, "Foo", 0, "protected function FOO() As Integer", "Constructor",
                      "protected function Constructor() As Integer"},
        // A class named like the start of the keyword.
        ModernizeCase{"Su", 1, "Su", 0, "Sub Su()", "Constructor", "Sub Constructor()"},
        // Lines of another form keep their text; the name changes all the same.
        ModernizeCase{"Foo", 1, "Foo", 0, "// Foo was here", "Constructor", "// Foo was here"},
        ModernizeCase{"Foo", 1, "Foo", 0, "Sub Foobar()", "Constructor", "Sub Foobar()"},
        ModernizeCase{"Foo", 1, "~Foo", 0, "Sub Foo()", "Destructor", "Sub Foo()"},
        ModernizeCase{"Foo", 1, "Foo", 0, "Shared Sub Foo()", "Constructor", "Shared Sub Foo()"},
        // Not an old-style constructor.
        ModernizeCase{"Foo", 1, "foo", 1, "Sub foo()", "foo", "Sub foo()"},
        ModernizeCase{"Foo", 0, "foo", 0, "Sub foo()", "foo", "Sub foo()"},
        ModernizeCase{"Foo", -1, "foo", 0, "Sub foo()", "foo", "Sub foo()"},
        ModernizeCase{"Foo", 1, "Foobar", 0, "Sub Foobar()", "Foobar", "Sub Foobar()"}));

TEST(TreeReplayTest, AConstructorWithoutSourceIsRefusedBeforeAnythingChanges) {
    const auto tree = NewTree();
    const auto block = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    AddString(block, RBTag::Code("Name"), "Foo");
    AddInt(block, RBTag::Code("bCls"), 1);
    // The method matches its class name but has no 'sorc' group, so there is no first line to
    // rewrite.
    const auto name = AddString(AddGroup(block, RBTag::Code("Meth"), 2), RBTag::Code("name"), "Foo");
    tree->ClearDirtyState();
    const auto options = optionsWith([](auto& o) { o.modernizeConstructorNames = true; });
    EXPECT_THROW(tree->Parse(std::make_shared<RecordingProcessor>(), nullptr, 1, options, nullptr), NilObjectException);
    // The missing source is noticed before the new name is written, so the failure leaves no
    // method renamed with its declaration still in the old form.
    EXPECT_EQ(name->PrintableValue(nullptr, false), "Foo");
    EXPECT_FALSE(tree->IsDirty());
}

}  // namespace
