/*
 * Runs the binary project reader over small files, whole, patched or cut short, and checks which
 * events it sends and how it fails. A test builds bytes with BinaryProjectWriter or the format
 * helpers, opens them and parses them into a RecordingProcessor, whose lines are compared as text;
 * the fixture turns a KeltoException into its message. Parse sends nothing unless Open succeeded
 * before. The offsets used follow from one layout: a 20-byte file header, blocks with a 32-byte
 * header, texts filled up to 4 bytes, optional padding to a multiple of 1024, and the marker EOF!.
 */
#include "readers/KeltoBinaryFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "support/BinaryProjectWriter.h"
#include "support/RecordingProcessor.h"
#include "support/ScriptedProgress.h"
#include "support/TemporaryFolder.h"

namespace Format = BinaryProjectFormat;

namespace {

// The item file of one 'pObj' block holding a text and a constant group.
BinaryProjectWriter demoItemFile() {
    // Tests below count on the offsets this gives: block header 20 with its length at 36, Name 52,
    // group 68 with its length at 76, the group's items 84 and 104, its end 116, padding 128, end
    // marker 1044. Changing an item here moves them. The chain works on a temporary, so its state
    // is moved into the result before the temporary ends.
    return std::move(BinaryProjectWriter()
                         .BeginBlock("pObj", 1)
                         .Strn("Name", "Demo")
                         .BeginGroup("Cnst", 3)
                         .Strn("name", "Hello")
                         .Int("flag", 64)
                         .EndGroup()
                         .EndBlock());
}

std::string hexOf(std::string_view bytes) {
    return KeltoDataRef(MemoryBlock::FromBytes(bytes), 0, bytes.size()).AsHexString();
}

class BinaryReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> write(const std::string& name, std::string_view bytes) {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }
    std::shared_ptr<KeltoBinaryFileReader> openFile(const std::string& name, std::string_view bytes) {
        auto reader = std::make_shared<KeltoBinaryFileReader>();
        // A function with a result cannot use ASSERT_TRUE, so a refused file is reported here and
        // the test still goes on with the reader.
        EXPECT_TRUE(reader->Open(write(name, bytes)));
        return reader;
    }
    // Parses into a recorder; the exception's message, or "" when the parse went through.
    std::string parse(KeltoBinaryFileReader& reader, RecordingProcessor& recorder,
                      std::shared_ptr<KeltoParseResults> results = std::make_shared<KeltoParseResults>(),
                      std::shared_ptr<const KeltoHelper::ParseEnvironment> environment = nullptr) {
        // The recorder belongs to the test, often as a local variable, so the deleter does
        // nothing; a normal shared_ptr would delete it when the parse is over. The recorder has to
        // outlive this pointer.
        auto processor = std::shared_ptr<RecordingProcessor>(&recorder, [](RecordingProcessor*) {});
        try {
            // Parse must answer with the very processor it was given. Only KeltoException becomes
            // a message; any other exception leaves this helper and fails the test.
            EXPECT_EQ(reader.Parse(processor, results, KeltoParsing::ParseMainFileOnly, nullptr, environment), processor);
        } catch (const KeltoException& e) {
            return e.Message();
        }
        return "";
    }

    TemporaryFolder folder;
};

TEST_F(BinaryReaderTest, WritesTheDocumentedItemFileByteForByte) {
    // Numbers are big endian. The block length 00000400 is 1024 and counts the block header. The
    // group length 00000024 is 36: 4 bytes of ID, 20 of text item and 12 of integer item, without
    // the group end. The padding length 00000388 is 904. Hello is filled up with three spaces to 8
    // bytes.
    const std::string expected =
        "5262424600000001000000000000000000000014"
        "426C6F6B704F626A000000010000000000000400000000000000000000000000"
        "4E616D655374726E0000000444656D6F"
        "436E73744772757000000024000000036E616D655374726E0000000548656C6C6F202020"
        "666C6167496E742000000040456E6447496E742000000003"
        "5061646E5061646E00000388" +
        std::string(904 * 2, ' ') + "454F4621";
    const std::string bytes = demoItemFile().Bytes();
    ASSERT_EQ(bytes.size(), 1048u);
    std::string actual = hexOf(bytes);
    // The 904 padding bytes are '*'; compare them apart to keep the expectation readable.
    EXPECT_EQ(bytes.substr(140, 904), std::string(904, '*'));
    // The 140 bytes before the padding are 280 hex digits, and each padding byte takes two more.
    actual.replace(280, 904 * 2, std::string(904 * 2, ' '));
    EXPECT_EQ(actual, expected);
}

TEST(BinaryProjectFormatTest, ItemAndPaddingLengths) {
    // A text item is 12 bytes plus the text rounded up to a multiple of 4, so 5 characters take 12
    // + 8 = 20.
    for (const auto& [n, length] : std::vector<std::pair<int64_t, int64_t>>{{0, 12}, {1, 16}, {4, 16}, {5, 20}}) {
        SCOPED_TRACE(n);
        std::string item;
        Format::AppendStrnItem(item, RBTag::Code("Name"), std::string(static_cast<size_t>(n), 'x'));
        EXPECT_EQ(static_cast<int64_t>(item.size()), length);
        EXPECT_EQ(Format::StrnItemLength(n), length);
    }
    // Padding bytes are not rounded up: 12 + 5 = 17.
    EXPECT_EQ(Format::PadnItemLength(5), 17);
    // Header and items of L bytes get a padding item of this length.
    for (const auto& [used, padding] :
         std::vector<std::pair<int64_t, int64_t>>{{1024, 0}, {1012, 12}, {1016, 1032}, {1020, 1028}, {32, 992}, {2048, 0}}) {
        SCOPED_TRACE(used);
        // The padding item needs 12 bytes for itself. With 1012 used it just fits and holds no
        // bytes; with 1016 used only 8 are left, so it runs through the next unit as well: 8 +
        // 1024 = 1032.
        EXPECT_EQ(Format::PaddingItemLength(used), padding);
        EXPECT_EQ((used + padding) % Format::BlockLengthUnit, 0);
    }
    EXPECT_EQ(hexOf(Format::SimulatedFileHeader()), "5262424600000001000000000000000000000014");
}

TEST_F(BinaryReaderTest, SendsTheEventsOfASmallItemFile) {
    const auto reader = openFile("Demo.rbo", demoItemFile().Bytes());
    EXPECT_FALSE(reader->IsMainPrjFile());
    EXPECT_EQ(reader->InputFormat(), 1);
    RecordingProcessor recorder;
    // The encoding of the environment goes out with the text items; the integer has none. Tests
    // that pass no environment expect nil for texts too.
    EXPECT_EQ(parse(*reader, recorder, std::make_shared<KeltoParseResults>(),
                    std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::UTF8())),
              "");
    const std::string utf8 = TextEncoding::UTF8()->InternetName();
    // The payload of 992 is the block length 1024 less the 32 bytes of block header. It includes
    // the padding item, which gives no line of its own.
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{
                  "ProcessHeader format=1 file=\"Demo.rbo\" header=$5262424600000001000000000000000000000014",
                  "BlockEnter 'pObj' id=1 encrypted=0 "
                  "header=$426C6F6B704F626A000000010000000000000400000000000000000000000000 payload=992",
                  "ProcessItem 'Strn' 'Name' \"Demo\" enc=" + utf8,
                  "GroupEnter 'Cnst' id=3",
                  "ProcessItem 'Strn' 'name' \"Hello\" enc=" + utf8,
                  "ProcessItem 'Int ' 'flag' 64 enc=nil",
                  "GroupLeave 'Cnst' id=3",
                  "BlockLeave 'pObj' id=1 name=\"\" file=nil",
                  "ProcessFinished",
              }));
    EXPECT_TRUE(recorder.Violations().empty());
}

TEST_F(BinaryReaderTest, ReadsEveryItemKindAndSkipsPaddingAnywhere) {
    const std::string bytes = BinaryProjectWriter()
                                  .BeginBlock("Proj", 0)
                                  .Strn("Name", "")
                                  .Strn("text", "a")
                                  .Rect("rEdt", 10, 20, 300, -1)
                                  .BeginGroup("PDef", 9)
                                  .Padding(8)
                                  .EndGroup()
                                  .BeginGroup("Note", 4)  // an empty group: length 4
                                  .EndGroup()
                                  .Padding(5)  // unaligned: the next item follows at once
                                  .Int("Size", -7)
                                  .EndBlock(BinaryProjectWriter::BlockPadding::None)
                                  .Bytes();
    const auto reader = openFile("Main.rbp", bytes);
    EXPECT_TRUE(reader->IsMainPrjFile());
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
    EXPECT_EQ(parse(*reader, recorder), "");
    // The payload adds up to 157: 12 for the empty Name, 16 for text, 24 for the rectangle, 48 for
    // PDef with its padding, 28 for Note, 17 for the unaligned padding and 12 for Size. Size
    // therefore starts at the odd offset 197 and must still be read.
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                    "ProcessHeader format=1 file=\"Main.rbp\"",
                                    "BlockEnter 'Proj' id=0 encrypted=0 payload=157",
                                    "ProcessItem 'Strn' 'Name' \"\" enc=nil",
                                    "ProcessItem 'Strn' 'text' \"a\" enc=nil",
                                    "ProcessItem 'Rect' 'rEdt' 10,20,300,-1 enc=nil",
                                    "GroupEnter 'PDef' id=9",
                                    "GroupLeave 'PDef' id=9",
                                    "GroupEnter 'Note' id=4",
                                    "GroupLeave 'Note' id=4",
                                    "ProcessItem 'Int ' 'Size' -7 enc=nil",
                                    "BlockLeave 'Proj' id=0 name=\"\" file=nil",
                                    "ProcessFinished",
                                }));
}

TEST_F(BinaryReaderTest, RecognisesMainProjectFilesByTheirFirstBlock) {
    const auto project = BinaryProjectWriter().BeginBlock("Proj", 0).EndBlock().Bytes();
    // The length word is raised along with the 4 added bytes, so the first block starts at 24
    // instead of 20. Such a file parses as usual, yet it does not count as a main project file
    // although its first block is 'Proj'.
    std::string longHeader = Format::SimulatedFileHeader() + std::string(4, '\0');
    Format::SetWord(longHeader, Format::HeaderLengthOffset, 24);
    struct Case {
        const char* name;
        std::string bytes;
        bool mainFile;
    };
    for (const Case& c : {Case{"only header and end", BinaryProjectWriter().Bytes(), false},
                          Case{"project block first", project, true},
                          Case{"header of 24 bytes", BinaryProjectWriter(longHeader).BeginBlock("Proj", 0).EndBlock().Bytes(), false},
                          Case{"module first", demoItemFile().Bytes(), false}}) {
        SCOPED_TRACE(c.name);
        const auto file = write("File.rbp", c.bytes);
        // CanOpen settles IsMainPrjFile, but a parse after it sends no events and raises nothing;
        // a real parse needs Open, which the second reader below gets.
        KeltoBinaryFileReader probe;
        EXPECT_TRUE(probe.CanOpen(file));
        EXPECT_EQ(probe.IsMainPrjFile(), c.mainFile);
        RecordingProcessor untouched;  // CanOpen loads nothing
        EXPECT_EQ(parse(probe, untouched), "");
        EXPECT_TRUE(untouched.Lines().empty());

        KeltoBinaryFileReader reader;
        EXPECT_TRUE(reader.Open(file));
        EXPECT_EQ(reader.IsMainPrjFile(), c.mainFile);
        RecordingProcessor recorder;
        EXPECT_EQ(parse(reader, recorder), "");
        EXPECT_TRUE(recorder.Violations().empty());
    }
    const auto headerOnly = openFile("Empty.rbp", BinaryProjectWriter().Bytes());
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
    EXPECT_EQ(parse(*headerOnly, recorder), "");
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"ProcessHeader format=1 file=\"Empty.rbp\"", "ProcessFinished"}));
}

TEST_F(BinaryReaderTest, OpenRefusesWhatIsNoBinaryProjectFile) {
    KeltoBinaryFileReader reader;
    // The first four bytes have to be RbBF: RbBX differs in the last one, and a file of two bytes
    // cannot hold them.
    EXPECT_FALSE(reader.Open(write("Notes.txt", "RbBX is not the marker")));
    EXPECT_FALSE(reader.CanOpen(write("Short.rbp", "Rb")));
    EXPECT_FALSE(reader.Open(folder.Item()));
    EXPECT_FALSE(reader.CanOpen(folder.Item()));
    EXPECT_FALSE(reader.CanOpen(nullptr));
    const auto missing = FolderItem::FromPath(folder.Path() / "Missing.rbp");
    EXPECT_FALSE(reader.CanOpen(missing));
    // Open raises where CanOpen just answers false, both for no file and for a missing one. The
    // typed empty pointer picks the overload for files. With no file given, the message has no
    // file part.
    try {
        reader.Open(std::shared_ptr<FolderItem>());
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "No file specified (in class: KeltoBinaryFileReader)");
    }
    try {
        reader.Open(missing);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "Open failed (in class: KeltoBinaryFileReader) (file: Missing.rbp)");
    }
}

// What the reader sends for a block, by the answer of BlockEnter; BlockLeave follows every time.
TEST_F(BinaryReaderTest, WholeBlockRule) {
    std::string items;
    // The same 12 bytes serve as plain and as encrypted payload, so the rows differ only in the
    // mark and the answer: read as items they give itemLine, sent whole they give itemsHex.
    Format::AppendIntItem(items, RBTag::Code("Cont"), 5);
    const std::string itemLine = "ProcessItem 'Int ' 'Cont' 5 enc=nil";
    const std::string itemsHex = "$" + hexOf(items);
    struct Case {
        bool encrypted;
        RecordingProcessor::BlockAnswer answer;
        std::vector<std::string> sent;
        bool hadEncryptedItems;
    };
    // In the rows that set it, skip wins and nothing is sent. Otherwise a block still marked
    // encrypted goes out whole as 'Ncry', entered or not, and sets hadEncryptedItems; its items
    // come only when the processor clears the mark. A plain block that is not entered goes out
    // whole as 'Blok'.
    const std::vector<Case> cases{
        {false, {.enter = true}, {itemLine}, false},
        {true, {.enter = true, .clearEncrypted = true}, {itemLine}, false},
        {true, {.enter = true}, {"ProcessItem 'Ncry' 'pEEx' " + itemsHex + " enc=nil"}, true},
        {true, {.enter = true, .skip = true}, {}, false},
        {false, {.enter = false}, {"ProcessItem 'Blok' 'pObj' " + itemsHex + " enc=nil"}, false},
        {true, {.enter = false}, {"ProcessItem 'Ncry' 'pEEx' " + itemsHex + " enc=nil"}, true},
        {false, {.enter = false, .skip = true}, {}, false},
        {true, {.enter = false, .skip = true}, {}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        BinaryProjectWriter writer;
        const uint32_t tag = c.encrypted ? RBTag::Code("pEEx") : RBTag::Code("pObj");
        if (c.encrypted) {
            writer.EncryptedBlock(tag, 7, items, BinaryProjectWriter::BlockPadding::None);
        } else {
            writer.BeginBlock(tag, 7).Raw(items).EndBlock(BinaryProjectWriter::BlockPadding::None);
        }
        const auto reader = openFile("Block.rbo", writer.Bytes());
        RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
        recorder.AnswerBlock(tag, c.answer);
        const auto results = std::make_shared<KeltoParseResults>();
        EXPECT_EQ(parse(*reader, recorder, results), "");
        std::vector<std::string> expected{"ProcessHeader format=1 file=\"Block.rbo\"",
                                          "BlockEnter " + RecordingProcessor::TagText(tag) + " id=7 encrypted=" +
                                              (c.encrypted ? "1" : "0") + " payload=12"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        expected.push_back("BlockLeave " + RecordingProcessor::TagText(tag) + " id=7 name=\"\" file=nil");
        expected.push_back("ProcessFinished");
        EXPECT_EQ(recorder.Lines(), expected);
        EXPECT_EQ(results->hadEncryptedItems, c.hadEncryptedItems);
        EXPECT_TRUE(recorder.Violations().empty());
    }
}

TEST_F(BinaryReaderTest, ReportsProgressAndNamesTheExternalObject) {
    const auto reader = openFile("Demo.rbo", demoItemFile().Bytes());
    // The name set here comes back in each progress report and as the name in BlockLeave, which is
    // empty without it.
    reader->SetExternalObjectName("Demo");
    const auto progress = std::make_shared<ScriptedProgress>();
    RecordingProcessor recorder;
    EXPECT_EQ(parse(*reader, recorder, std::make_shared<KeltoParseResults>(progress)), "");
    std::vector<ScriptedProgress::Call> expected;
    // Before the header, before each item at any depth (the padding item too), then the total.
    for (const int64_t position : {0, 52, 68, 84, 104, 128, 1048}) {
        expected.push_back({position, 1048, true, "Demo"});
    }
    EXPECT_EQ(progress->calls, expected);
    EXPECT_EQ(recorder.Lines().at(recorder.Lines().size() - 2), "BlockLeave 'pObj' id=1 name=\"Demo\" file=nil");
}

// A stop on any report ends the parse with the same exception, and the reader parses again as before.
TEST_F(BinaryReaderTest, StopFromTheProgressSinkIsCleanOnEveryCall) {
    const std::string bytes = BinaryProjectWriter()
                                  .BeginBlock("Proj", 0)
                                  .Strn("Name", "Stop")
                                  .BeginGroup("Cnst", 1)
                                  .BeginGroup("CIns", 2)
                                  .Int("lang", 1)
                                  .EndGroup()
                                  .EndGroup()
                                  .EndBlock()
                                  .EncryptedBlock("pEEx", 2, "sealed")
                                  .BeginBlock("pObj", 3)
                                  .Rect("rEdt", 1, 2, 3, 4)
                                  .EndBlock()
                                  .Bytes();
    const auto reader = openFile("Stop.rbp", bytes);
    // This run is not stopped: it gives the number of reports and the whole stream against which
    // the stopped runs are measured.
    const auto full = std::make_shared<ScriptedProgress>();
    RecordingProcessor complete;
    ASSERT_EQ(parse(*reader, complete, std::make_shared<KeltoParseResults>(full)), "");
    ASSERT_GT(full->calls.size(), 5u);
    // The first block is 'Proj', so the reports are those of a main project file.
    EXPECT_TRUE(full->calls.front().notMainFile == false);

    // Counts from 1, as stopAt names the call that stops. Call 1 comes before the header and
    // leaves no lines at all; the last one comes after ProcessFinished.
    for (size_t stopAt = 1; stopAt <= full->calls.size(); ++stopAt) {
        SCOPED_TRACE(stopAt);
        const auto stopping = std::make_shared<ScriptedProgress>(stopAt);
        RecordingProcessor stopped;
        EXPECT_EQ(parse(*reader, stopped, std::make_shared<KeltoParseResults>(stopping)),
                  "Process stopped by user (in class: KeltoBinaryFileReader) (file: Stop.rbp)");
        EXPECT_EQ(stopping->calls.size(), stopAt);
        // What came before the stop is a prefix of the whole stream; only the last report follows ProcessFinished.
        ASSERT_LE(stopped.Lines().size(), complete.Lines().size());
        EXPECT_TRUE(std::equal(stopped.Lines().begin(), stopped.Lines().end(), complete.Lines().begin()));
        // Testing for empty first is needed because back() on an empty vector is undefined, which
        // is the case at stopAt 1.
        EXPECT_EQ(!stopped.Lines().empty() && stopped.Lines().back() == "ProcessFinished", stopAt == full->calls.size());

        // A stop leaves the parse by an exception, so whatever the reader keeps while parsing must
        // be put back on that way too. A leftover would show here as a refused or different second
        // parse.
        RecordingProcessor again;
        EXPECT_EQ(parse(*reader, again), "");
        EXPECT_EQ(again.Lines(), complete.Lines());
    }
}

TEST_F(BinaryReaderTest, RefusesWrongArgumentsAndNestedParses) {
    const auto reader = openFile("Demo.rbo", demoItemFile().Bytes());
    const auto recorder = std::make_shared<RecordingProcessor>();
    const auto results = std::make_shared<KeltoParseResults>();
    // Demands the message with the reader's class and file added to it; a call that raises nothing
    // counts as a failure.
    const auto expectRaise = [&](const std::function<void()>& call, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), message + " (in class: KeltoBinaryFileReader) (file: Demo.rbo)");
        }
    };
    // Each call has one wrong argument, so the message tells which check raised it. The recorder
    // stays empty because the arguments are tested before the first event.
    expectRaise([&] { reader->Parse(recorder, results, 1, std::make_shared<KeltoItemsTreeParseOptions>(), nullptr); },
                "'options' can only be used with KeltoItemsTree.Parse");
    expectRaise([&] { reader->Parse(recorder, nullptr, 1, nullptr, nullptr); }, "'results' argument must not be 'nil'");
    for (const int32_t mode : {KeltoParsing::ParseStoredExternals, KeltoParsing::IncludeExternals}) {
        expectRaise([&] { reader->Parse(recorder, results, mode, nullptr, nullptr); },
                    "Use 'KeltoExternalsIncluder' to handle externals!");
    }
    EXPECT_TRUE(recorder->Lines().empty());

    const auto progress = std::make_shared<ScriptedProgress>();
    bool nestedTried = false;
    // This runs inside a progress report, so the outer parse is still under way when the same
    // reader is asked to parse again. The exception passes out through the outer parse, where
    // expectRaise catches it. The flag limits this to one attempt.
    progress->onCall = [&] {
        if (std::exchange(nestedTried, true)) return;
        reader->Parse(std::make_shared<RecordingProcessor>(), std::make_shared<KeltoParseResults>(), 1, nullptr, nullptr);
    };
    expectRaise([&] { reader->Parse(recorder, std::make_shared<KeltoParseResults>(progress), 1, nullptr, nullptr); },
                "Parse called during a parse of the same reader");
    // The refused attempt must not leave the reader marked as busy.
    RecordingProcessor again;
    EXPECT_EQ(parse(*reader, again), "");
    EXPECT_TRUE(again.Violations().empty());

    // A reader with nothing opened hands the processor back and sends nothing. The shared recorder
    // is still empty after the nested case too, as that one ended on the first report, before the
    // header.
    KeltoBinaryFileReader unopened;
    EXPECT_EQ(unopened.Parse(recorder, results, 1, nullptr, nullptr), recorder);
    EXPECT_TRUE(recorder->Lines().empty());
}

TEST_F(BinaryReaderTest, ItemsOnlyModeReadsOneBlocksItemsFromMemory) {
    std::string items;
    Format::AppendStrnItem(items, RBTag::Code("Name"), "Hi");
    const size_t group = Format::BeginGroup(items, RBTag::Code("Cnst"), 2);
    Format::AppendIntItem(items, RBTag::Code("flag"), 1);
    Format::EndGroup(items, group);
    // Four foreign bytes on each side show whether the reader keeps to its range. The text item
    // takes 16 bytes and the group 40, so the range runs from 4 to 60 in a memory of 64.
    const auto block = MemoryBlock::FromBytes("XXXX" + items + "YYYY");
    KeltoBinaryFileReader reader;
    reader.Open(KeltoDataRef(block, 4, items.size()));
    EXPECT_FALSE(reader.IsMainPrjFile());
    const auto progress = std::make_shared<ScriptedProgress>();
    RecordingProcessor recorder;
    EXPECT_EQ(parse(reader, recorder, std::make_shared<KeltoParseResults>(progress)), "");
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                    "ProcessItem 'Strn' 'Name' \"Hi\" enc=nil",
                                    "GroupEnter 'Cnst' id=2",
                                    "ProcessItem 'Int ' 'flag' 1 enc=nil",
                                    "GroupLeave 'Cnst' id=2",
                                }));
    // No header, no final report; the total is the size of the memory.
    EXPECT_EQ(progress->calls, (std::vector<ScriptedProgress::Call>{{4, 64, true, ""}, {20, 64, true, ""}, {36, 64, true, ""}}));

    // Items that do not fill their range exactly, and memory in the wrong byte order.
    KeltoBinaryFileReader shortRange;
    // The range now ends at 56. The group at 20 has 12 bytes before its counted part and 16 in it,
    // which leads to 48; its 12-byte end would reach 60, so the group length is refused.
    shortRange.Open(KeltoDataRef(block, 4, items.size() - 4));
    RecordingProcessor cut;
    EXPECT_EQ(parse(shortRange, cut), "bad group length 16 (at offset 20) (in class: KeltoBinaryFileReader)");
    const KeltoDataRef littleEndian(block, 4, items.size());
    // The flag changes after the reference was made, so Open has to look at the byte order of the
    // memory at the time of the call.
    block->LittleEndian = true;
    try {
        reader.Open(littleEndian);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Msg(), "data must be in big endian format");
    }
}

// Files that lie about their layout: each ends the parse with its own message naming the file,
// reads nothing outside the data and sends no ProcessFinished.
TEST_F(BinaryReaderTest, MutilatedFilesEndWithAnExceptionNamingTheFile) {
    using Padding = BinaryProjectWriter::BlockPadding;
    const auto patched = [](std::string bytes, size_t offset, uint32_t word) {
        Format::SetWord(bytes, offset, word);
        return bytes;
    };
    const auto headerWithLength = [](uint32_t length) {
        std::string header = Format::SimulatedFileHeader();
        Format::SetWord(header, Format::HeaderLengthOffset, length);
        return header;
    };
    // Each group takes 16 bytes before its members, so the group at depth n, counted from 0,
    // starts at 52 + 16 * n. With 256 levels allowed, the first one refused starts at 4148.
    const auto nested = [](int depth) {
        BinaryProjectWriter writer;
        writer.BeginBlock("pObj", 1);
        for (int i = 0; i < depth; ++i) writer.BeginGroup("Cnst", i);
        for (int i = 0; i < depth; ++i) writer.EndGroup();
        return writer.EndBlock().Bytes();
    };
    // Without padding the block is 32 + 12 = 44 bytes long and ends at 64, right before EOF!. A
    // block length of 40 therefore cuts the integer.
    const std::string oneInt = BinaryProjectWriter().BeginBlock("pObj", 1).Int("Cont", 5).EndBlock(Padding::None).Bytes();
    const std::string demo = demoItemFile().Bytes();
    // Lengths are read as signed 32-bit numbers, so this word comes out as -4.
    constexpr uint32_t minusFour = 0xFFFFFFFC;

    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Messages name the start of the block or item concerned, not the patched word: the text
    // length at 60 belongs to the item at 52. Group length 40 ends the group at 120, leaving 4 of
    // the 12 bytes its end item needs. In the rounded text case, block length 45 ends the block at
    // 65; the one letter fits, but rounding it up leads to 68, past that end.
    const std::vector<Case> cases{
        {"block length past the end", patched(oneInt, 36, 4096), "bad block length 4096 (at offset 20)"},
        {"block length under the header", patched(oneInt, 36, 16), "bad block length 16 (at offset 20)"},
        {"negative block length", patched(oneInt, 36, minusFour), "bad block length -4 (at offset 20)"},
        {"negative text length", patched(demo, 60, minusFour), "bad item length -4 (at offset 52)"},
        {"text length past the block", patched(demo, 60, 2000), "bad item length 2000 (at offset 52)"},
        {"negative padding length", patched(demo, 136, minusFour), "bad item length -4 (at offset 128)"},
        {"group end with another ID", patched(demo, 124, 4), "invalid group end (at offset 116)"},
        {"group end with another tag", patched(demo, 116, RBTag::Code("EndX")), "invalid group end (at offset 116)"},
        {"group length past the block", patched(demo, 76, 5000), "bad group length 5000 (at offset 68)"},
        {"negative group length", patched(demo, 76, minusFour), "bad group length -4 (at offset 68)"},
        {"group length under its ID", patched(demo, 76, 0), "bad group length 0 (at offset 68)"},
        {"group members short of the group end", patched(demo, 76, 40), "item cut short (at offset 116)"},
        {"no end marker", demoItemFile().Bytes(false), "file ends without end marker (EOF!)"},
        {"file cut inside a block header", demo.substr(0, 40), "block header cut short (at offset 20)"},
        {"file cut inside the header", demo.substr(0, 12), "file header cut short (12 bytes)"},
        {"header length under 20", BinaryProjectWriter(headerWithLength(16)).Bytes(), "bad file header length (16)"},
        {"header length past the end", BinaryProjectWriter(headerWithLength(5000)).Bytes(), "bad file header length (5000)"},
        {"unknown item type", patched(oneInt, 56, RBTag::Code("Blah")), "unknown block item type ($426C6168) (at offset 52)"},
        {"bad block marker", patched(oneInt, 20, RBTag::Code("Blak")), "bad block header (Blok): Blak"},
        {"integer cut by its block", patched(oneInt, 36, 40), "item cut short (at offset 52)"},
        {"rounded text past the block end", patched(BinaryProjectWriter().BeginBlock("pObj", 1).Strn("Name", "D")
                                                        .EndBlock(Padding::None).Bytes().substr(0, 65) + "EOF!",
                                                    36, 45),
         "invalid block end (at offset 52)"},
        {"groups nested too deeply", nested(KeltoBinaryFileReader::MaxGroupDepth + 1),
         "groups nested deeper than 256 levels (at offset " + std::to_string(52 + 16 * KeltoBinaryFileReader::MaxGroupDepth) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = openFile("Broken.rbp", c.bytes);
        RecordingProcessor recorder;
        EXPECT_EQ(parse(*reader, recorder), c.message + " (in class: KeltoBinaryFileReader) (file: Broken.rbp)");
        // The recorder is empty when the file header itself is refused, so back() is read only
        // when there are lines.
        EXPECT_TRUE(recorder.Lines().empty() || recorder.Lines().back() != "ProcessFinished");
    }

    // The deepest nesting allowed still reads, and a group's end is tested after its GroupLeave.
    RecordingProcessor deep;
    EXPECT_EQ(parse(*openFile("Deep.rbp", nested(KeltoBinaryFileReader::MaxGroupDepth)), deep), "");
    EXPECT_TRUE(deep.Violations().empty());
    RecordingProcessor wrongEnd;
    // The message is dropped here, since the table above already checks it; only the last event
    // matters.
    parse(*openFile("Broken.rbp", patched(demo, 124, 4)), wrongEnd);
    EXPECT_EQ(wrongEnd.Lines().back(), "GroupLeave 'Cnst' id=3");
}

// Every cut of a valid file is refused cleanly: no crash, no read outside the data, no other exception.
TEST_F(BinaryReaderTest, EveryTruncationOfAFileIsRefusedCleanly) {
    const std::string bytes = BinaryProjectWriter()
                                  .BeginBlock("Proj", 0)
                                  .Strn("Name", "Cut")
                                  .BeginGroup("Cnst", 1)
                                  .Rect("rEdt", 1, 2, 3, 4)
                                  .EndGroup()
                                  .EndBlock(BinaryProjectWriter::BlockPadding::None)
                                  .EncryptedBlock("pEEx", 2, "sealed", BinaryProjectWriter::BlockPadding::None)
                                  .Bytes();
    // This file is not written: the bytes come from memory, and the item only lends its name to
    // the messages.
    const auto file = FolderItem::FromPath(folder.Path() / "Cut.rbp");
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        KeltoBinaryFileReader reader;
        // Open may refuse only what is too short for the four-byte marker. From 4 bytes on it has
        // to accept the data, and the parse has to find the cut.
        if (!reader.Open(MemoryBlock::FromBytes(bytes.substr(0, length)), file)) {
            EXPECT_LT(length, 4u);
            continue;
        }
        RecordingProcessor recorder;
        const std::string message = parse(reader, recorder);
        // A parse that goes through gives an empty message, which holds no file name, so a cut
        // that goes unnoticed fails here too. That includes a file lacking just the last byte of
        // EOF!.
        EXPECT_NE(message.find("(file: Cut.rbp)"), std::string::npos) << message;
    }
}

TEST_F(BinaryReaderTest, ExternalItemHooks) {
    KeltoBinaryFileReader reader;
    const auto module = write("Module.rbo", demoItemFile().Bytes());
    // The clone is a new reader that still needs its own Open. Plain text, a missing file and no
    // file each give a null pointer, without an exception.
    const auto clone = reader.CloneForExternalsParsing(module);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<KeltoBinaryFileReader*>(clone.get()), nullptr);
    EXPECT_TRUE(clone->Open(module));
    EXPECT_EQ(reader.CloneForExternalsParsing(write("Notes.txt", "plain text")), nullptr);
    EXPECT_EQ(reader.CloneForExternalsParsing(FolderItem::FromPath(folder.Path() / "Gone.rbo")), nullptr);
    EXPECT_EQ(reader.CloneForExternalsParsing(nullptr), nullptr);

    // The variable starts out filled, so the test can see that a false answer leaves it as it was.
    std::shared_ptr<FolderItem> found = module;
    EXPECT_FALSE(reader.LocateExternalItem("Module", "Module.rbo", {{RBTag::Code("ppth"), "Module.rbo"}}, found));
    EXPECT_EQ(found, module);
    EXPECT_FALSE(reader.CanParseExternals());

    // An external-reference block comes through like any other block.
    const auto reference = openFile("Main.rbp", BinaryProjectWriter()
                                                    .BeginBlock("Proj", 0)
                                                    .EndBlock()
                                                    .ExternalReference("pExt", 5, "Module", 0,
                                                                       {{RBTag::Code("ppth"), "Module.rbo"}})
                                                    .Bytes());
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
    EXPECT_EQ(parse(*reference, recorder), "");
    // Leaves out the first three lines, which are the header and the start and end of 'Proj', and
    // the closing ProcessFinished. The three items take 20 + 12 + 24 = 56 bytes, and padding
    // brings the payload to 992.
    EXPECT_EQ(std::vector<std::string>(recorder.Lines().begin() + 3, recorder.Lines().end() - 1),
              (std::vector<std::string>{
                  "BlockEnter 'pExt' id=5 encrypted=0 payload=992",
                  "ProcessItem 'Strn' 'Name' \"Module\" enc=nil",
                  "ProcessItem 'Int ' 'Cont' 0 enc=nil",
                  "ProcessItem 'Strn' 'ppth' \"Module.rbo\" enc=nil",
                  "BlockLeave 'pExt' id=5 name=\"\" file=nil",
              }));
}

TEST_F(BinaryReaderTest, ReadsARealProjectFile) {
    const auto path = std::filesystem::path(KELTO_CORPUS_DIR) / "chat-server.rb";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no corpus at " << path;
    }
    KeltoBinaryFileReader reader;
    ASSERT_TRUE(reader.Open(FolderItem::FromPath(path)));
    EXPECT_TRUE(reader.IsMainPrjFile());
    RecordingProcessor recorder;
    const auto results = std::make_shared<KeltoParseResults>();
    EXPECT_EQ(parse(reader, recorder, results, std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman())),
              "");
    EXPECT_TRUE(recorder.Violations().empty());
    ASSERT_GE(recorder.Lines().size(), 3u);
    EXPECT_EQ(recorder.Lines()[1].rfind("BlockEnter 'Proj' ", 0), 0u) << recorder.Lines()[1];
    EXPECT_EQ(recorder.Lines().back(), "ProcessFinished");
}

}  // namespace
