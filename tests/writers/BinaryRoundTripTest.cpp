// Binary projects read, written and read again: the events must not change, whether the writer
// gets the reader's stream directly or the replay of the tree built from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/ProductVersion.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/TemporaryFolder.h"
#include "writers/KeltoBinaryFileWriter.h"

using namespace WriterTests;

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The lines with each group's ID replaced by its place in the stream: a written file numbers its
// groups anew, so only their nesting and order can be compared with a file written elsewhere.
std::vector<std::string> withGroupOrdinals(std::vector<std::string> lines) {
    std::vector<std::string> open;
    int next = 0;
    for (auto& line : lines) {
        const bool enter = line.starts_with("GroupEnter ");
        if (!enter && !line.starts_with("GroupLeave ")) continue;
        const size_t at = line.rfind(" id=");
        if (enter) open.push_back(std::to_string(++next));
        line = line.substr(0, at) + " #" + (open.empty() ? "?" : open.back());
        if (!enter && !open.empty()) open.pop_back();
    }
    return lines;
}

// Group IDs are numbered as the writer numbers them (the running count of the blocks, written
// items and groups before them, plus one), so that a written file can give the same events.
std::string macRomanProject() {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1)                                         // 1
        .Strn("Name", "Main")                                            // 2
        .BeginGroup("PDef", 3).Strn("name", "Size").Int("PVal", 42).EndGroup()  // 3, 4, 5
        .Rect("bnds", 10, 20, 300, 200)                                  // 6
        .EndBlock();
    writer.BeginBlock("pObj", 2)                                         // 7
        .Strn("Name", "Window1")                                         // 8
        .BeginGroup("Ctrl", 9)                                           // 9
        .BeginGroup("PDef", 10).Strn("name", "Caption").Strn("PVal", "Gr\x9F\xA7" "e").EndGroup()  // 10, 11, 12
        .BeginGroup("Meth", 13).EndGroup()                               // 13
        .EndGroup()
        .Strn("Bdat", std::string("\x00\x9F\xFF", 3))                    // 14
        .Strn("text", "")                                                // 15
        .EndBlock();
    writer.EncryptedBlock("pObj", 3, "secret payload");                  // 16, payload 17
    writer.ExternalReference("pExt", 4, "Ext", 1, {{RBTag::Code("ppth"), "Ext.rbo"}});  // 18, 19, 20, 21
    return writer.Bytes();
}

// A project in UTF-8: it holds its own 'PSIV' and 'DEnc', so the writer adds none.
std::string utf8Project() {
    return BinaryProjectWriter()
        .BeginBlock("Proj", 1)
        .Strn("Name", "Gr\xC3\xBC\xC3\x9F" "e")
        .Strn("PSIV", "2008")
        .Int("DEnc", 0x08000100)
        .EndBlock()
        .Bytes();
}

std::string itemFile() {
    return BinaryProjectWriter().BeginBlock("pObj", 5).Strn("Name", "Ext").BeginGroup("Meth", 3).EndGroup().EndBlock().Bytes();
}

struct Fixture {
    const char* name;
    std::string bytes;
    const TextEncoding* encoding;
};

class BinaryRoundTripTest : public ::testing::TestWithParam<bool> {
protected:
    // The file written from `input`, by the reader's stream or the tree's replay as the parameter says.
    std::filesystem::path written(const std::filesystem::path& file, const TextEncoding* encoding) {
        const auto options = OptionsInto(output.Path(), encoding);
        const auto writer = fromTree() ? WriteFromTree(BuildTree(file, encoding), options)
                                       : WriteFromReader(file, encoding, options);
        return writer->LastOutputFile()->NativePath();
    }
    bool fromTree() const { return GetParam(); }

    TemporaryFolder input;
    TemporaryFolder output;
};

TEST_P(BinaryRoundTripTest, FixtureProjectsGiveTheSameEventsAndTheSameBytes) {
    const Fixture fixtures[] = {
        {"Main.rbp", macRomanProject(), TextEncoding::MacRoman()},
        {"Ext.rbo", itemFile(), TextEncoding::MacRoman()},
        {"Unicode.rbp", utf8Project(), TextEncoding::UTF8()},
    };
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const auto original = input.Write(fixture.name, fixture.bytes);
        const auto copy = written(original, fixture.encoding);
        EXPECT_EQ(copy.filename(), fixture.name);
        EXPECT_EQ(ReadEvents(copy, fixture.encoding), ReadEvents(original, fixture.encoding));
        EXPECT_EQ(TemporaryFolder::Read(copy), fixture.bytes);
    }
    EXPECT_EQ(Entries(output.Path()), (std::vector<std::string>{"Ext.rbo", "Main.rbp", "Unicode.rbp"}));
}

// A real project saved by the development environment.
TEST_P(BinaryRoundTripTest, CorpusProjectReadsBackToTheSameEvents) {
    const std::filesystem::path corpus = std::filesystem::path(KELTO_CORPUS_DIR) / "chat-server.rb";
    if (!std::filesystem::exists(corpus)) {
        GTEST_SKIP() << "corpus not present";
    }
    KeltoBinaryFileReader probe;
    ASSERT_TRUE(probe.Open(FolderItem::FromPath(corpus)));
    const TextEncoding* encoding = KeltoSupport::DetermineDefaultEncoding(probe);
    ASSERT_NE(encoding, nullptr);

    const auto copy = written(corpus, encoding);
    EXPECT_EQ(copy.parent_path(), output.Path());
    // A tree keeps its block headers with the two reserved words cleared, so only the reader's
    // stream carries them into the copy.
    const bool headers = !fromTree();
    EXPECT_EQ(withGroupOrdinals(ReadEvents(copy, encoding, headers)),
              withGroupOrdinals(ReadEvents(corpus, encoding, headers)));
    // Written once, the file is written again byte for byte.
    const auto again = WriteFromReader(copy, encoding, OptionsInto(input.Path(), encoding));
    EXPECT_EQ(TemporaryFolder::Read(again->LastOutputFile()->NativePath()), TemporaryFolder::Read(copy));
}

INSTANTIATE_TEST_SUITE_P(Sources, BinaryRoundTripTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "TreeReplay" : "ReaderStream"; });

TEST(BinaryEncodingConversionTest, TextualValuesAreWrittenInTheExportEncoding) {
    TemporaryFolder folder;
    const auto original = folder.Write("in/Main.rbp", macRomanProject());
    const auto out = folder.MakeFolder("out");
    const auto copy = WriteFromReader(original, TextEncoding::MacRoman(), OptionsInto(out, TextEncoding::UTF8()))
                          ->LastOutputFile()
                          ->NativePath();

    // Read in UTF-8, the copy holds the original's texts in UTF-8, the bytes of a value that is no
    // text ('Bdat') as they were, and the marks of a UTF-8 project after the 'Proj' block's items.
    std::vector<std::string> expected;
    for (auto line : ReadEvents(original, TextEncoding::MacRoman())) {
        if (!line.starts_with("ProcessItem")) continue;
        replaceAll(line, "enc=macintosh", "enc=UTF-8");
        replaceAll(line, "Gr\x9F\xA7" "e", "Gr\xC3\xBC\xC3\x9F" "e");
        expected.push_back(line);
    }
    expected.insert(expected.begin() + 4, {"ProcessItem 'Strn' 'PSIV' \"2008 (KeltoTools " +
                                               std::string(ProductVersion::ShortVersion) + ")\" enc=UTF-8",
                                           "ProcessItem 'Int ' 'DEnc' 134217984 enc=nil"});
    std::vector<std::string> items;
    for (const auto& line : ReadEvents(copy, TextEncoding::UTF8())) {
        if (line.starts_with("ProcessItem")) items.push_back(line);
    }
    EXPECT_EQ(items, expected);
    EXPECT_NE(std::find(items.begin(), items.end(), "ProcessItem 'Strn' 'Bdat' $009FFF enc=UTF-8"), items.end());
}

}  // namespace
