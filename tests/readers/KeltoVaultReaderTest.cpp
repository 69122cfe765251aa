/*
 * Builds vault folders on disk, reads them with the vault reader and compares the resulting
 * events, messages and exceptions with literal expectations. A test writes a contents file through
 * vault() and item files through itemFile(), opens the folder and lets parse() feed a
 * RecordingProcessor. Open reads the contents file, while item files are searched and read during
 * the parse, so a test can change them between two parses of one reader. A missing or unlisted
 * file lands in the KeltoParseResults lists; a damaged one ends in a KeltoException, which the
 * helpers turn into strings. The last fixture loads a vault into an items tree through
 * KeltoSupport and checks the messages shown to the user.
 */
#include "readers/KeltoVaultReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/KeltoSupport.h"
#include "support/RecordingProcessor.h"
#include "support/ScriptedProgress.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;
namespace T = TextProjectLines;

namespace {

// The contents file's lines after its first line, around the item lines.
Lines contents(const Lines& items, const std::string& separatorLine = "##Project Items:") {
    // The header names MyApp.rbp and format 1, which is why tests using this helper expect
    // "format=1" in ProcessHeader. An "##External Files:" section is passed along with the items,
    // so it ends up before the end marker. Without items the result is four lines.
    Lines lines{"##OrigFileName:MyApp.rbp", "##OrigFormat:1", separatorLine};
    lines.insert(lines.end(), items.begin(), items.end());
    lines.emplace_back("##VaultHdrEnd#");
    return lines;
}

// The lines of an item file holding one block with its name.
Lines itemBlock(const std::string& tag, int32_t id, const std::string& name) {
    // The name inside the block is independent of the name in the file's own name. A test can
    // therefore give two files the same file name and still tell them apart by their events.
    return {T::BlockStart(tag, id), " Name/S: " + name, tag + "/b: "};
}

// The events of itemBlock(...), without headers and encodings.
Lines blockEvents(const std::string& tag, int32_t id, const std::string& name) {
    // One block makes three events, and the size checks in later tests count on that: a complete
    // parse of one block gives 1 + 3 + 1 = 5 lines, a parse that fails after one block gives 1 + 3
    // = 4.
    const std::string block = "'" + tag + "' id=" + std::to_string(id);
    return {"BlockEnter " + block + " encrypted=0 payload=nil", "ProcessItem 'Strn' 'Name' \"" + name + "\"",
            "BlockLeave " + block + " name=\"\" file=nil"};
}

// The temporary folder belongs to the fixture, so every test starts with an empty one. Within a
// test, calling vault() again for the same directory replaces its contents file and leaves the
// item files alone.
class VaultReaderTest : public ::testing::Test {
protected:
    // The vault folder `dir` with a contents file of these lines after its first line.
    std::shared_ptr<FolderItem> vault(const std::string& dir, const Lines& lines, std::string_view version = "2") {
        // The first line is added here and not in contents(), so a test can pass damaged lines and
        // still get a file that CanOpen accepts.
        Lines all{T::FirstLine(T::VaultItemIdentifier(), version)};
        all.insert(all.end(), lines.begin(), lines.end());
        std::string text = T::Joined(all);
        text.resize(text.size() - 2);  // no line end after the last line, so that the lines can run out
        folder.Write(std::filesystem::path(dir) / "Contents.rbvx", text);
        return FolderItem::FromPath(folder.Path() / dir);
    }
    void itemFile(const std::filesystem::path& path, const Lines& dataLines) {
        folder.Write(path, T::File(T::VaultItemIdentifier(), {"##OrigFileName:Item.rbo"}, dataLines));
    }
    // Parses the opened reader into the recorder; the exception's message, or "".
    static std::string parse(KeltoVaultReader& reader, RecordingProcessor& recorder,
                             const std::shared_ptr<KeltoParseResults>& results) {
        // The recorder is a local variable of the test, so the shared pointer gets a deleter that
        // does nothing. With the default deleter the object would be deleted although it lives on
        // the stack.
        auto processor = std::shared_ptr<RecordingProcessor>(&recorder, [](RecordingProcessor*) {});
        try {
            reader.Parse(processor, results, KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
        } catch (const KeltoException& e) {
            // Only a KeltoException becomes a string. An exception of an unrelated type leaves the
            // helper and fails the test.
            return e.Message();
        }
        return "";
    }
    // The KeltoException of Open: its text and the name of its file.
    static std::pair<std::string, std::string> openFailure(const std::shared_ptr<FolderItem>& dir) {
        KeltoVaultReader reader;
        try {
            reader.Open(dir);
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Where(), "KeltoTextFileReader");
            // The text and the file are compared separately. An exception without a file gives
            // "nil", which is what opening a null folder yields, and two empty strings mean that
            // Open raised nothing.
            return {e.Msg(), e.File() ? e.File()->Name() : "nil"};
        }
        return {"", ""};
    }

    TemporaryFolder folder;
};

TEST_F(VaultReaderTest, SendsTheItemFilesInListOrderAsOneStream) {
    // The last column is a hexadecimal ID read as a signed 32-bit number: 0000001a is 26 and
    // FFFFFFFE is -2. Tag, ID in eight digits and name together make the file name that is
    // searched for.
    const auto dir = vault("MyApp.rbvault", contents({
                                                "#MyApp\tProj\t00000000",
                                                "#Window1\tpVew\t00000005",
                                                "  #App\tpObj\t0000001a  ",  // trimmed; hex digits of either case
                                                "#Gone\tpObj\t00000007",
                                                "#My_Class\tpObj\tFFFFFFFE",
                                                "##External Files:",
                                                "#Ext\tpExt\t00000009\t/Externals/Ext.rbvx",
                                            }));
    itemFile("MyApp.rbvault/Proj_00000000_MyApp.rbvx", itemBlock("Proj", 0, "MyApp"));
    itemFile("MyApp.rbvault/Windows/pVew_00000005_Window1.rbvx", itemBlock("pVew", 5, "Window1"));
    // The file name differs in case from what the list asks for and lies two folders down. It
    // still serves the "#App" entry, because names are matched without regard to case and anywhere
    // in the vault.
    itemFile("MyApp.rbvault/Classes/Deep/PObj_0000001A_app.RBVX", itemBlock("pObj", 26, "App"));
    itemFile("MyApp.rbvault/pObj_FFFFFFFE_My_Class.rbvx", itemBlock("pObj", -2, "My_Class"));
    // This file is listed as an external, and the parse covers the main file only, so it sends no
    // events and is reported as unclaimed. So is Notes.rbvx, which no line lists. Readme.txt has a
    // foreign extension and draws no warning.
    itemFile("MyApp.rbvault/Externals/Ext.rbvx", itemBlock("pObj", 9, "Ext"));
    itemFile("MyApp.rbvault/Notes.rbvx", {});
    folder.Write("MyApp.rbvault/Readme.txt", "not a vault file");

    KeltoVaultReader reader;
    EXPECT_TRUE(reader.CanOpen(dir));
    ASSERT_TRUE(reader.Open(dir));
    EXPECT_FALSE(reader.IsMainPrjFile());
    EXPECT_EQ(reader.InputFormat(), 1);
    ASSERT_NE(reader.OrigPrjFile(), nullptr);
    EXPECT_EQ(reader.OrigPrjFile()->Name(), "MyApp.rbp");
    // The project file's place is derived as a sibling of the vault folder. It does not have to
    // exist: no MyApp.rbp is written here.
    EXPECT_EQ(reader.OrigPrjFile()->Parent()->NativePath(), folder.Path());

    Lines expected{"ProcessHeader format=1 file=\"MyApp.rbp\""};
    // The order follows the list and not the folders. The entry "#Gone" has no file, which costs
    // an error message but does not end the parse, so the blocks after it are expected as well.
    for (const Lines& block : {blockEvents("Proj", 0, "MyApp"), blockEvents("pVew", 5, "Window1"),
                               blockEvents("pObj", 26, "App"), blockEvents("pObj", -2, "My_Class")}) {
        expected.insert(expected.end(), block.begin(), block.end());
    }
    expected.emplace_back("ProcessFinished");
    // Parsed twice: the folder is searched afresh each time.
    for (int run = 0; run < 2; ++run) {
        const auto results = std::make_shared<KeltoParseResults>();
        RecordingProcessor recorder(RecordingProcessor::Options{.headers = false, .encodings = false});
        EXPECT_EQ(parse(reader, recorder, results), "");
        EXPECT_EQ(recorder.Lines(), expected);
        EXPECT_THAT(recorder.Violations(), IsEmpty());
        EXPECT_THAT(results->errMsgs, ElementsAre("Vault file \"pObj_00000007_Gone.rbvx\" can not be found"));
        EXPECT_THAT(results->warnMsgs, ElementsAre("Vault file \"Ext.rbvx\" is not part of the project",
                                                   "Vault file \"Notes.rbvx\" is not part of the project"));
    }
}

TEST_F(VaultReaderTest, TheFolderIsNamedAfterItsProjectFile) {
    const auto items = contents({});
    // Name and extension of the folder may differ in case from the project file's name:
    // "myapp.RBVAULT" fits MyApp.rbp.
    EXPECT_TRUE(KeltoVaultReader().Open(vault("myapp.RBVAULT", items)));
    const auto other = vault("Other.rbvault", items);
    EXPECT_TRUE(KeltoVaultReader().CanOpen(other));  // the first line only
    EXPECT_EQ(openFailure(other), std::make_pair(std::string("The vault dir must be named \"MyApp.rbvault\""),
                                                 std::string("Other.rbvault")));

    // Neither the contents file on its own nor a folder without one is a vault.
    KeltoVaultReader reader;
    // Open fails in two ways. It returns false for something that is not a vault, such as a plain
    // file, a folder without contents or contents starting like a text project. It raises an
    // exception for a null folder and for a vault that is recognised but wrong.
    EXPECT_FALSE(reader.CanOpen(other->Child("Contents.rbvx")));
    EXPECT_FALSE(reader.Open(other->Child("Contents.rbvx")));
    EXPECT_FALSE(reader.Open(FolderItem::FromPath(folder.MakeFolder("Empty.rbvault"))));
    folder.Write("Text.rbvault/Contents.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Text.rbp"}, {}));
    EXPECT_FALSE(reader.Open(FolderItem::FromPath(folder.Path() / "Text.rbvault")));
    EXPECT_FALSE(reader.CanOpen(nullptr));
    EXPECT_EQ(openFailure(nullptr), std::make_pair(std::string("no vault directory specified"), std::string("nil")));
}

TEST_F(VaultReaderTest, ABrokenContentsFileFailsOnlyWhenOpened) {
    // Each case damages one thing. Those built with contents() have a sound header and end marker,
    // so the item line alone can cause the failure; the others are written out to leave a header
    // part away. In the first two the lines run out before the list or its end marker is reached.
    const struct {
        const char* what;
        Lines lines;
        std::string message;
    } cases[] = {
        {"no item list", {"##OrigFileName:MyApp.rbp"}, "file header damaged"},
        {"no end marker", {"##OrigFileName:MyApp.rbp", "##Project Items:", "#A\tpObj\t1"}, "file header damaged"},
        {"a blank line among the items", contents({"#A\tpObj\t1", "", "#B\tpObj\t2"}), "items list is defective"},
        {"an item line without '#'", contents({"A\tpObj\t1"}), "items list is defective"},
        {"a blank external line", contents({"##External Files:", "  "}), "items list is defective"},
        {"no project file", {"##Project Items:", "##VaultHdrEnd#"}, "FileName entry is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = vault("MyApp.rbvault", c.lines);
        EXPECT_TRUE(KeltoVaultReader().CanOpen(dir));  // the first line only
        EXPECT_EQ(openFailure(dir), std::make_pair(c.message, std::string("Contents.rbvx")));
    }
}

TEST_F(VaultReaderTest, ContentsVariantsAreRead) {
    itemFile("MyApp.rbvault/pObj_00000001_A.rbvx", itemBlock("pObj", 1, "A"));
    itemFile("MyApp.rbvault/pObj_00000002_B.rbvx", itemBlock("pObj", 2, "B"));
    // The character after "##Project Items:" is the column separator, with Tab as the fallback.
    // IDs may be short: "1" still leads to the file with 00000001 in its name. In version 0 a
    // blank after the colon is dropped, so " MyApp.rbp" gives "MyApp.rbp". Lines after the end
    // marker are not looked at.
    const struct {
        const char* what;
        Lines lines;
        std::string_view version;
    } cases[] = {
        {"';' as separator", {"##OrigFileName:MyApp.rbp", "##Project Items:;", "#A;pObj;1", "#B;pObj;2", "##VaultHdrEnd#"}, "2"},
        {"Tab when none is named", {"##OrigFileName:MyApp.rbp", "##Project Items:", "#A\tpObj\t1", "#B\tpObj\t2", "##VaultHdrEnd#"},
         "2"},
        {"version 0 drops the blank", {"##OrigFileName: MyApp.rbp", "##Project Items:", "#A\tpObj\t1", "#B\tpObj\t2", "##VaultHdrEnd#"},
         "0"},
        {"markers in any case",
         {"##origfilename:MyApp.rbp", "##PROJECT ITEMS:", "#A\tpObj\t1", "#B\tpObj\t2", "##vaulthdrend#", "garbage"}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeltoVaultReader reader;
        ASSERT_TRUE(reader.Open(vault("MyApp.rbvault", c.lines, c.version)));
        EXPECT_EQ(reader.InputFormat(), 0);  // no "##OrigFormat:" line
        const auto results = std::make_shared<KeltoParseResults>();
        RecordingProcessor recorder(RecordingProcessor::Options{.headers = false, .encodings = false});
        EXPECT_EQ(parse(reader, recorder, results), "");
        Lines expected{"ProcessHeader format=0 file=\"MyApp.rbp\""};
        for (const Lines& block : {blockEvents("pObj", 1, "A"), blockEvents("pObj", 2, "B")}) {
            expected.insert(expected.end(), block.begin(), block.end());
        }
        expected.emplace_back("ProcessFinished");
        EXPECT_EQ(recorder.Lines(), expected);
        EXPECT_THAT(results->errMsgs, IsEmpty());
    }
}

// An item listed again takes the next file of its name, in the order of the folder tree; files of
// the same name in different subfolders are not confused with one another.
TEST_F(VaultReaderTest, FilesOfOneNameAreClaimedOneListingAtATime) {
    // Three listings meet two files. The first two take A and then B, and the third finds nothing
    // left and adds an error.
    const auto dir = vault("MyApp.rbvault", contents({"#Window1\tpVew\t5", "#Window1\tpVew\t5", "#Window1\tpVew\t5"}));
    // The file in B is written before the one in A, so the expected order cannot come from the
    // order of creation.
    itemFile("MyApp.rbvault/B/PVEW_00000005_window1.rbvx", itemBlock("pVew", 5, "Second"));
    itemFile("MyApp.rbvault/A/pVew_00000005_Window1.rbvx", itemBlock("pVew", 5, "First"));
    KeltoVaultReader reader;
    ASSERT_TRUE(reader.Open(dir));
    const auto results = std::make_shared<KeltoParseResults>();
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false, .encodings = false});
    EXPECT_EQ(parse(reader, recorder, results), "");
    Lines expected{"ProcessHeader format=1 file=\"MyApp.rbp\""};
    for (const Lines& block : {blockEvents("pVew", 5, "First"), blockEvents("pVew", 5, "Second")}) {
        expected.insert(expected.end(), block.begin(), block.end());
    }
    expected.emplace_back("ProcessFinished");
    EXPECT_EQ(recorder.Lines(), expected);
    EXPECT_THAT(results->errMsgs, ElementsAre("Vault file \"pVew_00000005_Window1.rbvx\" can not be found"));
    EXPECT_THAT(results->warnMsgs, IsEmpty());
}

TEST_F(VaultReaderTest, AVaultWithoutItemFilesIsAnEmptyProject) {
    // The number of listed items is also the number of expected errors: an empty list gives none,
    // the one item without a file gives one. In both cases the event stream is still opened and
    // finished.
    for (const Lines& items : {Lines{}, Lines{"#Gone\tpObj\t00000001"}}) {
        SCOPED_TRACE(items.size());
        KeltoVaultReader reader;
        ASSERT_TRUE(reader.Open(vault("MyApp.rbvault", contents(items))));
        const auto results = std::make_shared<KeltoParseResults>();
        RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
        EXPECT_EQ(parse(reader, recorder, results), "");
        EXPECT_THAT(recorder.Lines(), ElementsAre("ProcessHeader format=1 file=\"MyApp.rbp\"", "ProcessFinished"));
        EXPECT_EQ(results->errMsgs.size(), items.size());
    }
}

TEST_F(VaultReaderTest, ErrorsInsideAnItemFileNameThatFile) {
    const auto dir = vault("MyApp.rbvault", contents({"#A\tpObj\t1", "#B\tpObj\t2"}));
    itemFile("MyApp.rbvault/pObj_00000001_A.rbvx", itemBlock("pObj", 1, "A"));
    // This file has the right name but starts with a text project's first line. The reader notices
    // when it gets to the file, after the first item's events have gone out, so a processor must
    // cope with a stream that breaks off.
    folder.Write("MyApp.rbvault/pObj_00000002_B.rbvx", T::File(T::ProjectIdentifier(), {}, itemBlock("pObj", 2, "B")));
    KeltoVaultReader reader;
    ASSERT_TRUE(reader.Open(dir));
    RecordingProcessor recorder;
    EXPECT_EQ(parse(reader, recorder, std::make_shared<KeltoParseResults>()),
              "invalid file header (in class: KeltoTextFileReader) (file: pObj_00000002_B.rbvx)");
    EXPECT_EQ(recorder.Lines().size(), 4u);  // the header and the first item's block

    // The same reader is used again after the failed parse. It reads the replaced file from disk,
    // and the new message gives the line as counted in the item file, not in the whole stream.
    itemFile("MyApp.rbvault/pObj_00000002_B.rbvx", {T::BlockStart("pObj", 2), "garbage", "pObj/b: "});
    RecordingProcessor again;
    EXPECT_EQ(parse(reader, again, std::make_shared<KeltoParseResults>()),
              "invalid line at line 4 (in class: KeltoTextFileReader) (file: pObj_00000002_B.rbvx)");
}

TEST_F(VaultReaderTest, TheFolderTreeIsSearchedWithoutFollowingLinksAndToABoundedDepth) {
    const auto dir = vault("MyApp.rbvault", contents({"#A\tpObj\t1"}));
    itemFile("MyApp.rbvault/pObj_00000001_A.rbvx", itemBlock("pObj", 1, "A"));
    // The link points back at the vault itself. If the search followed it, it would go round until
    // the depth limit raised an exception, and the parse below would not return an empty message.
    std::filesystem::create_directory_symlink(dir->NativePath(), dir->NativePath() / "Loop");
    KeltoVaultReader reader;
    ASSERT_TRUE(reader.Open(dir));
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false, .encodings = false});
    EXPECT_EQ(parse(reader, recorder, std::make_shared<KeltoParseResults>()), "");
    EXPECT_EQ(recorder.Lines().size(), 5u);

    std::filesystem::path deep = "MyApp.rbvault";
    // The loop includes MaxFolderDepth, so it makes one folder more than the limit: 65 nested
    // folders for the 64 levels that the message names.
    for (int level = 0; level <= KeltoVaultReader::MaxFolderDepth; ++level) deep /= "d";
    folder.MakeFolder(deep);
    RecordingProcessor deeper;
    EXPECT_EQ(parse(reader, deeper, std::make_shared<KeltoParseResults>()),
              "vault folders nested deeper than 64 levels (in class: KeltoTextFileReader) (file: d)");
    // No event was sent, not even the header, so the search of the whole tree comes before the
    // first event.
    EXPECT_TRUE(deeper.Lines().empty());
}

TEST_F(VaultReaderTest, ExternalItemsAreFoundInsideTheVault) {
    // The fourth column is a path that starts at the vault folder. The first leads to a file
    // written below, the second leaves the vault through "..", and the third names a file that
    // this test does not create.
    const auto dir = vault("MyApp.rbvault", contents({"##External Files:", "#Ext\tpExt\t9\t/Externals/Ext.rbvx",
                                                      "#Out\tpExt\t10\t/../Outside/Out.rbvx",
                                                      "#New\tpExt\t11\t/Later/New.rbvx"}));
    itemFile("MyApp.rbvault/Externals/Ext.rbvx", {T::BlockStart("pObj", 9), "pObj/b: "});
    itemFile("MyApp.rbvault/Lib.rbvf", {});
    itemFile("MyApp.rbvault/Sub/pObj_00000004_Helper.rbvx", {});
    KeltoVaultReader reader;
    ASSERT_TRUE(reader.Open(dir));

    const auto located = [&](const std::string& name, const std::string& fileName) {
        // The result starts out as some other file, so a lookup that finds nothing has to reset it
        // to null to give "nil". The call returns true in that case too.
        std::shared_ptr<FolderItem> file = FolderItem::FromPath(folder.Path() / "stale");
        EXPECT_TRUE(reader.LocateExternalItem(name, fileName, {}, file));
        return file ? std::filesystem::relative(file->NativePath(), folder.Path()).string() : std::string("nil");
    };
    // The unclaimed files are known while the vault is parsed: ask from inside the parse.
    const auto progress = std::make_shared<ScriptedProgress>();
    std::vector<std::string> found;
    std::shared_ptr<KeltoParsing> clone;
    progress->onCall = [&] {
        // The lookups belong to the first progress call; once more than one call is recorded, the
        // handler returns at once.
        if (progress->calls.size() > 1) return;
        found = {located("helper", "Whatever"), located("Library", "Lib"), located("Ext", "Ext"),
                 located("Out", "Out"), located("Missing", "Missing"), located("New", "New")};
        clone = reader.CloneForExternalsParsing(FolderItem::FromPath(folder.Path() / "MyApp.rbvault/Externals/Ext.rbvx"));
    };
    const auto results = std::make_shared<KeltoParseResults>(progress);
    RecordingProcessor recorder;
    EXPECT_EQ(parse(reader, recorder, results), "");
    // "helper" is found by the object name within a vault file name, in any case, and "Library" by
    // its file name "Lib". "Ext" and "New" are answered from the listed paths, even though
    // New.rbvx is not there. The path leading outside gives nil, just as an unknown item does.
    EXPECT_THAT(found, ElementsAre("MyApp.rbvault/Sub/pObj_00000004_Helper.rbvx", "MyApp.rbvault/Lib.rbvf",
                                   "MyApp.rbvault/Externals/Ext.rbvx", "nil", "nil",
                                   "MyApp.rbvault/Later/New.rbvx"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Outside"));  // nothing is made outside the vault

    // The clone reads the external's item file in vault-item mode; that file is claimed.
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->Open(FolderItem::FromPath(folder.Path() / "MyApp.rbvault/Externals/Ext.rbvx")));
    // Locating a file does not claim it: both files named here were located above and are still
    // reported. Ext.rbvx is absent because it was handed to CloneForExternalsParsing.
    EXPECT_THAT(results->warnMsgs, ElementsAre("Vault file \"Lib.rbvf\" is not part of the project",
                                               "Vault file \"pObj_00000004_Helper.rbvx\" is not part of the project"));
}

class VaultLoadTest : public VaultReaderTest {
protected:
    // The scope below is initialised from this pointer, so it has to be declared after it. Members
    // are destroyed in reverse order, which ends the scope while the interface still exists.
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
};

TEST_F(VaultLoadTest, AVaultLoadsIntoATree) {
    const auto dir = vault("MyApp.rbvault", contents({"#MyApp\tProj\t00000000", "#App\tpObj\t00000002"}));
    itemFile("MyApp.rbvault/Proj_00000000_MyApp.rbvx", {T::BlockStart("Proj", 0), " Targ/N: 1", "Proj/b: "});
    itemFile("MyApp.rbvault/Code/pObj_00000002_App.rbvx",
             {T::BlockStart("pObj", 2), " Name/S: App", " Cnst/D: (name/S: kHello)", "pObj/b: "});
    EXPECT_NE(KeltoSupport::NewFileParser(dir), nullptr);
    std::shared_ptr<KeltoItemsTree> tree;
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(dir, tree, true, false, true));
    EXPECT_THAT(ui->Messages(), IsEmpty());
    std::vector<std::string> blocks;
    // The project block has no name item, so its text is empty and its entry keeps a trailing
    // blank: "Proj ".
    for (const auto& block : tree->RootItem()->Children(false)) {
        blocks.push_back(RBTag::ToStr(block->Tag()) + " " + block->ChildAsText(RBTag::Code("Name"), false));
    }
    EXPECT_THAT(blocks, ElementsAre("Proj ", "pObj App"));

    // Stopping does not let an exception out of the load. It returns false, leaves the tree
    // pointer null and shows one message, which names the vault folder and not an item file.
    ui->PressStopAtReport(1);
    std::shared_ptr<KeltoItemsTree> stopped;
    EXPECT_FALSE(KeltoSupport::LoadPrjItemsTree(dir, stopped, true, false, true));
    EXPECT_EQ(stopped, nullptr);
    EXPECT_THAT(ui->Messages(), ElementsAre("The process failed: Process stopped by user (in class: KeltoTextFileReader) "
                                            "(file: MyApp.rbvault)"));
}

}  // namespace
