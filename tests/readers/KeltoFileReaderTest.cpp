/*
 * Checks the facade that picks a reader for a file and passes calls on to it. Open makes the
 * choice, and parsing and the question about the main project file depend on it, so they raise
 * when no reader has been chosen. Cloning for externals looks at the file it is given and needs no
 * earlier Open. The fixture builds tiny binary files in a temporary folder, and a recording
 * processor captures the parse events as lines that can be compared.
 */
#include "readers/KeltoFileReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "readers/KeltoBinaryFileReader.h"
#include "support/BinaryProjectWriter.h"
#include "support/RecordingProcessor.h"
#include "support/TemporaryFolder.h"

namespace {

class FileReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> write(const std::string& name, const std::string& bytes) {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }
    // One Proj block is what makes this a main project file; itemFile() below holds a single pObj
    // block and is therefore recognised by the same reader but not as a main file.
    std::shared_ptr<FolderItem> project() {
        return write("Main.rbp", BinaryProjectWriter().BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock().Bytes());
    }
    std::shared_ptr<FolderItem> itemFile() {
        return write("Item.rbo", BinaryProjectWriter().BeginBlock("pObj", 2).EndBlock().Bytes());
    }

    TemporaryFolder folder;
    KeltoFileReader facade;
};

TEST_F(FileReaderTest, OpenAnswersFalseForWhatNoReaderTakes) {
    EXPECT_FALSE(facade.Open(nullptr));
    EXPECT_FALSE(facade.Open(FolderItem::FromPath(folder.Path() / "missing.rbp")));
    EXPECT_FALSE(facade.Open(write("notes.txt", "just some text")));
    EXPECT_FALSE(facade.Open(FolderItem::FromPath(folder.MakeFolder("AFolder"))));
    EXPECT_FALSE(facade.CanOpen(nullptr));
    // None of the refused files has left a reader behind, and without one the format is 0.
    EXPECT_EQ(facade.InputFormat(), 0);
}

TEST_F(FileReaderTest, BinaryProjectIsReadByTheBinaryReaderAsOftenAsAsked) {
    ASSERT_TRUE(facade.Open(project()));
    EXPECT_EQ(facade.InputFormat(), KeltoBinaryFileReader::FormatBinary);
    EXPECT_TRUE(facade.IsMainPrjFile());

    std::vector<std::vector<std::string>> streams;
    // Parsing twice after one Open shows that a parse starts from the beginning again. A new
    // recorder per round keeps the two event streams apart.
    for (int round = 0; round < 2; ++round) {
        auto recorder = std::make_shared<RecordingProcessor>();
        const auto returned = facade.Parse(recorder, std::make_shared<KeltoParseResults>(),
                                           KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
        EXPECT_EQ(returned, recorder);
        EXPECT_THAT(recorder->Violations(), ::testing::IsEmpty());
        streams.push_back(recorder->Lines());
    }
    EXPECT_EQ(streams[0], streams[1]);
    // Two empty streams would also be equal, so the length is pinned as well.
    EXPECT_EQ(streams[0].size(), 5u);

    // The same facade can be opened again, and its answers then follow the new file.
    ASSERT_TRUE(facade.Open(itemFile()));
    EXPECT_FALSE(facade.IsMainPrjFile());
}

TEST_F(FileReaderTest, ParseRefusesOptions) {
    ASSERT_TRUE(facade.Open(project()));
    // The exception is caught by hand because its text matters: it must name the class and method
    // that refused the options.
    try {
        facade.Parse(std::make_shared<RecordingProcessor>(), std::make_shared<KeltoParseResults>(),
                     KeltoParsing::ParseMainFileOnly, std::make_shared<KeltoItemsTreeParseOptions>(), nullptr);
        FAIL() << "no exception";
    } catch (const KeltoException& error) {
        EXPECT_EQ(error.Message(), "'options' can only be used with KeltoItemsTree.Parse (in class: KeltoFileReader.Parse)");
    }
}

TEST_F(FileReaderTest, WithoutAChosenReaderOnlyTheExternalsQuestionsAreAnswered) {
    EXPECT_THROW(facade.Parse(std::make_shared<RecordingProcessor>(), std::make_shared<KeltoParseResults>(),
                              KeltoParsing::ParseMainFileOnly, nullptr, nullptr),
                 NilObjectException);
    EXPECT_THROW(facade.SetExternalObjectName("x"), NilObjectException);
    EXPECT_THROW((void)facade.IsMainPrjFile(), NilObjectException);

    // Nothing has been opened here, so the reader type can come only from the file passed in; a
    // file that no reader takes gives null, not an exception.
    const auto clone = facade.CloneForExternalsParsing(itemFile());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<KeltoBinaryFileReader*>(clone.get()), nullptr);
    EXPECT_EQ(facade.CloneForExternalsParsing(write("notes.txt", "text")), nullptr);

    // The last argument is passed as a variable so the test can see that a false answer leaves it
    // pointing at the same file.
    auto file = itemFile();
    const auto given = file;
    EXPECT_FALSE(facade.LocateExternalItem("Item", "Item.rbo", {}, file));
    EXPECT_EQ(file, given);
}

}  // namespace
