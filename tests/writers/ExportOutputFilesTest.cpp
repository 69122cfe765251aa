// The export base's output files as the binary writer uses them: final names and types, the
// written-files table, earlier files replaced or kept, inputs never touched, and the stored paths
// of external items pointing at the files an export wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "parsing/KeltoReadLimits.h"
#include "platform/FinderInfo.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoSupport.h"
#include "readers/WriterRegistry.h"
#include "support/BinaryProjectWriter.h"
#include "support/EventScript.h"
#include "support/RecordingProcessor.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedReadLimits.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "writers/KeltoBinaryFileWriter.h"
#include "writers/KeltoWriters.h"

using namespace WriterTests;

namespace {

// The two tags under which loadedProject stores where its external lies. An export from the tree
// is expected to give both a new value for the file it wrote.
constexpr uint32_t Ppth = RBTag::Code("ppth");
constexpr uint32_t Path = RBTag::Code("path");

// Opens the written-files table.
class Writer : public KeltoBinaryFileWriter {
public:
    using KeltoBinaryFileWriter::KeltoBinaryFileWriter;
    using KeltoProcessingExportHelper::getWrittenFile;
};

// Drops the block, group and header events and keeps the items in stream order, so an index counts
// items across block borders. In the exported Main.rbp, index 0 is the 'Name' of 'Proj' and index
// 1 the 'Name' of the reference block.
std::vector<std::string> itemLines(const std::filesystem::path& file) {
    std::vector<std::string> items;
    for (const auto& line : ReadEvents(file, TextEncoding::MacRoman())) {
        if (line.starts_with("ProcessItem")) items.push_back(line);
    }
    return items;
}

// Builds the line that ReadEvents gives for a text item. The value goes in as it is, without
// escaping, so this suits plain printable texts; binary values appear as '$' and hex digits
// instead.
std::string text(uint32_t tag, const std::string& value) {
    return "ProcessItem 'Strn' " + RecordingProcessor::TagText(tag) + " \"" + value + "\" enc=macintosh";
}

class ExportOutputFilesTest : public ::testing::Test {
protected:
    // Runs before each test because ExternalWithoutWriterEndsTheExportWithoutFiles replaces the
    // binary registration with null; no test may depend on what an earlier one left behind.
    void SetUp() override { KeltoWriters::RegisterWriters(); }

    // Names MacRoman explicitly as the encoding of the events, the same one that the fixture's
    // options export in and itemLines reads back, so no text is converted on the way.
    void send(KeltoProcessing& processor, const EventScript& events) {
        events.SendTo(processor, nullptr, std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman()));
    }
    // Turns the outcome into one string, so a missing failure shows up as "no exception" in the
    // comparison. Only a KeltoException is caught; anything else escapes and fails the test.
    std::string message(const std::function<void()>& action) {
        try {
            action();
        } catch (const KeltoException& error) {
            return error.Msg();
        }
        return "no exception";
    }
    // A main project referring to the item file "Ext.rbo" beside it, loaded with its external.
    std::shared_ptr<KeltoItemsTree> loadedProject() {
        BinaryProjectWriter project;
        project.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
        // 'path' names a place the tests never create, while 'ppth' gives the file as it lies
        // beside Main.rbp. An exported 'path' that still reads "Nowhere:Ext.rbo" would therefore
        // show that the reference was not updated.
        project.ExternalReference("pExt", 2, "Ext", 1, {{Path, "Nowhere:Ext.rbo"}, {Ppth, "Ext.rbo"}});
        // The main project's file is recorded under its last block's name, which must not be the
        // external's.
        project.BeginBlock("pObj", 3).Strn("Name", "Window1").EndBlock();
        folder.Write("in/Ext.rbo", BinaryProjectWriter().BeginBlock("pObj", 5).Strn("Name", "Ext").EndBlock().Bytes());
        const auto main = FolderItem::FromPath(folder.Write("in/Main.rbp", project.Bytes()));
        std::shared_ptr<KeltoItemsTree> tree;
        // EXPECT and not ASSERT, since the fatal form can't be used in a function that returns a
        // value. After a failed load the function goes on, which is why the next check guards
        // against a null tree.
        EXPECT_TRUE(KeltoSupport::LoadPrjItemsTree(main, tree, true, false, false));
        EXPECT_NE(tree ? tree->ExternalByName("Ext") : nullptr, nullptr);
        return tree;
    }

    // The order of these members matters: initialisers run from top to bottom, so the folder must
    // exist before `out` is made in it, `out` before the options that point to it, and `ui` before
    // the scope that takes it.
    TemporaryFolder folder;
    std::filesystem::path out = folder.MakeFolder("out");
    std::shared_ptr<KeltoExportOptions> options = OptionsInto(out, TextEncoding::MacRoman());
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
};

TEST_F(ExportOutputFilesTest, FinishedFileIsNamedTypedAndRecordedUnderItsLastBlock) {
    // On Linux the user's trash lies under XDG_DATA_HOME, so this sends the earlier file to a
    // trash inside the temporary folder, where the test can read it and the real one stays
    // untouched.
    const ScopedEnvironment data("XDG_DATA_HOME", (folder.Path() / "data").string());
    options->movePreviousFilesToTrash = true;
    folder.Write("out/App.rbw", "the earlier file");
    const auto writer = std::make_shared<Writer>(options);
    EventScript events;
    // App.xml is never created: the header only supplies the base name "App" and an input format
    // that differs from the writer's.
    events.Header(EventScript::SimulatedHeader(), FolderItem::FromPath(folder.Path() / "App.xml"),
                  KeltoExportOptions::FormatXML);
    events.Block("pVew", 1).Text("Name", "Window1").EndBlock().Block("pObj", 2).Text("Name", "Lib").EndBlock().Finish();
    send(*writer, events);

    // Written in another format than its input's, the file takes the extension of its first block.
    const auto final = writer->LastOutputFile();
    EXPECT_EQ(final->NativePath(), out / "App.rbw");
    EXPECT_EQ(Entries(out), std::vector<std::string>{"App.rbw"});
    EXPECT_EQ(TemporaryFolder::Read(folder.Path() / "data/Trash/files/App.rbw"), "the earlier file");
    if (FinderInfo::SetType(folder.Write("probe", ""), "TEXT")) {  // where the file system keeps Finder information
        EXPECT_EQ(final->MacType(), "CbVw");
        EXPECT_EQ(final->MacCreator(), "RBv2");
    }
    ASSERT_EQ(writer->FilesCreated().size(), 1u);
    EXPECT_EQ(writer->FilesCreated()[0], final);
    std::shared_ptr<FolderItem> file;
    uint32_t tag = 0;
    // The key comes from the last block, "Lib", and is found without regard to case. The tag that
    // comes with it is the first block's, 'pVew', so the name and the tag of one entry stem from
    // different blocks.
    EXPECT_TRUE(writer->getWrittenFile("lib", file, tag));
    EXPECT_EQ(file, final);
    EXPECT_EQ(tag, RBTag::Code("pVew"));
    EXPECT_FALSE(writer->getWrittenFile("Window1", file, tag));
}

// A writer fails, with its reader's message, before it would put a file in place that its reader
// refuses; the earlier file stays as it was.
TEST_F(ExportOutputFilesTest, NoWriterWritesAFileItsReaderWouldRefuse) {
    // Both limits are set low enough for a small script to pass them: 4096 bytes, which the
    // message gives as 4 KiB, and 12 lines.
    const ScopedReadLimits limits(KeltoReadLimits{.projectFileBytes = 4096, .projectFileLines = 12});
    folder.Write("out/App.rbw", "the earlier file");
    const auto input = FolderItem::FromPath(folder.Path() / "App.xml");
    // `texts` drives the number of lines and `length` the number of bytes, so each limit can be
    // passed on its own.
    const auto script = [&](int texts, size_t length) {
        EventScript events;
        events.Header(EventScript::SimulatedHeader(), input, KeltoExportOptions::FormatXML).Block("pVew", 1);
        for (int text = 0; text < texts; ++text) {
            events.Text("Name", std::string(length, 'x'));
        }
        return events.EndBlock().Finish();
    };
    // A single text of 5000 bytes is already over 4096, whatever surrounds it. The exact file size
    // is left open, so only the start and end of the message are compared. The writer lives no
    // longer than this statement, so anything it began must be gone when the folder is listed
    // below.
    const std::string tooLarge = message([&] { send(*std::make_shared<Writer>(options), script(1, 5000)); });
    EXPECT_TRUE(tooLarge.starts_with("file too large (") && tooLarge.ends_with(" bytes; the limit is 4 KiB)"))
        << tooLarge;

    // The input counts as XML, so the text writer has to be forced; the check above needs no such
    // setting because it makes its binary writer directly.
    options->forcedOutputFormat = KeltoExportOptions::FormatText;
    EXPECT_EQ(message([&] {
                  send(*KeltoSupport::NewFileWriter(input, KeltoExportOptions::FormatXML, options), script(20, 1));
              }),
              "too many lines (28; the limit is 12)");  // the block's lines go out together
    EXPECT_EQ(Entries(out), std::vector<std::string>{"App.rbw"});
    EXPECT_EQ(TemporaryFolder::Read(out / "App.rbw"), "the earlier file");
}

TEST_F(ExportOutputFilesTest, ReplacedFileKeepsItsAccess) {
    namespace fs = std::filesystem;
    const auto privatePerms = fs::perms::owner_read | fs::perms::owner_write;
    // The earlier file is out of the way by a different route in each pass, and the new file must
    // take over its permissions in both.
    for (const bool toTrash : {false, true}) {
        SCOPED_TRACE(toTrash ? "earlier file to the trash" : "earlier file replaced");
        const ScopedEnvironment data("XDG_DATA_HOME", (folder.Path() / "data").string());
        options->movePreviousFilesToTrash = toTrash;
        const auto earlier = folder.Write("out/App.rbp", "a private file");
        fs::permissions(earlier, privatePerms);
        const auto writer = std::make_shared<Writer>(options);
        EventScript events;
        events.Header(EventScript::SimulatedHeader(), FolderItem::FromPath(folder.Path() / "App.rbp"), 1);
        events.Block("Proj", 1).Text("Name", "App").EndBlock().Finish();
        send(*writer, events);
        // Shows that a new file really took the place; otherwise the permission check would merely
        // look at the old one.
        EXPECT_NE(TemporaryFolder::Read(earlier), "a private file");
        EXPECT_EQ(fs::status(earlier).permissions(), privatePerms);
    }
}

TEST_F(ExportOutputFilesTest, ALinkInTheWayIsReplacedAndLendsNoPermissions) {
    namespace fs = std::filesystem;
    const auto target = folder.Write("elsewhere/Target.rbp", "the link's target");
    // Write access for others is an unusual permission, so it would stand out if the new file took
    // its permissions through the link.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    fs::create_symlink(target, out / "App.rbp");
    // What a newly created file gets in this process, measured on a probe because it depends on
    // the user's umask.
    const auto fresh = fs::status(folder.Write("probe", "")).permissions();
    const auto writer = std::make_shared<Writer>(options);
    EventScript events;
    events.Header(EventScript::SimulatedHeader(), FolderItem::FromPath(folder.Path() / "App.rbp"), 1);
    events.Block("Proj", 1).Text("Name", "App").EndBlock().Finish();
    send(*writer, events);

    // Has to be checked separately, because fs::status in the next check follows links and would
    // report on the target.
    EXPECT_FALSE(fs::is_symlink(out / "App.rbp"));
    EXPECT_EQ(fs::status(out / "App.rbp").permissions(), fresh);
    EXPECT_EQ(TemporaryFolder::Read(target), "the link's target");
}

TEST_F(ExportOutputFilesTest, InputNamedAsTheTemporaryStillGetsItsFinalName) {
    // An XML input named as its binary temporary file would be: the temporary goes elsewhere and
    // still ends under the final name, the input untouched.
    const auto input = FolderItem::FromPath(folder.Write("Work.rbtemp", "<RBProject/>"));
    // Without a forced folder the output goes beside the input, which is what makes the
    // temporary's name collide with it.
    options->forcedOutputFolder = nullptr;
    const auto writer = std::make_shared<Writer>(options);
    EventScript events;
    events.Header(EventScript::SimulatedHeader(), input, KeltoExportOptions::FormatXML);
    events.Block("Proj", 1).Text("Name", "Work").EndBlock().Finish();
    send(*writer, events);

    EXPECT_EQ(writer->LastOutputFile()->NativePath(), folder.Path() / "Work.rbp");
    EXPECT_EQ(TemporaryFolder::Read(input->NativePath()), "<RBProject/>");
    EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"Work.rbp", "Work.rbtemp", "out"}));
}

TEST_F(ExportOutputFilesTest, ReferencesPointAtTheWrittenExternals) {
    const auto writer = WriteFromTree(loadedProject(), options);

    EXPECT_EQ(Entries(out), (std::vector<std::string>{"Ext.rbo", "Main.rbp"}));
    // The external is finished before the main project, whose reference block needs the path of
    // the written file.
    ASSERT_EQ(writer->FilesCreated().size(), 2u);
    EXPECT_EQ(writer->FilesCreated()[0]->NativePath(), out / "Ext.rbo");
    EXPECT_EQ(writer->FilesCreated()[1]->NativePath(), out / "Main.rbp");
    const auto items = itemLines(out / "Main.rbp");
    // In order: the 'Name' of 'Proj'; 'Name', 'Cont', 'path', 'ppth' and 'alis' of the reference
    // block; and the 'Name' of Window1.
    ASSERT_EQ(items.size(), 7u);
    // The reference block: its own items, then new paths to the written file, seen from the output.
    EXPECT_EQ(items[1], text(RBTag::Code("Name"), "Ext"));
    EXPECT_EQ(items[2], "ProcessItem 'Int ' 'Cont' 1 enc=nil");
    EXPECT_EQ(items[3], text(Path, FolderItem::FromPath(out / "Ext.rbo")->AbsolutePath()));
    EXPECT_EQ(items[4], text(Ppth, "Ext.rbo"));
    EXPECT_TRUE(items[5].starts_with("ProcessItem 'Strn' 'alis' $")) << items[5];
}

TEST_F(ExportOutputFilesTest, UnchangedExternalKeepsItsEarlierFile) {
    const auto tree = loadedProject();
    // The second argument turns on the keeping of unchanged externals. It is given at
    // construction, so a new object replaces the fixture's options and the output folder must be
    // set again.
    options = std::make_shared<KeltoExportOptions>(TextEncoding::MacRoman(), true);
    options->forcedOutputFolder = FolderItem::FromPath(out);
    options->movePreviousFilesToTrash = false;
    // This is no project at all, so any rewriting of the file would change its content.
    folder.Write("out/Ext.rbo", "the earlier file");

    WriteFromTree(tree, options);
    EXPECT_EQ(TemporaryFolder::Read(out / "Ext.rbo"), "the earlier file");
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"Ext.rbo", "Main.rbp"}));
    EXPECT_EQ(itemLines(out / "Main.rbp")[4], text(Ppth, "Ext.rbo"));

    // Once changed, the external is written again, under its input's name.
    const auto name = tree->ExternalByName("Ext")->RootItem()->ChildByIndex(0)->ChildByTag(RBTag::Code("Name"), false);
    // The new value equals the old one: setting the data is what marks the external as changed,
    // not a difference in the text. The name stays "Ext", so the reference still matches it.
    name->SetData(std::make_shared<KeltoDataRef>("Ext", nullptr));
    WriteFromTree(tree, options);
    EXPECT_EQ(itemLines(out / "Ext.rbo"), std::vector<std::string>{text(RBTag::Code("Name"), "Ext")});
}

TEST_F(ExportOutputFilesTest, HeldBackPathsThatFindNothingComeLastUnchanged) {
    const auto writer = std::make_shared<Writer>(options);
    EventScript events;
    events.Header(EventScript::SimulatedHeader(), FolderItem::FromPath(folder.Path() / "App.rbp"), 1);
    // Path items stay where they are outside reference blocks; only a block's first 'Name' names it.
    events.Block("pObj", 1).Text("Name", "A").Text("ppth", "x").Text("Name", "B").Int("Cont", 1).EndBlock();
    // 'Cont' makes this a reference block although it comes last. The items are sent as 'Name',
    // 'ppth', 'svin', 'Cont' and expected as 'Name', 'Cont', 'ppth', 'svin'. No Missing.png exists
    // or was written, so the held values return as they were and no 'alis' is added.
    events.Block("pPic", 2).Text("Name", "Pic").Text("ppth", "Missing.png").Text("svin", "xyz").Int("Cont", 1);
    events.EndBlock().Finish();
    send(*writer, events);

    const std::string cont = "ProcessItem 'Int ' 'Cont' 1 enc=nil";
    EXPECT_EQ(itemLines(writer->LastOutputFile()->NativePath()),
              (std::vector<std::string>{text(RBTag::Code("Name"), "A"), text(Ppth, "x"), text(RBTag::Code("Name"), "B"),
                                        cont, text(RBTag::Code("Name"), "Pic"), cont, text(Ppth, "Missing.png"),
                                        "ProcessItem 'Strn' 'svin' \"xyz\" enc=macintosh"}));
    std::shared_ptr<FolderItem> file;
    uint32_t tag = 0;
    // The file is recorded under its last block's name with its first block's tag; "B", a second
    // 'Name' in the first block, plays no part.
    EXPECT_TRUE(writer->getWrittenFile("PIC", file, tag));
    EXPECT_EQ(tag, RBTag::Code("pObj"));
}

TEST_F(ExportOutputFilesTest, ExternalWithoutWriterEndsTheExportWithoutFiles) {
    const auto tree = loadedProject();
    // Takes away the writer that the external would need. The main project's writer is made
    // directly below and so does not depend on the registry.
    WriterRegistry::Register(KeltoExportOptions::FormatBinary, nullptr);
    EXPECT_EQ(message([&] {
                  tree->Parse(std::make_shared<Writer>(options), std::make_shared<KeltoParseResults>(),
                              KeltoParsing::ParseStoredExternals, nullptr, nullptr);
              }),
              "No writer for the external item 'Ext'");
    // The registration outlasts this test, so it is put back for whatever runs next in the same
    // process.
    KeltoWriters::RegisterWriters();
    // The main project's output, begun before, is gone with its writer.
    EXPECT_TRUE(Entries(out).empty());
}

}  // namespace
