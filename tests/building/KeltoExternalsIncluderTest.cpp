/*
 * Tests the stage that sits between a file reader and a processor and pulls external item files
 * into the stream of a main project. The fixture writes small binary projects to a temporary
 * folder, parses the main file through the includer and compares what a recording processor
 * received, line by line. A scripted locator stands in for the lookup of files and logs its
 * questions. The tests cover the ways an external can be delivered, files that are missing or
 * broken, copying referenced files to one folder, and running with no processor at all.
 */
#include "building/KeltoExternalsIncluder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "building/KeltoFileLocating.h"
#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoParsing.h"
#include "files/KeltoHelperPaths.h"
#include "platform/FolderItem.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoFileReader.h"
#include "support/AliasRecordBytes.h"
#include "support/BinaryProjectWriter.h"
#include "support/RecordingProcessor.h"
#include "support/TemporaryFolder.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace Kind = KeltoHelper::PathKind;

namespace {

// Answers RelocateFile with the file given (or the scripted file) and LocateMissingFile from a
// script, recording what it was asked.
class ScriptedLocator : public KeltoFileLocating {
public:
    std::shared_ptr<FolderItem> LocateMissingFile(const std::string& fileName, const std::string& itemName) override {
        asked.push_back("missing " + fileName + " / " + itemName);
        // Null unless a test sets it, which means that the file could not be found.
        return missingAnswer;
    }
    std::shared_ptr<FolderItem> RelocateFile(const std::shared_ptr<FolderItem>& file, const std::string& fileName,
                                             const std::string& itemName) override {
        asked.push_back("relocate " + fileName + " / " + itemName);
        // Without a scripted answer the file comes back unchanged, even if it does not exist, so
        // the includer goes on with the path it worked out itself.
        return relocateAnswer ? relocateAnswer : file;
    }
    std::vector<std::string> asked;
    std::shared_ptr<FolderItem> missingAnswer;
    std::shared_ptr<FolderItem> relocateAnswer;
};

// Only the file name is set; the rest of the record keeps the defaults of the spec.
std::string aliasNamed(const std::string& fileName) {
    testsupport::AliasSpec spec;
    spec.fileName = fileName;
    return testsupport::AliasRecordBytes(spec);
}

// Returns the writer and not its bytes, so that a caller can append further blocks before calling
// Bytes. The container number ends up as the reference's 'Cont' value, which is expected to
// replace the first top-level 'Cont' of the external item.
BinaryProjectWriter projectWith(const std::string& name, int32_t container, const std::string& relativePath,
                                uint32_t tag = RBTag::Code("pExt")) {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    writer.ExternalReference(tag, 2, name, container, {{Kind::Ppth, relativePath}});
    return writer;
}

// The item file of Window1: a top-level 'Cont' (replaced), one inside a group and a second
// top-level one (both passed unchanged).
std::string windowFile() {
    // The three 'Cont' values differ so that the output shows which one was replaced. With
    // container 7 in the reference, 99 becomes 7 while 5 and 98 stay.
    return BinaryProjectWriter()
        .BeginBlock("pObj", 5)
        .Strn("Name", "Window1")
        .Int("Cont", 99)
        .BeginGroup("Meth", 6)
        .Int("Cont", 5)
        .EndGroup()
        .Int("Cont", 98)
        .EndBlock()
        .Bytes();
}

class ExternalsIncluderTest : public ::testing::Test {
protected:
    ExternalsIncluderTest() : recorder(std::make_shared<RecordingProcessor>(RecordingProcessor::Options{false, false})) {}

    std::shared_ptr<FolderItem> write(const std::string& name, const std::string& bytes) {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }

    // The current recorder and locator are captured at the moment of the call, so a test that
    // replaces either must do so before it asks for an includer.
    std::shared_ptr<KeltoExternalsIncluder> includer(bool collectAllIntoOne = false, bool hideExternalRef = false,
                                                     std::shared_ptr<FolderItem> consolidation = nullptr) {
        return std::make_shared<KeltoExternalsIncluder>(recorder, std::make_shared<KeltoFileReader>(),
                                                        collectAllIntoOne, hideExternalRef, std::move(consolidation),
                                                        locator);
    }

    // Parses the main file through the includer; the exception's message, or "".
    std::string parse(const std::shared_ptr<FolderItem>& mainFile, const std::shared_ptr<KeltoProcessing>& processor) {
        // The includer is handed to the reader as an ordinary processor, which is how it sees the
        // main file's stream. Errors that do not stop the parse are collected in results; only
        // those that end it come back as the returned message.
        KeltoBinaryFileReader reader;
        EXPECT_TRUE(reader.Open(mainFile));
        try {
            reader.Parse(processor, results, KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
        } catch (const KeltoException& error) {
            return error.Message();
        }
        return "";
    }

    TemporaryFolder folder;
    std::shared_ptr<RecordingProcessor> recorder;
    std::shared_ptr<ScriptedLocator> locator = std::make_shared<ScriptedLocator>();
    std::shared_ptr<KeltoParseResults> results = std::make_shared<KeltoParseResults>();
};

TEST_F(ExternalsIncluderTest, ExternalItemReachesAProcessorCloneInsideTheReferenceBlock) {
    write("Items/Window1.rbo", windowFile());
    const auto mainFile = write("Main.rbp", projectWith("Window1", 7, "Items\\Window1.rbo").Bytes());
    const auto subject = includer();

    EXPECT_EQ(parse(mainFile, subject), "");
    // The reference's own items pass through first; the clone is made once they are known, and the
    // 'pExt' block closes only after the clone has finished. Lines indented by two spaces come
    // from the clone. The external's first 'Cont' arrives as 7, taken from the reference, and not
    // as the 99 stored in its file.
    EXPECT_THAT(recorder->Lines(),
                ElementsAre("ProcessHeader format=1 file=\"Main.rbp\"",
                            "BlockEnter 'Proj' id=1 encrypted=0 payload=992",
                            "ProcessItem 'Strn' 'Name' \"Main\"",
                            "BlockLeave 'Proj' id=1 name=\"\" file=nil",
                            "BlockEnter 'pExt' id=2 encrypted=0 payload=992",
                            "ProcessItem 'Strn' 'Name' \"Window1\"",
                            "ProcessItem 'Int ' 'Cont' 7",
                            "ProcessItem 'Strn' 'ppth' \"Items\\Window1.rbo\"",
                            "CloneForExternalsProcessing name=\"Window1\" file=\"Window1.rbo\" tree=nil",
                            "  ProcessHeader format=1 file=\"Window1.rbo\"",
                            "  BlockEnter 'pObj' id=5 encrypted=0 payload=992",
                            "  ProcessItem 'Strn' 'Name' \"Window1\"",
                            "  ProcessItem 'Int ' 'Cont' 7",
                            "  GroupEnter 'Meth' id=6",
                            "  ProcessItem 'Int ' 'Cont' 5",
                            "  GroupLeave 'Meth' id=6",
                            "  ProcessItem 'Int ' 'Cont' 98",
                            "  BlockLeave 'pObj' id=5 name=\"Window1\" file=nil",
                            "  ProcessFinished",
                            "  ExternalsProcessingFinished",
                            "BlockLeave 'pExt' id=2 name=\"Window1\" file=\"Window1.rbo\"",
                            "ProcessFinished"));
    EXPECT_THAT(recorder->Violations(), IsEmpty());
    EXPECT_THAT(results->errMsgs, IsEmpty());
    ASSERT_EQ(subject->ExternalProjectFiles().size(), 1u);
    EXPECT_EQ(subject->ExternalProjectFiles()[0]->Name(), "Window1.rbo");
    // The locator is asked to relocate even though the file exists, but it is not asked about a
    // missing one.
    EXPECT_THAT(locator->asked, ElementsAre("relocate Window1.rbo / Window1"));
}

TEST_F(ExternalsIncluderTest, CollectAllIntoOnePutsTheExternalBlockInPlaceOfTheReference) {
    write("Items/Window1.rbo", windowFile());
    const auto mainFile = write("Main.rbp", projectWith("Window1", 7, "Items\\Window1.rbo").Bytes());

    EXPECT_EQ(parse(mainFile, includer(true)), "");
    // The first four lines are the file header and the three lines of the 'Proj' block, which are
    // the same as without collecting. From there on the external block stands at the reference's
    // place, unindented, since it goes to the main processor; no 'pExt' line remains.
    const std::vector<std::string> lines(recorder->Lines().begin() + 4, recorder->Lines().end());
    EXPECT_THAT(lines, ElementsAre("BlockEnter 'pObj' id=5 encrypted=0 payload=992",
                                   "ProcessItem 'Strn' 'Name' \"Window1\"", "ProcessItem 'Int ' 'Cont' 7",
                                   "GroupEnter 'Meth' id=6", "ProcessItem 'Int ' 'Cont' 5", "GroupLeave 'Meth' id=6",
                                   "ProcessItem 'Int ' 'Cont' 98", "BlockLeave 'pObj' id=5 name=\"Window1\" file=nil",
                                   "ProcessFinished"));
    EXPECT_THAT(recorder->Clones(), IsEmpty());
}

TEST_F(ExternalsIncluderTest, HiddenReferenceLeavesOnlyTheClonesStream) {
    write("Items/Window1.rbo", windowFile());
    const auto mainFile = write("Main.rbp", projectWith("Window1", 7, "Items\\Window1.rbo").Bytes());

    EXPECT_EQ(parse(mainFile, includer(false, true)), "");
    // Index 4 is the first line after the header and the 'Proj' block, so nothing of the reference
    // was passed on before the clone.
    EXPECT_EQ(recorder->Lines()[4], "CloneForExternalsProcessing name=\"Window1\" file=\"Window1.rbo\" tree=nil");
    // The very last line is the main stream's own ProcessFinished, so the clone's end is the one
    // before it.
    EXPECT_EQ(recorder->Lines()[recorder->Lines().size() - 2], "  ExternalsProcessingFinished");
    EXPECT_THAT(recorder->Lines(), ::testing::Not(Contains(HasSubstr("'pExt'"))));
    EXPECT_THAT(recorder->Violations(), IsEmpty());
}

// The groups of a hidden reference block stay back with the rest of it, and what they hold is
// not collected: the item keeps its top-level name.
TEST_F(ExternalsIncluderTest, HiddenReferenceKeepsItsGroupsBackToo) {
    write("Items/Window1.rbo", windowFile());
    BinaryProjectWriter main;
    main.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    main.BeginBlock("pExt", 2).Strn("Name", "Window1").Int("Cont", 7);
    // The group repeats Name and 'Cont' with other values after the top-level ones. Were they
    // collected too, the clone would be called "inGroup" and its 'Cont' would be 8.
    main.BeginGroup("Meth", 3).Strn("Name", "inGroup").Int("Cont", 8).EndGroup();
    // The path follows the group, so the includer must resume collecting at the top level once the
    // group has ended.
    main.Strn("ppth", "Items\\Window1.rbo").EndBlock();

    EXPECT_EQ(parse(write("Main.rbp", main.Bytes()), includer(false, true)), "");
    EXPECT_EQ(recorder->Lines()[4], "CloneForExternalsProcessing name=\"Window1\" file=\"Window1.rbo\" tree=nil");
    EXPECT_THAT(recorder->Lines(), ::testing::Not(Contains(HasSubstr("'Meth' id=3"))));
    EXPECT_THAT(recorder->Lines(), ::testing::Not(Contains(HasSubstr("inGroup"))));
    EXPECT_THAT(recorder->Lines(), Contains("  ProcessItem 'Int ' 'Cont' 7"));
    EXPECT_THAT(recorder->Violations(), IsEmpty());
}

TEST_F(ExternalsIncluderTest, UnlocatedItemIsAnErrorAndTheParseGoesOn) {
    struct Case {
        const char* what;
        uint32_t tag;
        bool relocateToMissingFile;
        const char* leave;
    };
    // In both cases the stored path leads to no file and the missing-file question has no answer.
    // What differs is whether relocation names another file: if it does, the block's tag changes
    // from 'pEEx' to 'pExt' and that file is reported although it is absent; if not, the tag stays
    // and the file is nil.
    const Case cases[] = {
        {"nothing located, pEEx kept", RBTag::Code("pEEx"), false, "BlockLeave 'pEEx' id=2 name=\"Gone\" file=nil"},
        {"located file missing, pEEx turned into pExt", RBTag::Code("pEEx"), true,
         "BlockLeave 'pExt' id=2 name=\"Gone\" file=\"Elsewhere.rbo\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Recorder, results and locator all accumulate, so each case starts with new ones, created
        // before includer() captures them.
        recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{false, false});
        results = std::make_shared<KeltoParseResults>();
        locator = std::make_shared<ScriptedLocator>();
        if (c.relocateToMissingFile) {
            // Nothing writes Elsewhere.rbo, so the locator's answer is a file that does not exist.
            locator->relocateAnswer = FolderItem::FromPath(folder.Path() / "Elsewhere.rbo");
        }
        const auto mainFile = write("Main.rbp", projectWith("Gone", 7, "Items\\Gone.rbo", c.tag).Bytes());

        EXPECT_EQ(parse(mainFile, includer()), "");
        EXPECT_THAT(results->errMsgs, ElementsAre("External item 'Gone' can not be located"));
        EXPECT_THAT(recorder->Lines(), Contains(c.leave));
        // The stream still ends normally: an item that cannot be located costs one error message,
        // not the rest of the project.
        EXPECT_EQ(recorder->Lines().back(), "ProcessFinished");
        EXPECT_THAT(recorder->Clones(), IsEmpty());
    }
}

TEST_F(ExternalsIncluderTest, MissingFileIsAskedOfTheLocatorByItsStoredName) {
    write("Found/Window1.rbo", windowFile());
    // The file exists, but at a place none of the stored paths leads to, so only the locator's
    // second answer can find it.
    locator->missingAnswer = FolderItem::FromPath(folder.Path() / "Found" / "Window1.rbo");
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).EndBlock();
    // Each stored path carries a different file name or form: Other.rbo, Window1.rbo and
    // Alias.rbo. The questions below show that the name is taken from the 'ppth' entry, though it
    // is neither first nor last.
    writer.ExternalReference("pExt", 2, "Window1", 0,
                             {{Kind::Svin, "Disk:Old:Other.rbo"},
                              {Kind::Ppth, "..\\Items\\Window1.rbo"},
                              {Kind::Alis, aliasNamed("Alias.rbo")}});
    const auto mainFile = write("Main.rbp", writer.Bytes());

    EXPECT_EQ(parse(mainFile, includer()), "");
    // The order is part of the check: relocation is tried first, and the missing-file question
    // follows when that gave no existing file.
    EXPECT_THAT(locator->asked, ElementsAre("relocate Window1.rbo / Window1", "missing Window1.rbo / Window1"));
    EXPECT_THAT(results->errMsgs, IsEmpty());
    ASSERT_EQ(recorder->Clones().size(), 1u);
}

// An external file must hold exactly one block. A second block or none at all raises an exception
// that stops the whole parse, unlike a file that is merely not found, which is only noted in
// results.
TEST_F(ExternalsIncluderTest, BrokenExternalFilesEndTheParse) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"two blocks",
         BinaryProjectWriter().BeginBlock("pObj", 5).EndBlock().BeginBlock("pObj", 6).EndBlock().Bytes(),
         "externalItemState not 0 (in class: KeltoExternalsIncluder)"},
        {"no block", BinaryProjectWriter().Bytes(), "external item: wrong state (3) (in class: KeltoExternalsIncluder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{false, false});
        // The same path is overwritten for each case, so only the content of the external differs.
        write("Items/Window1.rbo", c.bytes);
        const auto mainFile = write("Main.rbp", projectWith("Window1", 7, "Items\\Window1.rbo").Bytes());
        EXPECT_EQ(parse(mainFile, includer()), c.message);
    }
}

TEST_F(ExternalsIncluderTest, EncryptedItemsOfAnExternalKeepItsTagButNotTheMainFlag) {
    write("Items/Secret.rbo", BinaryProjectWriter().EncryptedBlock("pObj", 5, "secret payload").Bytes());
    const auto mainFile = write("Main.rbp", projectWith("Secret", 7, "Items\\Secret.rbo", RBTag::Code("pEEx")).Bytes());

    EXPECT_EQ(parse(mainFile, includer()), "");
    // Located and readable, the reference keeps its 'pEEx' tag; compare the case above where a
    // relocated but absent file turns it into 'pExt'.
    EXPECT_THAT(recorder->Lines(), Contains("BlockLeave 'pEEx' id=2 name=\"Secret\" file=\"Secret.rbo\""));
    // The flag speaks for the main file only, so an encrypted block inside an external must leave
    // it unset.
    EXPECT_FALSE(results->hadEncryptedItems);
    EXPECT_THAT(results->errMsgs, IsEmpty());
}

TEST_F(ExternalsIncluderTest, ReferencedFileIsCopiedUnderAUniqueNameIntoTheConsolidationFolder) {
    write("Pictures/logo.png", "picture");
    const auto target = FolderItem::FromPath(folder.MakeFolder("Collected"));
    // This occupies the name in the target folder and so forces the copy to take another one.
    write("Collected/logo.png", "another picture");
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).EndBlock();
    writer.BeginBlock("pPic", 3).Strn("Name", "logo").Strn("ppth", "Pictures\\logo.png").EndBlock();
    const auto mainFile = write("Main.rbp", writer.Bytes());

    EXPECT_EQ(parse(mainFile, includer(false, false, target)), "");
    // The number is put after the whole name, extension included: logo.png becomes logo.png-1. The
    // processor is given the copy, not the original.
    EXPECT_THAT(recorder->Lines(), Contains("BlockLeave 'pPic' id=3 name=\"\" file=\"logo.png-1\""));
    // Reading the content shows that the referenced picture was copied, since the file already
    // there holds a different text.
    EXPECT_EQ(TemporaryFolder::Read(folder.Path() / "Collected" / "logo.png-1"), "picture");
    EXPECT_THAT(results->errMsgs, IsEmpty());
}

// A processor that reads no file BlockLeave brings for an ordinary block, as the tree builder.
class RecorderOfNoFiles : public RecordingProcessor {
public:
    using RecordingProcessor::RecordingProcessor;
    bool UsesLocatedFiles() const override { return false; }
};

TEST_F(ExternalsIncluderTest, OrdinaryBlocksGetALocatedFileOnlyWhereSomeoneTakesIt) {
    write("Pictures/logo.png", "picture");
    write("Items/Window1.rbo", windowFile());
    BinaryProjectWriter writer = projectWith("Window1", 7, "Items\\Window1.rbo");
    writer.BeginBlock("pPic", 3).Strn("Name", "logo").Strn("ppth", "Pictures\\logo.png").EndBlock();
    const auto mainFile = write("Main.rbp", writer.Bytes());
    struct Case {
        const char* name;
        bool readsFiles;
        // A folder to copy into makes the includer itself a user of the located file, even when
        // the processor reads none.
        const char* consolidation;  // a folder's name, or nullptr
        const char* pictureEnd;
    };
    for (const Case& c : {Case{"processor reads files", true, nullptr, "file=\"logo.png\""},
                          Case{"processor reads none", false, nullptr, "file=nil"},
                          Case{"processor reads none, files consolidated", false, "Collected", "file=\"logo.png\""}}) {
        SCOPED_TRACE(c.name);
        // The locator is shared by the three cases, so its log is emptied before each.
        locator->asked.clear();
        const RecordingProcessor::Options plain{false, false};
        const auto processor = c.readsFiles ? std::make_shared<RecordingProcessor>(plain)
                                            : std::make_shared<RecorderOfNoFiles>(plain);
        const auto target = c.consolidation ? FolderItem::FromPath(folder.MakeFolder(c.consolidation)) : nullptr;
        // Built directly and not through includer(), because the processor under test changes from
        // case to case and is not the fixture's recorder.
        const auto subject = std::make_shared<KeltoExternalsIncluder>(processor, std::make_shared<KeltoFileReader>(),
                                                                      false, false, target, locator);

        EXPECT_EQ(parse(mainFile, subject), "");
        // The whole stream arrives either way, the external's included.
        EXPECT_THAT(processor->Lines(), Contains("  ProcessItem 'Int ' 'Cont' 7"));
        EXPECT_THAT(processor->Lines(), Contains("ProcessItem 'Strn' 'ppth' \"Pictures\\logo.png\""));
        EXPECT_THAT(processor->Lines(), Contains(std::string("BlockLeave 'pPic' id=3 name=\"\" ") + c.pictureEnd));
        EXPECT_THAT(processor->Violations(), IsEmpty());
        // Window1 is always looked up, as its content is needed. The picture adds a second
        // question only if the processor or the consolidation wants its file; otherwise the lookup
        // is skipped altogether.
        const size_t asked = c.readsFiles || c.consolidation ? 2 : 1;
        EXPECT_EQ(locator->asked.size(), asked);
        EXPECT_THAT(locator->asked, Contains("relocate Window1.rbo / Window1"));
        if (c.consolidation) {
            // The folder is new and empty here, so the copy keeps its plain name and gets no
            // number.
            EXPECT_EQ(TemporaryFolder::Read(folder.Path() / c.consolidation / "logo.png"), "picture");
        }
    }
    EXPECT_THAT(results->errMsgs, IsEmpty());
}

TEST_F(ExternalsIncluderTest, WithoutProcessorTheExternalsFilesAreOnlyRecorded) {
    write("Items/Window1.rbo", windowFile());
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).EndBlock();
    writer.ExternalReference("pExt", 2, "Window1", 0, {{Kind::Ppth, "Items\\Window1.rbo"}});
    writer.ExternalReference("pExt", 3, "Gone", 0, {{Kind::Ppth, "Items\\Gone.rbo"}});
    const auto mainFile = write("Main.rbp", writer.Bytes());
    // Both the processor and the locator are null, so this run also shows that neither is needed
    // when only the list of external files is wanted.
    const auto subject = std::make_shared<KeltoExternalsIncluder>(nullptr, std::make_shared<KeltoFileReader>(), false,
                                                                  false, nullptr, nullptr);

    EXPECT_EQ(parse(mainFile, subject), "");
    std::vector<std::string> recorded;
    for (const auto& file : subject->ExternalProjectFiles()) {
        recorded.push_back(file->Name() + (file->Exists() ? "" : " (missing)"));
    }
    // A file that does not exist is listed too, in the order of the references, and no error is
    // added for it, whereas with a processor the same situation is reported in results.
    EXPECT_THAT(recorded, ElementsAre("Window1.rbo", "Gone.rbo (missing)"));
    EXPECT_THAT(results->errMsgs, IsEmpty());
}

// The includer asks its processor for clones but cannot be cloned itself: chaining one includer
// behind another for externals would be recursive, and the call throws at once, even with null
// arguments.
TEST_F(ExternalsIncluderTest, IncluderIsNoProcessorOfAnExternal) {
    try {
        includer()->CloneForExternalsProcessing("x", nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const KeltoException& error) {
        EXPECT_EQ(error.Message(), "recursive external inclusion must not be happening (in class: KeltoExternalsIncluder)");
    }
}

// The separator depends on the kind: a colon for 'Path', a backslash or slash for 'Ppth'. For
// 'Alis' the name is read from the alias record, and bytes that are no such record give an empty
// name.
TEST(ExternalsIncluderFileNameTest, NameIsTheLastPartOfTheStoredPath) {
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Path, "Disk:Folder:Window1.rbo"), "Window1.rbo");
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Ppth, "..\\Pictures\\logo.png"), "logo.png");
    // A separator at the very end does not split the path, so the last part keeps it and the
    // result is not empty.
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Ppth, "a/b/"), "b/");
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Ppth, "Window1.rbo"), "Window1.rbo");
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Ppth, ""), "");
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Alis, aliasNamed("Alias.rbo")),
              "Alias.rbo");
    EXPECT_EQ(KeltoExternalsIncluder::ExtractFileName(Kind::Alis, "junk"), "");
}

}  // namespace
