/*
 * Checks loading a project file into a tree, deciding its default text encoding, and choosing
 * parsers, writers and output formats. The load tests run against an installed scripted user
 * interface, whose log shows the order of progress window, dialog and message; a failed load must
 * leave the caller's tree variable alone. The encoding tests compare a separate probe with what a
 * full load decides and check that text read before the decision is settled afterwards. Most input
 * is assembled in memory by a block writer and then written to a temporary folder.
 */
#include "readers/KeltoSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/VarContainer.h"
#include "events/KeltoParsing.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoFileReader.h"
#include "readers/OutputFormat.h"
#include "support/BinaryProjectWriter.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr uint32_t Ppth = RBTag::Code("ppth");

// The smallest main project used here. It carries none of the encoding marks, so its default
// encoding is MacRoman.
std::string mainProject() {
    return BinaryProjectWriter().BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock().Bytes();
}

// The external item is referred to but not created; each test decides whether a file exists at the
// stored path. That path is written with backslashes, and loading has to translate it to the
// platform's own form.
std::string projectReferring(const std::string& itemName, const std::string& relativePath) {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    writer.ExternalReference("pExt", 2, itemName, 1, {{Ppth, relativePath}});
    return writer.Bytes();
}

std::string itemFile(const std::string& name) {
    return BinaryProjectWriter().BeginBlock("pObj", 5).Strn("Name", name).EndBlock().Bytes();
}

class LoadTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> write(const std::filesystem::path& name, const std::string& bytes) {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }
    // The argument order differs from LoadPrjItemsTree: showUI comes second here because it is
    // varied most, and it is passed on last. The result goes into the fixture's tree.
    bool load(const std::shared_ptr<FolderItem>& file, bool showUI = true, bool includeExternals = true,
              bool reduce = false) {
        return KeltoSupport::LoadPrjItemsTree(file, tree, includeExternals, reduce, showUI);
    }
    // A tree that a failed load must leave in the caller's variable.
    void startWithSentinelTree() {
        // Loading without user interface keeps the log down to "create". A failing ASSERT in this
        // helper ends the helper, not the test that called it.
        ASSERT_TRUE(load(write("Sentinel.rbp", mainProject()), false));
        sentinel = tree;
        ASSERT_NE(sentinel, nullptr);
    }
    // The newline goes in front of a part once there is text, so {"a", "", "b"} gives "a", an
    // empty line, then "b".
    static std::string lines(std::initializer_list<std::string> parts) {
        std::string text;
        for (const auto& part : parts) {
            text += (text.empty() ? "" : "\n") + part;
        }
        return text;
    }

    TemporaryFolder folder;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    // Must stay below ui: members are initialised in declaration order, and the scope is built
    // from that pointer.
    UserInterfaceScope scope{ui};
    std::shared_ptr<KeltoItemsTree> tree;
    std::shared_ptr<KeltoItemsTree> sentinel;
};

TEST_F(LoadTest, ProjectBecomesATreeWithoutAWord) {
    ASSERT_TRUE(load(write("Main.rbp", mainProject())));
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(tree->RootItem()->ChildByTag(RBTag::Code("Proj"), false), nullptr);
    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::MacRoman());
    // A clean load shows and closes the progress window and ends without a message.
    EXPECT_THAT(ui->Log(), ElementsAre("create", "show", "close"));
}

TEST_F(LoadTest, OutcomesReachTheUserAsTheirMessages) {
    struct Case {
        const char* what;
        std::string bytes;
        bool loaded;
        std::vector<std::string> log;
        std::string message;
    };
    const std::string encrypted =
        BinaryProjectWriter().BeginBlock("Proj", 1).EndBlock().EncryptedBlock("pObj", 2, "payload").Bytes();
    std::string truncated = mainProject();
    // Overwrites the first block's length with 1u << 20, which is 1048576 bytes and far more than
    // the file holds, so the reader runs into the end of the file.
    BinaryProjectFormat::SetWord(truncated, 20 + BinaryProjectFormat::BlockLengthOffset, 1u << 20);
    const Case cases[] = {
        {"encrypted block", encrypted, true, {"create", "show", "close", "message"},
         lines({"There were warnings:", "", "Warning: Prj file contains encrypted items that were not handled"})},
        {"external picked but gone", projectReferring("Gone", "Items\\Gone.rbo"), false,
         {"create", "show", "hide", "dialog", "show", "close", "message"},
         lines({"There were errors:", "", "External item 'Gone' can not be located"})},
        {"a block longer than the file", truncated, false, {"create", "show", "close", "message"}, "The process failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new interface per row starts with an empty log and no messages. It has to be installed
        // as well, since the load reaches the installed one and not this member.
        ui = std::make_shared<ScriptedUserInterface>();
        UserInterface::Install(ui);
        // The pick names a file that was never written. The dialog is thus answered without an
        // abort, and the item still cannot be located, which ends in the error list and not in
        // "Cancelled".
        ui->AnswerDialog(FolderItem::FromPath(folder.Path() / "Elsewhere" / "Gone.rbo"));
        // Cleared so that a tree from the previous row cannot pass for the result of this one.
        tree = nullptr;
        EXPECT_EQ(load(write("Main.rbp", c.bytes)), c.loaded);
        EXPECT_EQ(tree != nullptr, c.loaded);
        EXPECT_EQ(ui->Log(), c.log);
        ASSERT_EQ(ui->Messages().size(), 1u);
        // Just the beginning is compared, because the row with the overlong block leaves the
        // reader's own wording after "The process failed: " open.
        EXPECT_EQ(ui->Messages()[0].substr(0, c.message.size()), c.message);
    }
}

TEST_F(LoadTest, UnrecognisedFileFailsSilently) {
    startWithSentinelTree();
    // Neither file finds a reader, so the load returns before the progress window is shown and has
    // nothing to tell the user.
    EXPECT_FALSE(load(write("notes.txt", "not a project")));
    EXPECT_FALSE(load(FolderItem::FromPath(folder.Path() / "missing.rbp")));
    EXPECT_EQ(tree, sentinel);
    EXPECT_THAT(ui->Log(), ElementsAre("create"));  // the sentinel's load, without user interface
}

TEST_F(LoadTest, AbortInTheLocateDialogIsCancelled) {
    startWithSentinelTree();
    // The null answer is an abort. It travels as an exception through the load, which closes the
    // window before it shows the message.
    ui->AnswerDialog(nullptr);
    EXPECT_FALSE(load(write("Main.rbp", projectReferring("Gone", "Items\\Gone.rbo"))));
    EXPECT_EQ(tree, sentinel);
    EXPECT_THAT(ui->Messages(), ElementsAre("The process failed: Cancelled"));
    EXPECT_EQ(ui->Dialogs().at(0).title, "Locate 'Gone'");
    EXPECT_THAT(ui->Log(), ElementsAre("create", "show", "hide", "dialog", "show", "close", "message"));
}

TEST_F(LoadTest, StopEndsTheLoadWithTheReadersMessage) {
    startWithSentinelTree();
    // Stop is noticed by the reader while it reports progress, so the message carries the reader's
    // class and the file name, which the plain "Cancelled" does not.
    ui->PressStopAtReport(1);
    EXPECT_FALSE(load(write("Main.rbp", mainProject())));
    EXPECT_EQ(tree, sentinel);
    EXPECT_THAT(ui->Messages(), ElementsAre("The process failed: Process stopped by user "
                                            "(in class: KeltoBinaryFileReader) (file: Main.rbp)"));
    EXPECT_THAT(ui->Log(), ElementsAre("create", "show", "close", "message"));

    // The next load has a fresh window whose Stop state is cleared.
    EXPECT_TRUE(load(write("Main.rbp", mainProject())));
}

TEST_F(LoadTest, OnlyRuntimeExceptionsBecomeUnexpected) {
    const auto file = write("Main.rbp", mainProject());
    // The progress callback runs in the middle of a load, which makes it a handy place to throw
    // from. An IOException gets a fixed text, and its own "disk gone" is not shown.
    ui->onProgress = [] { throw IOException("disk gone"); };
    EXPECT_FALSE(load(file));
    EXPECT_THAT(ui->Messages(), ElementsAre("The process failed because of an unexpected exception"));

    // An allocation that fails while a reader reads is that reader's failure.
    ui->onProgress = [] { throw std::bad_alloc(); };
    EXPECT_FALSE(load(file));
    EXPECT_EQ(ui->Messages().back(),
              "The process failed: out of memory (in class: KeltoBinaryFileReader) (file: Main.rbp)");
    // EndException is the one that must not be swallowed: it leaves the load, yet the progress
    // window is closed on the way out and no third message appears.
    ui->onProgress = [] { throw EndException("quit"); };
    EXPECT_THROW(load(file), EndException);
    EXPECT_FALSE(ui->ProgressVisible());
    EXPECT_EQ(ui->Messages().size(), 2u);
}

TEST_F(LoadTest, WithoutUserInterfaceNothingIsShown) {
    // Turning the user interface off silences progress and messages but not the search for
    // externals: the dialog still comes, as the log shows.
    ui->AnswerDialog(nullptr);
    EXPECT_FALSE(load(write("Main.rbp", projectReferring("Gone", "Items\\Gone.rbo")), false));
    // The second load creates no further window, so "create" stands once in the log for both.
    EXPECT_TRUE(load(write("Main.rbp", mainProject()), false));
    EXPECT_THAT(ui->Messages(), IsEmpty());
    EXPECT_THAT(ui->Log(), ElementsAre("create", "dialog"));  // the window made once, never shown
}

TEST_F(LoadTest, SecondLoadFromInsideTheProgressSinkIsRefused) {
    const auto file = write("Main.rbp", mainProject());
    std::vector<bool> innerResults;
    // Starts another load while the outer one is still running. It asks for a user interface, yet
    // must return false without adding to the log or disturbing the outer load.
    ui->onProgress = [&] {
        std::shared_ptr<KeltoItemsTree> innerTree;
        innerResults.push_back(KeltoSupport::LoadPrjItemsTree(file, innerTree, true, false, true));
    };
    EXPECT_TRUE(load(file));
    // Each() also matches an empty list, so this makes sure the callback ran at all.
    ASSERT_FALSE(innerResults.empty());
    EXPECT_THAT(innerResults, ::testing::Each(false));
    EXPECT_THAT(ui->Log(), ElementsAre("create", "show", "close"));
}

TEST_F(LoadTest, ExternalItemsAreFoundAndKeptAsTreesOfTheirOwn) {
    struct Case {
        const char* what;
        std::string storedPath;
        std::filesystem::path location;
        bool dialog;
    };
    // The rows go from the cheapest way of finding the file to the last resort. Sub/Deeper is two
    // levels below the project's folder and within reach of the search; Elsewhere lies beside that
    // folder, so the user has to point to it.
    const Case cases[] = {
        {"by the stored relative path", "Items\\Window1.rbo", "Project/Items/Window1.rbo", false},
        {"by searching the subfolders", "Old\\Window1.rbo", "Project/Sub/Deeper/Window1.rbo", false},
        {"by the user's pick", "Old\\Window1.rbo", "Elsewhere/Window1.rbo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both places are emptied because a leftover would change the next row: Items/Window1.rbo
        // from the first would be a second candidate for the subfolder search of the second.
        std::filesystem::remove_all(folder.Path() / "Project");
        std::filesystem::remove_all(folder.Path() / "Elsewhere");
        const auto external = write(c.location, itemFile("Window1"));
        if (c.dialog) {
            ui->AnswerDialog(external);
        }
        const size_t dialogsBefore = ui->Dialogs().size();
        ASSERT_TRUE(load(write("Project/Main.rbp", projectReferring("Window1", c.storedPath)), false));
        // Showing no user interface does not change the count, since the locate dialog appears
        // either way.
        EXPECT_EQ(ui->Dialogs().size(), dialogsBefore + (c.dialog ? 1 : 0));
        const auto externalTree = tree->ExternalByName("Window1");
        ASSERT_NE(externalTree, nullptr);
        // The item's pObj block lives in the external tree, while the main tree keeps the pExt
        // block that refers to it.
        EXPECT_NE(externalTree->RootItem()->ChildByTag(RBTag::Code("pObj"), false), nullptr);
        EXPECT_NE(tree->RootItem()->ChildByTag(RBTag::Code("pExt"), false), nullptr);
    }
}

TEST_F(LoadTest, ReducedLoadIncludesNoExternals) {
    // Externals are requested, but the reduced load overrides that. The referenced file is
    // missing, so any attempt to load it would have brought up a dialog.
    ASSERT_TRUE(load(write("Main.rbp", projectReferring("Gone", "Items\\Gone.rbo")), true, true, true));
    EXPECT_TRUE(tree->IsIncomplete());
    EXPECT_THAT(tree->Externals(), IsEmpty());
    EXPECT_THAT(ui->Dialogs(), IsEmpty());
}

TEST_F(LoadTest, CorpusProjectLoadsItsBlocksWithoutAWord) {
    const std::filesystem::path corpusFile = std::filesystem::path(KELTO_CORPUS_DIR) / "chat-server.rb";
    // The corpus is looked up under a directory set at build time; where it is absent the test is
    // skipped and does not fail.
    if (!std::filesystem::exists(corpusFile)) {
        GTEST_SKIP() << "no corpus at " << corpusFile;
    }
    // The application's road: externals included, user interface shown; nothing to report.
    ASSERT_TRUE(load(FolderItem::FromPath(corpusFile)));
    EXPECT_THAT(ui->Messages(), IsEmpty());
    EXPECT_THAT(ui->Dialogs(), IsEmpty());
    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::MacRoman());  // 'Targ' and no 'PSIV'
    std::vector<std::string> blocks;
    for (const auto& block : tree->RootItem()->Children(false)) {
        // Gives lines such as "pVew Window1". A block without a name text leaves the space at the
        // end, as in "Proj ".
        blocks.push_back(RBTag::ToStr(block->Tag()) + " " + block->ChildAsText(RBTag::Code("Name"), false));
    }
    EXPECT_THAT(blocks, ElementsAre("Proj ", "pVew Window1", "pMnu Menu", "pObj commandsocket", "pObj app",
                                    "pObj Module", "pDBs chatserverdb"));
}

class DefaultEncodingTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> write(const std::string& name, const std::string& bytes) {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }
    // Asks an opened reader directly, without building a tree. The result is null when the probe
    // fails.
    const TextEncoding* probe(const std::string& bytes) {
        KeltoFileReader reader;
        EXPECT_TRUE(reader.Open(write("Probe.rbp", bytes)));
        return KeltoSupport::DetermineDefaultEncoding(reader);
    }
    // The default encoding that a load's one parse decides.
    const TextEncoding* loaded(const std::string& bytes) {
        // Starts from an empty tree on every call, so a failed load yields null and not the
        // encoding of an earlier row.
        std::shared_ptr<KeltoItemsTree> tree;
        EXPECT_TRUE(KeltoSupport::LoadPrjItemsTree(write("Loaded.rbp", bytes), tree, true, false, false));
        return tree ? tree->DefaultProjectEncoding() : nullptr;
    }
    TemporaryFolder folder;
};

// The probe's rules and the load's one parse agree, wherever in the file the marks stand.
TEST_F(DefaultEncodingTest, ProbesAndTheLoadFollowTheSameOrder) {
    struct Case {
        const char* what;
        std::string bytes;
        const TextEncoding* expected;
    };
    // PSIV gives UTF-8 before anything else, then Targ gives MacRoman, then a Comp directly in a
    // module gives UTF-8, and without marks it is MacRoman. File order does not count: Targ, then
    // Comp, then PSIV in a later project block ends as UTF-8. Since Targ and no mark give the same
    // encoding, the row where Targ overrides an earlier Comp is the one that shows Targ has an
    // effect.
    const Case cases[] = {
        {"PSIV wins over Targ",
         BinaryProjectWriter().BeginBlock("Proj", 1).Strn("Targ", "x").Int("PSIV", 5).EndBlock().Bytes(),
         TextEncoding::UTF8()},
        {"Targ", BinaryProjectWriter().BeginBlock("Proj", 1).Strn("Targ", "x").EndBlock().Bytes(),
         TextEncoding::MacRoman()},
        {"Comp in a module", BinaryProjectWriter().BeginBlock("pObj", 1).Int("Comp", 1).EndBlock().Bytes(),
         TextEncoding::UTF8()},
        {"Comp in a group of a module is not looked at",
         BinaryProjectWriter().BeginBlock("pObj", 1).BeginGroup("Meth", 2).Int("Comp", 1).EndGroup().EndBlock().Bytes(),
         TextEncoding::MacRoman()},
        {"none of them", BinaryProjectWriter().BeginBlock("Proj", 1).Strn("Name", "x").EndBlock().Bytes(),
         TextEncoding::MacRoman()},
        {"PSIV after a group of the project block",
         BinaryProjectWriter()
             .BeginBlock("Proj", 1)
             .BeginGroup("Meth", 2)
             .Int("PSIV", 1)
             .EndGroup()
             .Strn("Name", "x")
             .Int("PSIV", 5)
             .EndBlock()
             .Bytes(),
         TextEncoding::UTF8()},
        {"PSIV in a second project block overrides the first one's Targ",
         BinaryProjectWriter()
             .BeginBlock("Proj", 1)
             .Strn("Targ", "x")
             .EndBlock()
             .BeginBlock("pObj", 2)
             .Int("Comp", 1)
             .EndBlock()
             .BeginBlock("Proj", 3)
             .Int("PSIV", 5)
             .EndBlock()
             .Bytes(),
         TextEncoding::UTF8()},
        {"Comp in the last of three modules",
         BinaryProjectWriter()
             .BeginBlock("Proj", 1)
             .Strn("Name", "x")
             .EndBlock()
             .BeginBlock("pObj", 2)
             .Strn("Name", "A")
             .EndBlock()
             .BeginBlock("pObj", 3)
             .Strn("Name", "B")
             .Int("Comp", 1)
             .EndBlock()
             .Bytes(),
         TextEncoding::UTF8()},
        {"Targ after Comp still wins",
         BinaryProjectWriter()
             .BeginBlock("pObj", 1)
             .Int("Comp", 1)
             .EndBlock()
             .BeginBlock("Proj", 2)
             .Strn("Targ", "x")
             .EndBlock()
             .Bytes(),
         TextEncoding::MacRoman()},
        {"marks of an encrypted project block are not read",
         BinaryProjectWriter().EncryptedBlock("Proj", 1, "PSIV").BeginBlock("pObj", 2).Int("Cont", 0).EndBlock().Bytes(),
         TextEncoding::MacRoman()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Encodings are compared as pointers, so both ways must return the same shared instance.
        EXPECT_EQ(probe(c.bytes), c.expected);
        EXPECT_EQ(loaded(c.bytes), c.expected);
    }
}

// What is read before the marks have decided is read again in the decided encoding: the order
// values of names beyond ASCII, and the external trees parsed meanwhile.
TEST_F(DefaultEncodingTest, TheLoadSettlesWhatWasReadBeforeTheMarksDecided) {
    // The literal is split before the last letter because a hex escape takes in all hex digits
    // that follow, and "e" is one of them. The name is seven bytes long for five letters.
    const std::string utf8Name = "Gr\xC3\xB6\xC3\x9F" "e";  // Größe
    write("Lib.rbo", BinaryProjectWriter().BeginBlock("pObj", 5).Strn("Name", utf8Name).EndBlock().Bytes());
    BinaryProjectWriter writer;
    // The group's name and the external reference come first in the file, and the Comp that
    // decides for UTF-8 comes in the last block. Both are therefore read while the encoding is
    // still open.
    writer.BeginBlock("Proj", 1).BeginGroup("Meth", 2).Strn("name", utf8Name).EndGroup().Strn("Name", "x").EndBlock();
    writer.ExternalReference("pExt", 3, "Lib", 1, {{Ppth, "Lib.rbo"}});
    writer.BeginBlock("pObj", 4).Strn("Name", utf8Name).Int("Comp", 1).EndBlock();
    std::shared_ptr<KeltoItemsTree> tree;
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(write("Main.rbp", writer.Bytes()), tree, true, false, false));

    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::UTF8());
    const auto& root = tree->RootItem();
    // Top-level children keep the file's order: index 0 is the Proj block, 1 the reference and 2
    // the module.
    const auto method = root->ChildByIndex(0)->ChildByTag(RBTag::Code("Meth"), false);
    ASSERT_NE(method, nullptr);
    // The sort value is the tag followed by the decoded name. Decoded as MacRoman, the four bytes
    // beyond ASCII would be four characters instead of two letters, and the comparison would fail.
    EXPECT_EQ(std::get<std::string>(method->SortValue()), "Meth" + utf8Name);
    EXPECT_EQ(std::get<std::string>(root->ChildByIndex(2)->SortValue()), "pObj" + utf8Name);
    const auto external = tree->ExternalByName("Lib");
    ASSERT_NE(external, nullptr);
    // The external file has no mark of its own, so UTF-8 can come only from the project that
    // refers to it.
    EXPECT_EQ(external->DefaultProjectEncoding(), TextEncoding::UTF8());
    EXPECT_EQ(external->RootItem()->ChildByIndex(0)->ChildAsText(RBTag::Code("Name"), false), utf8Name);

    // An external XML file's texts wait for the project's decision too.
    write("Lib.xml", "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n<block type=\"Module\" ID=\"5\">\n"
                     "<ObjName>" + utf8Name + "</ObjName>\n</block>\n</RBProject>\n");
    // Same arrangement with an XML external: the reference precedes the module whose Comp decides.
    BinaryProjectWriter xmlReferrer;
    xmlReferrer.BeginBlock("Proj", 1).Strn("Name", "x").EndBlock();
    xmlReferrer.ExternalReference("pExt", 3, "Lib", 1, {{Ppth, "Lib.xml"}});
    xmlReferrer.BeginBlock("pObj", 4).Int("Comp", 1).EndBlock();
    // The tree variable is used again; a successful load replaces its content, so "Lib" below is
    // the XML item and not the binary one.
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(write("XMain.rbp", xmlReferrer.Bytes()), tree, true, false, false));
    const auto xmlExternal = tree->ExternalByName("Lib");
    ASSERT_NE(xmlExternal, nullptr);
    EXPECT_EQ(xmlExternal->DefaultProjectEncoding(), TextEncoding::UTF8());
    const auto xmlName = xmlExternal->RootItem()->ChildByIndex(0)->ChildByTag(RBTag::Code("Name"), false);
    // Compares the stored bytes themselves, which shows that the text was put back into UTF-8 and
    // not left converted by a premature guess.
    EXPECT_EQ(xmlName->DataRef()->AsBinaryString(), utf8Name);
}

TEST_F(DefaultEncodingTest, FailingProbeGivesNoEncoding) {
    std::string broken = mainProject();
    // The file still opens, since the probe helper expects that; the damaged length matters once
    // the blocks are walked. The failure comes back as null, not as an exception or as MacRoman.
    BinaryProjectFormat::SetWord(broken, 20 + BinaryProjectFormat::BlockLengthOffset, 1u << 20);
    EXPECT_EQ(probe(broken), nullptr);
}

TEST(FoundItemTest, StoresTypeAndValueInTheContainer) {
    // The container travels inside a std::any as a shared pointer, so what the callback stores is
    // visible here after the call.
    const auto container = std::make_shared<KeltoHelper::VarContainer>();
    const auto value = std::make_shared<KeltoDataRef>(int32_t{7});
    KeltoSupport::foundItem(42, 0, value.get(), nullptr, container);
    // The pointer form of any_cast gives null for a different type, so a wrong content fails the
    // assertion below and does not throw.
    const auto* stored = std::any_cast<std::pair<int32_t, std::shared_ptr<KeltoDataRef>>>(&container->v);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->first, 42);
    // A view of its own on the same bytes: the one handed over lives only for the call.
    ASSERT_NE(stored->second, nullptr);
    // Equal data pointers show that the bytes were not copied, although the KeltoDataRef object
    // around them is a new one.
    EXPECT_EQ(stored->second->ptr(), value->ptr());
    EXPECT_EQ(stored->second->AsInt(), 7);
    // The any holds an int where the callback needs the container, and that mismatch is raised,
    // not ignored.
    EXPECT_THROW(KeltoSupport::foundItem(1, 0, value.get(), nullptr, std::any(3)), TypeMismatchException);
}

class ParserAndWriterChoiceTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    KeltoExportOptions options{TextEncoding::UTF8(), false};
};

TEST_F(ParserAndWriterChoiceTest, ParserIsTheFirstReaderThatTakesTheFile) {
    // A null file is a caller's error and raises, while a file that is missing or not recognised
    // is an ordinary outcome and gives null.
    EXPECT_THROW(KeltoSupport::NewFileParser(nullptr), NilObjectException);
    EXPECT_EQ(KeltoSupport::NewFileParser(FolderItem::FromPath(folder.Path() / "missing.rbp")), nullptr);
    EXPECT_EQ(KeltoSupport::NewFileParser(FolderItem::FromPath(folder.Write("notes.txt", "text"))), nullptr);
    const auto parser = KeltoSupport::NewFileParser(FolderItem::FromPath(folder.Write("Main.rbp", mainProject())));
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->InputFormat(), KeltoExportOptions::FormatBinary);
}

TEST_F(ParserAndWriterChoiceTest, OutputFormatProbesTheInputAndHonoursAForcedFormat) {
    const auto project = FolderItem::FromPath(folder.Write("Main.rbp", mainProject()));
    const auto text = FolderItem::FromPath(folder.Write("notes.txt", "text"));
    struct Case {
        const char* what;
        std::shared_ptr<FolderItem> file;
        int32_t input;
        int32_t forced;
        int32_t expected;  // 0: raises
        bool keepsInput;
        const char* message;
    };
    // An input of 0 means the file is probed, and a forced value of 0 means no format is forced.
    // The input counts as kept when the outcome equals it: probed 1 with nothing forced keeps it,
    // probed 1 with 2 forced does not. The code 7 is passed through as given.
    const Case cases[] = {
        {"probed binary", project, 0, 0, 1, true, ""},
        {"forced like the input", project, 1, 1, 1, true, ""},
        {"forced XML", project, 0, 2, 2, false, ""},
        {"forced per-item format", project, 1, 5, 0, false,
         "Invalid output format (5) (in class: KeltoExportOptions.OutputFormat) (file: Main.rbp)"},
        {"nothing recognised", text, 0, 0, 0, true,
         "Invalid output format (0) (in class: KeltoExportOptions.OutputFormat) (file: notes.txt)"},
        {"a vault's own code passes", project, 7, 0, 7, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.forcedOutputFormat = c.forced;
        // Starts as the opposite of the expected value, so the check after the call proves that it
        // was written, also in the rows that raise.
        bool keepsInput = !c.keepsInput;
        try {
            EXPECT_EQ(OutputNaming::OutputFormat(options, c.file, c.input, keepsInput), c.expected);
            // Reached when nothing was raised. A row that expects a message fails here, and a row
            // that expects none fails in the handler if something is raised.
            EXPECT_STREQ(c.message, "");
        } catch (const KeltoException& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        EXPECT_EQ(keepsInput, c.keepsInput);
    }
}

TEST_F(ParserAndWriterChoiceTest, OutputFileRefChoosesTheFormatWhenNoneIsGiven) {
    const auto project = FolderItem::FromPath(folder.Write("App.rbp", mainProject()));
    options.forcedOutputFormat = KeltoExportOptions::FormatText;
    // Both formats are 0, so the forced text format decides and the extension becomes .rbvx.
    EXPECT_EQ(OutputNaming::OutputFileRef(options, project, 0, 0, RBTag::Code("Proj"))->Name(), "App.rbvx");
    // Formats given by the caller take precedence: the options still force text, yet the name
    // keeps .rbp.
    EXPECT_EQ(OutputNaming::OutputFileRef(options, project, 1, 1, RBTag::Code("Proj"))->Name(), "App.rbp");
}

TEST_F(ParserAndWriterChoiceTest, NoWriterWithoutRegistrationAndNoneForTheOneItemLayout) {
    const auto project = FolderItem::FromPath(folder.Write("Main.rbp", mainProject()));
    // The options are required, and their absence raises before any writer is looked for.
    EXPECT_THROW(KeltoSupport::NewFileWriter(project, 1, nullptr), NilObjectException);
    const auto shared = std::make_shared<KeltoExportOptions>(TextEncoding::UTF8(), false);
    // No writer has been registered for the binary format in this test, which gives null and no
    // exception.
    EXPECT_EQ(KeltoSupport::NewFileWriter(project, 1, shared), nullptr);
    // The options are shared, so the change is seen by the next call. The per-item format is
    // refused with an exception, where a format without a writer just gives null.
    shared->forcedOutputFormat = KeltoExportOptions::FormatPerItem;
    EXPECT_THROW(KeltoSupport::NewFileWriter(project, 1, shared), KeltoException);
}

}  // namespace
