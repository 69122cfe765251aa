// Whole exports as a library user runs them: a project read, its externals found during the parse,
// every file written by the writer the options choose. Each output either takes its place with all
// the others or none does; no output takes another's or an input's name; nothing is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoExternalsIncluder.h"
#include "building/KeltoProcessingExportHelper.h"
#include "core/KeltoException.h"
#include "core/KeltoDataRef.h"
#include "files/KeltoHelperLocate.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "events/KeltoParseResults.h"
#include "core/RBTag.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoFileReader.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/EventScript.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"
#include "writers/KeltoWriters.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t Ppth = RBTag::Code("ppth");

// A module item file holding one constant.
std::string module(const std::string& name, int32_t id, const std::string& greeting) {
    return BinaryProjectWriter()
        .BeginBlock("pObj", id)
        .Strn("Name", name)
        .BeginGroup("Cnst", 3).Strn("name", "kGreeting").Strn("defn", greeting).EndGroup()
        .EndBlock()
        .Bytes();
}

// The same as an XML project file.
std::string xmlModule(const std::string& name, int32_t id, const std::string& greeting) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RBProject version=\"\">\n<block type=\"Module\" ID=\"" +
           std::to_string(id) + "\">\n <ObjName>" + name + "</ObjName>\n <Constant>\n  <ItemName>kGreeting</ItemName>\n"
           "  <ItemDef>" + greeting + "</ItemDef>\n </Constant>\n</block>\n</RBProject>\n";
}

// A main project referring to externals by their paths relative to its folder.
std::string mainProject(const std::vector<std::pair<std::string, std::string>>& externals) {
    BinaryProjectWriter project;
    project.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    int32_t id = 10;
    for (const auto& [name, path] : externals) project.ExternalReference("pExt", id++, name, 1, {{Ppth, path}});
    return project.Bytes();
}

// Every file below the folder, relative, with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = TemporaryFolder::Read(entry.path());
    }
    return files;
}

Lines names(const std::map<std::string, std::string>& files) {
    Lines list;
    for (const auto& [name, bytes] : files) list.push_back(name);
    return list;
}

// What a user finds in a tree: items with their values, groups, externals by name; not the
// stored paths, which an export rewrites.
void summarize(const KeltoItem& item, const std::string& indent, Lines& lines) {
    for (const auto& child : item.Children(false)) {
        const uint32_t tag = child->Tag();
        if (tag == RBTag::Code("path") || tag == Ppth || tag == RBTag::Code("alis") || tag == RBTag::Code("svin")) {
            continue;
        }
        const bool container = child->Type() == KeltoItem::TypeGrup || child->Type() == KeltoItem::TypeBlok;
        lines.push_back(indent + child->DebugTagStr() + (container ? "" : "=" + child->PrintableValue(nullptr, false)));
        if (container) summarize(*child, indent + " ", lines);
    }
}

Lines summary(const std::shared_ptr<KeltoItemsTree>& tree) {
    Lines lines;
    summarize(*tree->RootItem(), "", lines);
    for (const auto& external : tree->Externals()) {
        lines.push_back("external:");
        summarize(*external->RootItem(), " ", lines);
    }
    return lines;
}

struct Situation {
    std::string name;
    std::map<std::string, std::string> files;  // below the test folder: "in/..." and "out/..."
    std::string project;                       // the main project, below the test folder
    std::function<void(KeltoExportOptions&, const fs::path& out)> configure;
    std::string failure;  // "" for an export that succeeds
    Lines after;          // the files below the test folder after a successful export
};

// The two roads of an export, and loading its outputs back as a user would.
class ExportRoads : public ::testing::Test {
protected:
    void SetUp() override { KeltoWriters::RegisterWriters(); }

    // The road of a reader-to-writer export: externals are found by their stored paths as the
    // parse meets them (no one is asked for a missing one).
    std::string exportProject(const fs::path& project, const std::shared_ptr<KeltoExportOptions>& options) {
        const auto input = FolderItem::FromPath(project);
        KeltoFileReader reader;
        if (!reader.Open(input)) return "not a project";
        const auto writer = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(
            KeltoSupport::NewFileWriter(input, reader.InputFormat(), options));
        if (!writer) return "no writer";
        const auto includer = std::make_shared<KeltoExternalsIncluder>(writer, std::make_shared<KeltoFileReader>(), false,
                                                                       false, nullptr, nullptr);
        results = std::make_shared<KeltoParseResults>();
        try {
            reader.Parse(includer, results, KeltoParsing::ParseMainFileOnly, nullptr,
                         std::make_shared<const KeltoHelper::ParseEnvironment>(KeltoSupport::DetermineDefaultEncoding(reader)));
        } catch (const KeltoException& error) {
            return error.Msg();
        }
        created = writer->FilesCreated();
        return results->errMsgs.empty() ? "" : results->errMsgs.front();
    }

    // The road of a tree replayed with the externals it keeps, each into a writer of its own.
    std::string exportTree(const std::shared_ptr<KeltoItemsTree>& tree, const std::shared_ptr<KeltoExportOptions>& options) {
        const auto writer = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(
            KeltoSupport::NewFileWriter(tree->OrigFileRef(), tree->InputFormat(), options));
        if (!writer) return "no writer";
        results = std::make_shared<KeltoParseResults>();
        try {
            tree->Parse(writer, results, KeltoParsing::ParseStoredExternals, nullptr, nullptr);
        } catch (const KeltoException& error) {
            return error.Msg();
        }
        created = writer->FilesCreated();
        return results->errMsgs.empty() ? "" : results->errMsgs.front();
    }

    // Externals included; with the user interface shown, a "Locate" dialog fails the test.
    std::shared_ptr<KeltoItemsTree> load(const fs::path& file, bool showUI = false) {
        std::shared_ptr<KeltoItemsTree> tree;
        EXPECT_TRUE(KeltoSupport::LoadPrjItemsTree(FolderItem::FromPath(file), tree, true, false, showUI)) << file;
        return tree;
    }

    TemporaryFolder folder;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
    std::shared_ptr<KeltoParseResults> results;
    std::vector<std::shared_ptr<FolderItem>> created;
};

class ExportPlanTest : public ExportRoads, public ::testing::WithParamInterface<Situation> {};

TEST_P(ExportPlanTest, EveryOutputReadsBackOrNothingIsReplaced) {
    const Situation& situation = GetParam();
    folder.MakeFolder("in");
    folder.MakeFolder("out");
    for (const auto& [path, bytes] : situation.files) folder.Write(path, bytes);
    const auto before = contents(folder.Path());
    const fs::path project = folder.Path() / situation.project;
    const Lines source = situation.failure.empty() ? summary(load(project)) : Lines{};

    auto options = std::make_shared<KeltoExportOptions>(TextEncoding::MacRoman(), false);
    options->movePreviousFilesToTrash = false;
    situation.configure(*options, folder.Path() / "out");
    const std::string message = exportProject(project, options);

    const auto after = contents(folder.Path());
    if (!situation.failure.empty()) {
        EXPECT_EQ(message.substr(0, situation.failure.size()), situation.failure) << message;
        EXPECT_EQ(after, before) << ::testing::PrintToString(names(after));
        return;
    }
    ASSERT_EQ(message, "");
    EXPECT_EQ(names(after), situation.after);
    // Each file once; the main project's last.
    ASSERT_FALSE(created.empty());
    for (const auto& file : created) EXPECT_TRUE(file->Exists()) << file->ShellPath();
    EXPECT_EQ(summary(load(created.back()->NativePath())), source);
}

const std::string kEarlier = "the output of an earlier run";

void intoOut(KeltoExportOptions& options, const fs::path& out) { options.forcedOutputFolder = FolderItem::FromPath(out); }
void inPlace(KeltoExportOptions&, const fs::path&) {}
void asXMLInPlace(KeltoExportOptions& options, const fs::path&) { options.forcedOutputFormat = KeltoExportOptions::FormatXML; }

INSTANTIATE_TEST_SUITE_P(
    Situations, ExportPlanTest,
    ::testing::Values(
        Situation{"SameNamedExternalsInTwoFolders",
                  {{"in/Main.rbp", mainProject({{"LibA", "a\\Lib.rbo"}, {"LibB", "b\\Lib.rbo"}})},
                   {"in/a/Lib.rbo", module("LibA", 20, "Hallo")},
                   {"in/b/Lib.rbo", module("LibB", 21, "Servus")},
                   {"out/Lib.rbo", kEarlier}},
                  "in/Main.rbp", intoOut, "",
                  {"in/Main.rbp", "in/a/Lib.rbo", "in/b/Lib.rbo", "out/Lib-2.rbo", "out/Lib.rbo", "out/Main.rbp"}},
        Situation{"MainAndExternalOfTheSameStem",
                  {{"in/Foo.rbp", mainProject({{"Foo", "Foo.rbo"}})}, {"in/Foo.rbo", module("Foo", 20, "Hallo")}},
                  "in/Foo.rbp", intoOut, "",
                  {"in/Foo.rbo", "in/Foo.rbp", "out/Foo.rbo", "out/Foo.rbp"}},
        Situation{"NamesDifferingByExtensionWithAForcedFormat",
                  {{"in/Main.rbp", mainProject({{"LibX", "Lib.xml"}, {"LibB", "Lib.rbo"}})},
                   {"in/Lib.xml", xmlModule("LibX", 20, "Hallo")},
                   {"in/Lib.rbo", module("LibB", 21, "Servus")}},
                  "in/Main.rbp", asXMLInPlace, "",
                  // Lib.xml is written back over itself; Lib.rbo's copy gives way to it.
                  {"in/Lib-2.xml", "in/Lib.rbo", "in/Lib.xml", "in/Main.rbp", "in/Main.xml"}},
        Situation{"ConflictFoundOnlyAtTheCommit",
                  {{"in/Main.rbp", mainProject({{"LibB", "Lib.rbo"}, {"LibX", "Lib.xml"}})},
                   {"in/Lib.xml", xmlModule("LibX", 20, "Hallo")},
                   {"in/Lib.rbo", module("LibB", 21, "Servus")}},
                  // Lib.rbo's copy took the name Lib.xml before that file was met as an input.
                  "in/Main.rbp", asXMLInPlace, "Can't replace existing file", {}},
        Situation{"KeepExternalsFilename",
                  {{"in/Main.rbp", mainProject({{"Lib", "Lib.rbo"}})}, {"in/Lib.rbo", module("Lib", 20, "Hallo")}},
                  "in/Main.rbp",
                  [](KeltoExportOptions& options, const fs::path&) { options.keepExternalsFilename = true; }, "",
                  {"in/Lib.rbo", "in/Main.rbp"}},
        Situation{"InPlace", {{"in/App.rbp", module("App", 1, "Hallo")}}, "in/App.rbp", inPlace, "", {"in/App.rbp"}},
        Situation{"TextToText",
                  {{"in/Foo.rbvx",
                    TextProjectLines::File(TextProjectLines::ProjectIdentifier(), {"##OrigFileName:Foo.rbp"},
                                           {TextProjectLines::FileHeader(), TextProjectLines::BlockStart("pObj", 5),
                                            " Name/S: Foo", "pObj/b: ", TextProjectLines::End()})},
                   {"out/Foo.rbp", "a binary file of the same name"}},
                  "in/Foo.rbvx", intoOut, "", {"in/Foo.rbvx", "out/Foo.rbp", "out/Foo.rbvx"}},
        Situation{"FailureInTheSecondOfThreeFiles",
                  {{"in/Main.rbp", mainProject({{"Lib", "Lib.rbo"}, {"Bad", "Bad.rbo"}})},
                   {"in/Lib.rbo", module("Lib", 20, "Hallo")},
                   // A tag that no text line can carry.
                   {"in/Bad.rbo", BinaryProjectWriter().BeginBlock("pObj", 21).Strn("Name", "Bad").Int("a/bc", 1).EndBlock().Bytes()},
                   {"out/Lib.rbvx", kEarlier},
                   {"out/Main.rbvx", kEarlier}},
                  "in/Main.rbp",
                  [](KeltoExportOptions& options, const fs::path& out) {
                      intoOut(options, out);
                      options.forcedOutputFormat = KeltoExportOptions::FormatText;
                  },
                  "tag $612F6263 can not be written in a text line", {}},
        Situation{"ExternalThatCannotBeLocated",
                  {{"in/Main.rbp", mainProject({{"Lib", "Lib.rbo"}, {"Gone", "Gone.rbo"}})},
                   {"in/Lib.rbo", module("Lib", 20, "Hallo")},
                   {"out/Lib.rbo", kEarlier}},
                  "in/Main.rbp", intoOut, "External item 'Gone' can not be located", {}}),
    [](const auto& param) { return param.param.name; });

// The commit pass itself: an output that cannot take its name puts every earlier file back.
TEST(ExportCommitTest, ARenameFailingInTheCommitPutsTheEarlierFilesBack) {
    KeltoWriters::RegisterWriters();
    TemporaryFolder folder;
    const fs::path out = folder.MakeFolder("out");
    const auto options = WriterTests::OptionsInto(out, TextEncoding::MacRoman());
    for (const char* name : {"A.rbo", "B.rbo", "Main.rbp"}) folder.Write(fs::path("out") / name, kEarlier);
    folder.Write("A.rbo", module("A", 2, "Hallo"));
    folder.Write("B.rbo", module("B", 3, "Servus"));
    const auto before = contents(out);

    const auto mainFile = FolderItem::FromPath(folder.Path() / "Main.rbp");
    const auto main = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(
        KeltoSupport::NewFileWriter(mainFile, KeltoExportOptions::FormatBinary, options));
    EventScript mainStart;
    mainStart.Header(EventScript::SimulatedHeader(), mainFile, KeltoExportOptions::FormatBinary);
    mainStart.SendTo(*main);
    for (const char* name : {"A", "B"}) {
        const auto file = FolderItem::FromPath(folder.Path() / (std::string(name) + ".rbo"));
        const auto clone = main->CloneForExternalsProcessing(name, file, nullptr);
        EventScript external;
        external.Header(EventScript::SimulatedHeader(), file, KeltoExportOptions::FormatBinary);
        external.Block("pObj", 2).Text("Name", name).EndBlock().Finish();
        external.SendTo(*clone);
        clone->ExternalsProcessingFinished();
    }
    // Something takes B's staged output away before the export ends.
    fs::remove(out / "B.rbtemp");
    EventScript mainBlocks;
    mainBlocks.Block("Proj", 1).Text("Name", "Main").EndBlock().Finish();
    try {
        mainBlocks.SendTo(*main);
        ADD_FAILURE() << "the export succeeded";
    } catch (const KeltoException& error) {
        EXPECT_TRUE(error.Msg().starts_with("Can't rename file")) << error.Msg();
    }
    EXPECT_EQ(contents(out), before);
    EXPECT_EQ(WriterTests::Entries(out), (Lines{"A.rbo", "B.rbo", "Main.rbp"}));
}

// A reference may give its external item another name than the item's own block has, or none:
// the copy's reference still names the file the export wrote for that item, on either road and
// in every format, so the copy loads with its externals and nobody is asked where they are.
class ReferenceNamedOtherThanItsItemTest : public ExportRoads,
                                           public ::testing::WithParamInterface<std::tuple<int32_t, bool, bool>> {};

TEST_P(ReferenceNamedOtherThanItsItemTest, TheCopysReferenceNamesTheWrittenExternal) {
    const auto [format, fromTree, named] = GetParam();
    BinaryProjectWriter project;
    project.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    project.BeginBlock("pExt", 10);
    if (named) project.Strn("Name", "Strings");
    project.Int("Cont", 1).Strn("ppth", "lib\\Strings.rbo").EndBlock();
    folder.Write("in/Main.rbp", project.Bytes());
    folder.Write("in/lib/Strings.rbo", module("StringsModule", 20, "Hallo"));
    const fs::path out = folder.MakeFolder("out");
    const auto source = load(folder.Path() / "in/Main.rbp");
    ASSERT_NE(source, nullptr);

    auto options = std::make_shared<KeltoExportOptions>(TextEncoding::MacRoman(), false);
    options->movePreviousFilesToTrash = false;
    options->forcedOutputFolder = FolderItem::FromPath(out);
    options->forcedOutputFormat = format;
    ASSERT_EQ(fromTree ? exportTree(source, options) : exportProject(folder.Path() / "in/Main.rbp", options), "");
    ASSERT_EQ(created.size(), 2u);
    const auto& writtenExternal = created.front();

    const auto copy = load(created.back()->NativePath(), true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(summary(copy), summary(source));
    // Each stored path of the reference leads there by itself, not by a search.
    const auto& reference = copy->RootItem()->Children(false).back();
    for (const uint32_t kind : {Ppth, RBTag::Code("path"), RBTag::Code("alis")}) {
        const auto item = reference->ChildByTag(kind, false);
        ASSERT_NE(item, nullptr) << RBTag::ToStr(kind);
        const auto target = KeltoHelper::LocateExternalFile(FolderItem::FromPath(out), item->DataRef()->AsBinaryString(), kind);
        EXPECT_TRUE(target && target->IsSameFile(*writtenExternal)) << RBTag::ToStr(kind);
    }
}

std::string formatAndRoad(const ::testing::TestParamInfo<std::tuple<int32_t, bool, bool>>& info) {
    const auto [format, fromTree, named] = info.param;
    const std::string name = format == KeltoExportOptions::FormatBinary ? "Binary"
                             : format == KeltoExportOptions::FormatXML  ? "XML"
                                                                        : "Text";
    return name + (fromTree ? "FromTheTree" : "FromTheReader") + (named ? "" : "WithoutName");
}

INSTANTIATE_TEST_SUITE_P(FormatsAndRoads, ReferenceNamedOtherThanItsItemTest,
                         ::testing::Combine(::testing::Values(KeltoExportOptions::FormatBinary, KeltoExportOptions::FormatXML,
                                                              KeltoExportOptions::FormatText),
                                            ::testing::Bool(), ::testing::Bool()),
                         formatAndRoad);

}  // namespace
