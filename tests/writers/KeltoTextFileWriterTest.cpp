// Text project files written from event streams, binary projects, text projects and items trees,
// and read back by the text reader: the lines of each event, the folded groups of the optimised
// format, texts in the export encoding, refused streams, and the output handed over block by block.

#include "writers/KeltoTextFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoFileReader.h"
#include "readers/KeltoSupport.h"
#include "readers/KeltoTextFileReader.h"
#include "support/BinaryProjectWriter.h"
#include "support/EventScript.h"
#include "support/RecordingProcessor.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"
#include "writers/KeltoWriters.h"

using namespace WriterTests;
using Lines = std::vector<std::string>;
namespace T = TextProjectLines;
namespace fs = std::filesystem;
namespace Binary = BinaryProjectFormat;

namespace {

// Callers may pass a null encoding: the reader then gets an environment that exists but names no
// encoding, which differs from passing no environment at all. The read-backs that compare events
// with a script's own use this form.
std::shared_ptr<const KeltoHelper::ParseEnvironment> environment(const TextEncoding* encoding) {
    return std::make_shared<const KeltoHelper::ParseEnvironment>(encoding);
}

// The last parameter is the reverse of the option it sets: groupIDs false means suppressGrpIDs
// true, so the IDs are left out of the lines. A test that suppresses them and still compares the
// events read back has to send groups with ID 0, as the folding cases do; groups with other IDs
// need groupIDs true for such a comparison.
std::shared_ptr<KeltoExportOptions> textOptions(const fs::path& output, const TextEncoding* encoding,
                                                bool optimized = false, bool groupIDs = false) {
    auto options = OptionsInto(output, encoding);
    options->forcedOutputFormat = KeltoExportOptions::FormatText;
    options->optimizedTxtFormat = optimized;
    options->suppressGrpIDs = !groupIDs;
    return options;
}

// The writer that the library's entry makes for the input file.
std::shared_ptr<KeltoTextFileWriter> newWriter(const std::shared_ptr<FolderItem>& input, int32_t format,
                                               const std::shared_ptr<KeltoExportOptions>& options) {
    // Registration comes before the lookup in NewFileWriter and is repeated on each call, so that
    // no test depends on another having run first.
    KeltoWriters::RegisterWriters();
    // The result of the cast is null both when no writer was made and when one of another class
    // was. The throw on the next line turns either into a test failure with a message, where a
    // caller would otherwise dereference null.
    auto writer = std::dynamic_pointer_cast<KeltoTextFileWriter>(KeltoSupport::NewFileWriter(input, format, options));
    if (!writer) throw std::runtime_error("no text writer");
    return writer;
}

// The stream of the project file (any form the library reads) into the processor.
void parse(const fs::path& file, const TextEncoding* encoding, const std::shared_ptr<KeltoProcessing>& processor) {
    // A file that cannot be opened as a project throws instead of leaving the processor without
    // events. Otherwise two empty streams could compare as equal and a round trip would pass
    // without having tested anything.
    KeltoFileReader reader;
    if (!reader.Open(FolderItem::FromPath(file))) throw std::runtime_error("not a project file: " + file.string());
    reader.Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr,
                 environment(encoding));
}

// Gives 0 for a file that does not open as a project. The reader here serves only to ask for the
// format; parse() opens the file again with a reader of its own.
int32_t inputFormat(const fs::path& file) {
    KeltoFileReader reader;
    return reader.Open(FolderItem::FromPath(file)) ? reader.InputFormat() : 0;
}

// Runs the sender against a fresh recorder and returns what it noted. Violations are reported with
// EXPECT, so the lines still come back and a later comparison can show where the streams part. The
// sender is a function, so a script, a reader and a tree's replay can all be recorded in the same
// way.
Lines recorded(const std::function<void(const std::shared_ptr<KeltoProcessing>&)>& send) {
    const auto recorder = std::make_shared<RecordingProcessor>();
    send(recorder);
    EXPECT_TRUE(recorder->Violations().empty()) << ::testing::PrintToString(recorder->Violations());
    return recorder->Lines();
}

Lines readBack(const fs::path& textFile, const TextEncoding* encoding) {
    // The assertion inside the lambda leaves only the lambda when the file does not open. The
    // recorder is then empty, readBack returns no lines, and the caller goes on to its own
    // comparison with the failure already noted.
    return recorded([&](const auto& recorder) {
        KeltoTextFileReader reader;
        ASSERT_TRUE(reader.Open(FolderItem::FromPath(textFile)));
        reader.Parse(recorder, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr,
                     environment(encoding));
    });
}

// What a text file cannot tell apart from its source: its own format code, the block lengths that
// it does not keep, a block's payload (which the binary reader offers for every block, a tree for
// none), the encoding that came with a value other than a text, the tag of an encrypted payload
// (read back under 'pObj') and the name that a tree's replay gives a block's end.
Lines comparable(Lines lines) {
    // The patterns are static because building a std::regex is costly and this function runs for
    // each recorded stream, with thousands of lines in some tests.
    static const std::regex format(" format=\\d+");
    static const std::regex payload(" payload=\\S+$");
    // The lookahead (?!Strn) spares the text values: their encoding must survive the round trip
    // and stays in the comparison. For other value types the trailing enc= is cut off, since it
    // says nothing about what the text file stored.
    static const std::regex valueEncoding("^(\\s*ProcessItem '(?!Strn).*) enc=\\S+$");
    static const std::regex payloadTag("^(\\s*ProcessItem 'Ncry' )'....'");
    static const std::regex blockName("^(\\s*BlockLeave .*) name=\"[^\"]*\"");
    for (auto& line : lines) {
        // The recorder indents nested events, so the event's name is looked for behind the blanks.
        // The line itself is changed in place with its indentation, which keeps a difference in
        // nesting visible.
        const std::string event = line.substr(line.find_first_not_of(' '));
        if (event.starts_with("ProcessHeader ")) {
            line = std::regex_replace(line, format, " format=*");
        } else if (event.starts_with("BlockEnter ")) {
            line = std::regex_replace(line, payload, "");
            const size_t header = line.find(" header=$");
            // Finds the length field inside the header's hexadecimal digits: past the nine
            // characters of " header=$", then two digits for each byte before the field. The eight
            // digits replaced below are its four bytes. When there is no header, the sum is
            // meaningless, which is why the next line tests header against npos before it uses
            // length.
            const size_t length = header + std::string_view(" header=$").size() + 2 * Binary::BlockLengthOffset;
            if (header != std::string::npos && length + 8 <= line.size()) line.replace(length, 8, "00000000");
        } else if (event.starts_with("ProcessItem ")) {
            line = std::regex_replace(std::regex_replace(line, valueEncoding, "$1"), payloadTag, "$1'pObj'");
        } else if (event.starts_with("BlockLeave ")) {
            line = std::regex_replace(line, blockName, "$1");
        }
    }
    return lines;
}

// The lines of a file without the byte-order mark and line ends.
Lines fileLines(const fs::path& file) {
    // The mark and the final line end are checked with EXPECT, so a file lacking them is reported
    // and still split. Splitting starts at offset 3, behind the three bytes of the mark. Blank
    // lines are kept as empty strings, and text after the last line end is not returned.
    std::string text = TemporaryFolder::Read(file);
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.ends_with("\n"));
    Lines lines;
    for (size_t start = 3, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The lines of the file's only block, between its start and end lines.
Lines blockContent(const fs::path& file) {
    // Both block lines are matched with their kinds, "/B" and "/b", so this does not work on
    // simplified output. A file without a complete block gives an empty list. With several blocks
    // it would return the first one's content, since the search for the end begins at the start
    // line.
    const Lines lines = fileLines(file);
    const auto start = std::find_if(lines.begin(), lines.end(), [](const auto& line) { return line.starts_with("pObj/B: "); });
    const auto end = std::find(start, lines.end(), "pObj/b: ");
    return start == lines.end() || end == lines.end() ? Lines{} : Lines(start + 1, end);
}

std::string rect(int32_t a, int32_t b, int32_t c, int32_t d) {
    std::string bytes;
    // Each coordinate goes out as four bytes with the highest first, 16 bytes in all, the length
    // that the writer demands of a rect. The cast keeps the two's complement bits, so -20 becomes
    // FF FF FF EC and must come back as -20 in the text line.
    for (const int32_t value : {a, b, c, d}) BigEndian::AppendUInt32(bytes, static_cast<uint32_t>(value));
    return bytes;
}

// Each test gets its own input and output folders. The input file "Demo.rbo" is only named here,
// not created: a test that needs it on disk writes it itself, and the head of the output differs
// by one line between the two situations.
class TextWriterTest : public ::testing::Test {
protected:
    // The script's events, from the input "Demo.rbo", written by a writer for these options.
    fs::path write(const EventScript& script, const std::shared_ptr<KeltoExportOptions>& options,
                   const std::shared_ptr<KeltoParseResults>& results = nullptr) {
        // The writer is made for binary input whatever the script holds, which is why
        // "##OrigFormat:1" stands in the output. Without results the script is sent with null; a
        // test that wants to see reported errors passes its own object.
        const auto writer = newWriter(demo, KeltoExportOptions::FormatBinary, options);
        script.SendTo(*writer, results);
        return writer->LastOutputFile()->NativePath();
    }
    // A script of one 'pObj' block around the members.
    EventScript inBlock(const std::function<void(EventScript&)>& members) const {
        // The header, the block start, the block end and the finish are added here, so the members
        // function must close each group that it opens. The refusal tests need streams that break
        // off or break these rules and therefore build their scripts directly.
        EventScript script;
        script.Header(EventScript::SimulatedHeader(), demo, KeltoExportOptions::FormatBinary).Block("pObj", 1);
        members(script);
        script.EndBlock().Finish();
        return script;
    }
    // Records the script without any writer, as the expected side of a round trip. It passes
    // through comparable() because the side read back does too; masking one side alone would make
    // equal streams differ.
    static Lines events(const EventScript& script) {
        return comparable(recorded([&](const auto& recorder) { script.SendTo(*recorder); }));
    }

    // The folder must be declared before demo, whose initialiser takes its path: members are
    // initialised in the order of their declaration.
    TemporaryFolder input;
    TemporaryFolder output;
    std::shared_ptr<FolderItem> demo = FolderItem::FromPath(input.Path() / "Demo.rbo");
};

TEST_F(TextWriterTest, EachEventBecomesOneLine) {
    // The input has to exist here, because the expected head contains the Mac type and creator
    // line, which is written only for a file that is on disk.
    input.Write("Demo.rbo", "input");
    EventScript script;
    // The values are picked for their edges: a tag with a colon in it, a negative number, a text
    // with blanks at both ends and a separator inside, a tab, a line end, and an empty text. The
    // tab stays in a plain line while the line end forces hexadecimal, since it would otherwise
    // split the line: "a\nb" becomes 610A62.
    script.Header(EventScript::SimulatedHeader(), demo, KeltoExportOptions::FormatBinary)
        .Block("pObj", 258)
        .Text("Name", "Demo")
        .Int("Cont", 5)
        .Int("Numb", -7)
        .Int("a:bc", 2)
        .Item(KeltoItem::TypeRect, "bnds", rect(10, -20, 300, 200))
        .Text("text", " a: b ")
        .Text("tabs", "a\tb")
        .Text("line", "a\nb")
        .Text("empt", "")
        .Group("Icon", 3)
        .Text("name", "pic")
        .Group("Part", 4).Text("data", "x").EndGroup()
        .EndGroup()
        .Text("Name", "After")
        .EndBlock()
        .Block("pObj", 259, 1)
        .Item(static_cast<int32_t>(RBTag::Code("Ncry")), "pObj", "secret")
        .EndBlock()
        .Finish();
    const fs::path file = write(script, textOptions(output.Path(), TextEncoding::UTF8()));
    EXPECT_EQ(file, output.Path() / "Demo.rbvx");

    const Lines lines = fileLines(file);
    ASSERT_FALSE(lines.empty());
    // The first line holds a part between angle brackets that the test does not fix, so just its
    // start and end are checked. The comparison at the end begins with the second line for the
    // same reason.
    EXPECT_TRUE(lines[0].starts_with("##RBvx-PrjText#2# - <") && lines[0].ends_with(">")) << lines[0];
    // In the Icon group the printable "pic" is expected in hexadecimal, as is the "x" in the group
    // nested in it, and after the group's end "Name" is a plain text again. The group lines carry
    // no IDs although the script gives 3 and 4, because textOptions suppresses them by default.
    // The encrypted item changes its tag: it was sent as type 'Ncry' and goes out as base64 under
    // "/e".
    const Lines expected = {
        "##OrigFileName:Demo.rbo",
        "##OrigFormat:1",
        "##MacType,Creator:" + demo->MacType() + "," + demo->MacCreator(),
        "##Format:1#",
        T::FileHeader(),
        T::BlockStart("pObj", 258),
        " Name/S: Demo",
        " Cont/N: 5",
        " Numb/N: -7",
        " a:bc/N: 2",
        " bnds/R: 10,-20,300,200",
        " text/S:  a: b ",
        " tabs/S: a\tb",
        " line/h: 610A62",
        " empt/S: ",
        " Icon/G: ",
        "  name/h: 706963",
        "  Part/G: ",
        "   data/h: 78",
        "  Part/g: ",
        " Icon/g: ",
        " Name/S: After",
        "pObj/b: ",
        T::BlockStart("pObj", 259, true),
        " pObj/e: c2VjcmV0",
        "pObj/b: ",
        T::End(),
        "##RBvx-End#",
    };
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), expected);
}

TEST_F(TextWriterTest, OnlyAnExistingInputGetsTheMacTypeLineAndDeepNestingStopsAt44Blanks) {
    const EventScript script = inBlock([](EventScript& s) {
        // A member of the block has one blank and each open group adds one, so the number inside
        // 50 groups would stand behind 51 blanks. The expected line has 44, the limit. The
        // read-back then shows that the nesting survives although the blanks no longer tell the
        // depth.
        for (int level = 0; level < 50; ++level) s.Group("Grup", 0);
        s.Int("deep", 1);
        for (int level = 0; level < 50; ++level) s.EndGroup();
    });
    const fs::path file = write(script, textOptions(output.Path(), TextEncoding::UTF8()));
    const Lines lines = fileLines(file);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("##MacType"); }), 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(44, ' ') + "deep/N: 1"), lines.end());
    EXPECT_EQ(comparable(readBack(file, nullptr)), events(script));
}

// Hands the events on to the writer; notes what the output folder's files hold when the block ends.
class BlockEndWatch : public EventsOnly {
public:
    BlockEndWatch(std::shared_ptr<KeltoProcessing> writer, fs::path folder)
        : EventsOnly(std::move(writer)), mFolder(std::move(folder)) {}
    // The sizes are taken before the event is handed on. What the writer puts into the file as its
    // answer to the block's end is thus not counted, and the sum shows what had already gone out
    // while the members came in.
    void BlockLeave(uint32_t tag, int32_t id, const std::string& name, const std::shared_ptr<FolderItem>& file) override {
        for (const auto& entry : fs::directory_iterator(mFolder)) {
            // The sum covers whatever the folder holds, because the writer may use another name
            // until the file is complete. It is never reset, so the figure has a clear meaning
            // just for a script with one block.
            bytesAtBlockEnd += entry.file_size();
        }
        EventsOnly::BlockLeave(tag, id, name, file);
    }
    uintmax_t bytesAtBlockEnd = 0;

private:
    fs::path mFolder;
};

// A large block's lines go out in pieces as it is written, not all when it ends: each line once,
// in order, up to the end line.
TEST_F(TextWriterTest, ManyLinesReachTheFileEachOnceInOrder) {
    // The total must lie well above the 1 MiB demanded below, or the test could not tell early
    // output from output at the end. With a five-digit number a group takes 57 bytes: its four
    // lines have 9, 15, 20 and 9 characters, each followed by a line end.
    constexpr int kGroups = 30000;  // some 1.6 MB of lines
    const EventScript script = inBlock([](EventScript& s) {
        for (int group = 0; group < kGroups; ++group) {
            s.Group("Grup", 0).Int("Numb", group).Text("text", "line " + std::to_string(group)).EndGroup();
        }
    });
    Lines expected;
    for (int group = 0; group < kGroups; ++group) {
        expected.insert(expected.end(), {" Grup/G: ", "  Numb/N: " + std::to_string(group),
                                         "  text/S: line " + std::to_string(group), " Grup/g: "});
    }
    const auto writer = newWriter(demo, KeltoExportOptions::FormatBinary, textOptions(output.Path(), TextEncoding::UTF8()));
    BlockEndWatch watch(writer, output.Path());
    // The script goes to the watch, which passes it to the writer. The writer itself is kept to
    // ask for its output file afterwards.
    script.SendTo(watch);
    EXPECT_GE(watch.bytesAtBlockEnd, std::uintmax_t{1} << 20);
    const Lines lines = fileLines(writer->LastOutputFile()->NativePath());
    const auto first = std::find(lines.begin(), lines.end(), expected.front());
    // This must be an assertion, since the iterator sums below would run past the end of a shorter
    // file. The 3 stands for the block's end line, the file's end item and the closing mark. The
    // last comparison runs to the end of the file and so rules out repeated or left-over lines.
    ASSERT_GE(std::distance(first, lines.end()), static_cast<std::ptrdiff_t>(expected.size()) + 3);
    EXPECT_EQ(Lines(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(Lines(first + static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
              (Lines{"pObj/b: ", T::End(), "##RBvx-End#"}));
}

// Each group is written folded as given, or (without folded lines) exactly as in the plain
// format; either way the file reads back to the events written.
struct FoldCase {
    // An empty folded value means that the group must stay unfolded; the expectation is then the
    // plain output of the same script and needs no second listing.
    const char* name;
    std::function<void(EventScript&)> members;
    std::optional<Lines> folded;
};

// Each pair is a tag and its text, in the order of the stream. The breakpoint tag 'srbp' is sent
// as an integer converted with std::stoi, so its text has to be a number. The order of the pairs
// matters, because some folding cases differ in nothing but the place of a breakpoint.
void sourceGroup(EventScript& script, const std::vector<std::pair<const char*, std::string>>& items) {
    script.Group("sorc", 0);
    for (const auto& [tag, text] : items) {
        if (std::string_view(tag) == "srbp") {
            script.Int(tag, std::stoi(text));
        } else {
            script.Text(tag, text);
        }
    }
    script.EndGroup();
}

// Folding has two forms. A group whose members all fit in one line becomes "/D" with the members
// in brackets. A source group becomes "/d", with its other members in the first line, the source
// lines below and a closing bracket on its own. A group holding another group, such as Meth in the
// first case, keeps its start and end lines, while the groups in it fold on their own.
TEST_F(TextWriterTest, OptimizedGroupsFoldOnlyWhatReadsBackInPlace) {
    // The cases without folded lines are groups that the short form could not give back exactly. A
    // breakpoint is kept in the first line as a number and is read back behind its source line:
    // with x, y and breakpoint 0 it would return after x, though it was sent after y. Source that
    // carries its own leading blank or looks like the closing bracket would be misread too.
    const std::vector<FoldCase> cases = {
        {"the worked example",
         [](EventScript& s) {
             s.Text("Name", "Demo").Int("Cont", 5);
             s.Group("PDef", 0).Text("name", "Width").Int("PVal", 300).EndGroup();
             s.Group("Meth", 0).Text("name", "Foo");
             // Source lines start with two tabs, and the body of a Sub or an If gets one more.
             // That indentation belongs to the layout, not to the text: "x = 1" is sent without
             // blanks, written behind three tabs, and read back without them.
             sourceGroup(s, {{"srcl", "Sub Foo()"}, {"srcl", "x = 1"}, {"srcl", "End Sub"}});
             s.EndGroup();
         },
         Lines{" Name/S: Demo", " Cont/N: 5", " PDef/D: (name/S: Width, PVal/N: 300)", " Meth/G: ", "  name/S: Foo",
               "  sorc/d: (", "\t\tSub Foo()", "\t\t\tx = 1", "\t\tEnd Sub", "  )", " Meth/g: "}},
        {"an empty group", [](EventScript& s) { s.Group("Meth", 0).EndGroup(); }, Lines{" Meth/D: ()"}},
        {"a member with the separator, beside a sibling",
         [](EventScript& s) {
             // The members in brackets are parted by a comma and a blank. "a, b" contains exactly
             // that and would be cut in two on reading, so its group stays open; "a,b" lacks the
             // blank and folds. The two siblings show that the choice is made for each group by
             // itself.
             s.Group("PDef", 0).Text("name", "a, b").EndGroup();
             s.Group("PDef", 0).Text("name", "a,b").EndGroup();
         },
         Lines{" PDef/G: ", "  name/S: a, b", " PDef/g: ", " PDef/D: (name/S: a,b)"}},
        {"inline members first, breakpoints after their source line",
         [](EventScript& s) {
             sourceGroup(s, {{"srcl", "\x01"}, {"srcl", "If a Then"}, {"srcl", "b = 1 "}, {"srbp", "1"},
                             {"srbp", "1"}, {"srcl", "End If"}});
         },
         Lines{" sorc/d: (srcl/h: 01, srbp/N: 1, srbp/N: 1", "\t\tIf a Then", "\t\t\tb = 1 ", "\t\tEnd If", " )"}},
        {"source indented with a blank", [](EventScript& s) { sourceGroup(s, {{"srcl", "Sub A()"}, {"srcl", " x"}}); },
         std::nullopt},
        {"a directive", [](EventScript& s) { sourceGroup(s, {{"srcl", "#If True"}}); }, std::nullopt},
        {"a closing line", [](EventScript& s) { sourceGroup(s, {{"srcl", ") "}}); }, std::nullopt},
        {"a note before the source", [](EventScript& s) { sourceGroup(s, {{"ntln", "note"}, {"srcl", "x"}}); },
         std::nullopt},
        {"a hex line after the source", [](EventScript& s) { sourceGroup(s, {{"srcl", "x"}, {"srcl", "\x01"}}); },
         std::nullopt},
        {"no source", [](EventScript& s) { sourceGroup(s, {{"name", "x"}}); }, std::nullopt},
        {"a breakpoint away from its line",
         [](EventScript& s) { sourceGroup(s, {{"srcl", "x"}, {"srcl", "y"}, {"srbp", "0"}}); }, std::nullopt},
        {"a breakpoint before any source", [](EventScript& s) { sourceGroup(s, {{"srbp", "0"}, {"srcl", "x"}}); },
         std::nullopt},
        {"a last inline member ending in a blank", [](EventScript& s) { sourceGroup(s, {{"name", "x "}, {"srcl", "y"}}); },
         std::nullopt},
    };
    for (const auto& fold : cases) {
        SCOPED_TRACE(fold.name);
        const EventScript script = inBlock(fold.members);
        // The plain form needs a folder of its own, because both writes produce a file with the
        // same name. The optimised file is replaced from one case to the next.
        TemporaryFolder plainFolder;
        const Lines plain = blockContent(write(script, textOptions(plainFolder.Path(), TextEncoding::UTF8())));
        const fs::path file = write(script, textOptions(output.Path(), TextEncoding::UTF8(), true));
        // The format line has index 3 because the input does not exist in this test: the
        // identifier, the file name and the original format precede it. With the Mac type line it
        // would move to index 4.
        EXPECT_EQ(fileLines(file)[3], "##Format:2#");
        EXPECT_EQ(blockContent(file), fold.folded.value_or(plain));
        // The layout alone would not prove that a fold is correct. Reading the file back and
        // comparing the events checks the members' order and values, also for the cases that must
        // stay unfolded.
        EXPECT_EQ(comparable(readBack(file, nullptr)), events(script));
    }
}

TEST_F(TextWriterTest, ShownGroupIDsLeadTheGroupLines) {
    // The IDs 7, -8 and 9 check that a negative number is kept. In the open form the ID is
    // repeated on the group's end line; in the folded forms it is written once, between the kind
    // and the opening bracket.
    const EventScript script = inBlock([](EventScript& s) {
        s.Group("PDef", 7).Text("name", "Width").EndGroup();
        s.Group("Meth", -8).Group("sorc", 9).Text("srcl", "x").EndGroup().EndGroup();
    });
    for (const bool optimized : {false, true}) {
        SCOPED_TRACE(optimized);
        TemporaryFolder folder;
        const fs::path file = write(script, textOptions(folder.Path(), TextEncoding::UTF8(), optimized, true));
        const Lines expected = optimized ? Lines{" PDef/D: 7 (name/S: Width)", " Meth/G: -8", "  sorc/d: 9 (", "\t\tx",
                                                 "  )", " Meth/g: -8"}
                                         : Lines{" PDef/G: 7", "  name/S: Width", " PDef/g: 7", " Meth/G: -8",
                                                 "  sorc/G: 9", "   srcl/S: x", "  sorc/g: 9", " Meth/g: -8"};
        EXPECT_EQ(blockContent(file), expected);
        EXPECT_EQ(comparable(readBack(file, nullptr)), events(script));
    }
}

TEST_F(TextWriterTest, SimplifiedLinesLeaveOutKindsAndTheUTF8Mark) {
    auto options = textOptions(output.Path(), TextEncoding::UTF8());
    options->simplifiedTxtOutput = true;
    const fs::path file = write(inBlock([](EventScript& s) {
                                    // Two values are sent under the same tag. 134217984, which is
                                    // 0x08000100, is the UTF-8 mark and leaves no line, while 0
                                    // does, so the omission depends on the value and not on the
                                    // tag.
                                    s.Int("Enco", 134217984).Int("Enco", 0).Text("Name", "x");
                                    s.Group("PDef", 0).EndGroup();
                                }),
                                options);
    const Lines lines = fileLines(file);
    // Guards the step over the four head lines: begin() + 4 would be invalid for a shorter file.
    ASSERT_GE(lines.size(), 4u);
    // Without kinds the start and the end of a group look the same, " PDef: " twice, and so do a
    // number and a text. The same holds for the end of the block, which differs from its start
    // just by the missing header digits.
    EXPECT_EQ(Lines(lines.begin() + 4, lines.end()),
              (Lines{RBTag::ToStr(RBTag::ZeRE) + ": " + T::Hex(EventScript::SimulatedHeader()),
                     "pObj: " + T::BlockHeaderHex("pObj", 1), " Enco: 0", " Name: x", " PDef: ", " PDef: ", "pObj: ",
                     RBTag::ToStr(RBTag::ZeRE) + ": ", "##RBvx-End#"}));
    KeltoTextFileReader reader;
    // The reader still accepts the file on opening; the refusal comes from Parse. Both halves
    // matter, since a failure to open would make the expected exception prove nothing about the
    // lines without kinds.
    ASSERT_TRUE(reader.Open(FolderItem::FromPath(file)));
    EXPECT_THROW(reader.Parse(std::make_shared<RecordingProcessor>(), std::make_shared<KeltoParseResults>(),
                              KeltoParsing::ParseMainFileOnly, nullptr, nullptr),
                 KeltoException);
}

TEST_F(TextWriterTest, RefusedStreamsLeaveNoFileAndTheEarlierOneAlone) {
    // Most refusals concern the events, so the header and the input name have defaults that are
    // valid. The last two entries replace them and send no further event: there the header event
    // itself must be refused.
    struct Refusal {
        const char* message;
        std::function<void(EventScript&)> events;
        std::string header = EventScript::SimulatedHeader();
        std::string inputName = "Demo.rbo";
    };
    // The messages are compared in full. Tags and value types appear in them as hexadecimal digits
    // of their four bytes, so 'a/bc' is $612F6263; this keeps a message readable when the tag
    // holds a tab or a line end. The refused tags contain a slash, a colon with a blank, or start
    // with "#" or a tab, each of which has a meaning of its own in a text line.
    const std::vector<Refusal> refusals = {
        {"me.groupLevel=0", [](EventScript& s) { s.Block("pObj", 1).Group("Meth", 0).EndBlock(); }},
        {"ProcessItem outside a block", [](EventScript& s) { s.Int("flag", 1); }},
        {"block header must be 32 bytes long",
         [](EventScript& s) { s.BlockWithHeader("pObj", 1, EventScript::BlockHeader("pObj", 1) + "xxxx"); }},
        {"wrong id in block header", [](EventScript& s) { s.BlockWithHeader("pObj", 1, EventScript::BlockHeader("pObj", 2)); }},
        {"block header is not specifying encryption",
         [](EventScript& s) { s.Block("pObj", 1).Item(static_cast<int32_t>(RBTag::Code("Ncry")), "pObj", "x"); }},
        {"encrypted block has unencrypted items", [](EventScript& s) { s.Block("pObj", 1, 1).Int("flag", 1); }},
        {"len must be 4 for ints", [](EventScript& s) { s.Block("pObj", 1).Item(KeltoItem::TypeInt, "flag", "12"); }},
        {"len must be 16 for rects", [](EventScript& s) { s.Block("pObj", 1).Item(KeltoItem::TypeRect, "bnds", "1"); }},
        {"tag $612F6263 can not be written in a text line", [](EventScript& s) { s.Block("pObj", 1).Int("a/bc", 1); }},
        {"tag $23616263 can not be written in a text line", [](EventScript& s) { s.Block("pObj", 1).Int("#abc", 1); }},
        {"tag $61623A20 can not be written in a text line", [](EventScript& s) { s.Block("pObj", 1).Int("ab: ", 1); }},
        {"tag $09616263 can not be written in a text line", [](EventScript& s) { s.Block("pObj", 1).Int("\tabc", 1); }},
        // A type without kind goes out in its "?" line as its four bytes.
        {"value type $410A4243 can not be written in a text line",
         [](EventScript& s) { s.Block("pObj", 1).Item(static_cast<int32_t>(RBTag::Code("A\nBC")), "Bdat", "x"); }},
        {"value type $41420D43 can not be written in a text line",
         [](EventScript& s) { s.Block("pObj", 1).Item(static_cast<int32_t>(RBTag::Code("AB\rC")), "Bdat", "x"); }},
        {"value type $413A2042 can not be written in a text line",
         [](EventScript& s) { s.Block("pObj", 1).Item(static_cast<int32_t>(RBTag::Code("A: B")), "Bdat", "x"); }},
        {"not a valid prj header", [](EventScript&) {}, "ZeRX"},
        {"the file name holds a line end, which a text project cannot store", [](EventScript&) {},
         EventScript::SimulatedHeader(), "De\rmo.rbo"},
    };
    // This file has the name that the writer would give its output. It must survive each refusal
    // with its content, so a writer may not open or empty it before the whole stream has been
    // accepted.
    output.Write("Demo.rbvx", "earlier");
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        EventScript script;
        const auto inputFile = demo->Parent()->Child(refusal.inputName);
        script.Header(refusal.header, inputFile, KeltoExportOptions::FormatBinary);
        refusal.events(script);
        // Stays empty when nothing is thrown, and the comparison below then fails. An exception of
        // another type is not caught here and ends the test.
        std::string message;
        {
            // The writer lives in an inner scope so that it is destroyed before the folder is
            // looked at. Whatever it had begun to write must be gone by then, including what its
            // destructor removes. It is made outside the try block, so a failure to create it
            // cannot pass for a refusal of the stream.
            const auto writer =
                newWriter(inputFile, KeltoExportOptions::FormatBinary, textOptions(output.Path(), TextEncoding::UTF8()));
            try {
                script.SendTo(*writer);
            } catch (const KeltoException& error) {
                EXPECT_EQ(error.Where(), "KeltoTextFileWriter");
                message = error.Msg();
            }
        }
        EXPECT_EQ(message, refusal.message);
        // Lists the whole folder, so a left-over file under another name fails the test as well.
        EXPECT_EQ(Entries(output.Path()), Lines{"Demo.rbvx"});
        EXPECT_EQ(TemporaryFolder::Read(output.Path() / "Demo.rbvx"), "earlier");
    }
}

// It does not replace writeItem, and says so: its item lines are built in place.
class BlockLinesWriter : public KeltoTextFileWriter {
public:
    explicit BlockLinesWriter(std::shared_ptr<KeltoExportOptions> options)
        : KeltoTextFileWriter(std::move(options), ItemLines::BuiltInPlace) {}
    std::vector<Lines> blocks;
    std::vector<int32_t> containers;
    bool ended = false;

protected:
    // Returns true without calling the base class, which lets the stream go on without an output
    // file being opened. Together with the replaced BlockComplete and FileEnd this keeps the
    // output folder empty.
    bool FileStart(const KeltoDataRef*) override { return true; }
    // The lines come with the format line first, then the block's start line, the members and the
    // end line. They are copied, since the reference is promised for the call alone.
    void BlockComplete(const Lines& lines, const std::string&, uint32_t, int32_t, bool, int32_t containerID,
                       const std::shared_ptr<FolderItem>&) override {
        blocks.push_back(lines);
        containers.push_back(containerID);
    }
    void FileEnd() override { ended = true; }
};

TEST_F(TextWriterTest, ASubclassCanTakeTheLinesBlockByBlock) {
    EventScript script;
    script.Header(EventScript::SimulatedHeader(), demo, KeltoExportOptions::FormatBinary).Block("pObj", 1).Int("Cont", 5);
    // The nested 'Cont' is there to be ignored: the container ID comes from the items directly in
    // the block. The first block therefore gives 5 and not 9. The second one has two of them, 3
    // and then 4, and the later one counts.
    script.Group("Ctrl", 0).Int("Cont", 9).EndGroup();
    sourceGroup(script, {{"srcl", "Sub A()"}, {"srcl", "End Sub"}});
    script.EndBlock().Block("pObj", 2).Int("Cont", 3).Int("Cont", 4).EndBlock().Finish();
    for (const bool optimized : {false, true}) {
        SCOPED_TRACE(optimized);
        const auto writer =
            std::make_shared<BlockLinesWriter>(textOptions(output.Path(), TextEncoding::UTF8(), optimized));
        // The script keeps its events and can be sent repeatedly, here once for each format, with
        // a new writer each time so that the collected blocks do not mix.
        script.SendTo(*writer);
        const Lines first = optimized ? Lines{"##Format:2#", T::BlockStart("pObj", 1), " Cont/N: 5",
                                              " Ctrl/D: (Cont/N: 9)", " sorc/d: (", "\t\tSub A()", "\t\tEnd Sub",
                                              " )", "pObj/b: "}
                                      : Lines{"##Format:1#", T::BlockStart("pObj", 1), " Cont/N: 5", " Ctrl/G: ",
                                              "  Cont/N: 9", " Ctrl/g: ", " sorc/G: ", "  srcl/S: Sub A()",
                                              "  srcl/S: End Sub", " sorc/g: ", "pObj/b: "};
        // The second block begins with the format line again, so each list of lines can be
        // understood without the ones before it.
        const Lines second = {optimized ? "##Format:2#" : "##Format:1#", T::BlockStart("pObj", 2), " Cont/N: 3",
                              " Cont/N: 4", "pObj/b: "};
        EXPECT_EQ(writer->blocks, (std::vector<Lines>{first, second}));
        EXPECT_EQ(writer->containers, (std::vector<int32_t>{5, 4}));
        EXPECT_TRUE(writer->ended);
        EXPECT_TRUE(Entries(output.Path()).empty());
    }
}

// A large block goes out in pieces while groups stay open around all of it, and the groups
// folded inside it come out whole, to a file and to a subclass taking the lines block by block.
// Each method's long texts make most of its bytes, so that the pieces go out at the start of a
// group that folds (after its method's name) and at the end of one that has folded.
TEST_F(TextWriterTest, GroupsFoldAcrossTheHandOversOfALargeBlock) {
    constexpr int kMethods = 2000;  // some 4 MB of lines
    // The number stands at both ends of the 1000 dots. A text that was cut, or joined with part of
    // another at a hand-over, would then differ from the expected line at one end. Two such texts
    // for each of the 2000 methods give about 4 MB.
    const auto longText = [](const std::string& number) { return number + std::string(1000, '.') + number; };
    const EventScript script = inBlock([&](EventScript& s) {
        // The Ctrl group is opened before the first method and closed after the last, so it is
        // open at each hand-over. It cannot fold, as it contains groups, and its start line can go
        // out long before its end is known.
        s.Group("Ctrl", 0);
        for (int method = 0; method < kMethods; ++method) {
            const std::string number = std::to_string(method);
            s.Group("Meth", 0).Text("name", longText(number));
            sourceGroup(s, {{"srcl", "Sub M" + number + "()"}, {"srcl", "x = " + number}, {"srcl", "End Sub"}});
            s.Group("PDef", 0).Text("name", longText(number)).Int("PVal", method).EndGroup();
            s.EndGroup();
        }
        s.EndGroup();
    });
    Lines expected = {" Ctrl/G: "};
    for (int method = 0; method < kMethods; ++method) {
        const std::string number = std::to_string(method);
        expected.insert(expected.end(), {"  Meth/G: ", "   name/S: " + longText(number), "   sorc/d: (",
                                         "\t\tSub M" + number + "()", "\t\t\tx = " + number, "\t\tEnd Sub", "   )",
                                         "   PDef/D: (name/S: " + longText(number) + ", PVal/N: " + number + ")",
                                         "  Meth/g: "});
    }
    expected.push_back(" Ctrl/g: ");

    {
        SCOPED_TRACE("to a file");
        const auto writer = newWriter(demo, KeltoExportOptions::FormatBinary,
                                      textOptions(output.Path(), TextEncoding::UTF8(), true));
        BlockEndWatch watch(writer, output.Path());
        script.SendTo(watch);
        // Shows that pieces really went out before the block ended. Without this the content check
        // below could pass with a writer that holds the whole block, and the folding across
        // hand-overs would not have been exercised.
        EXPECT_GE(watch.bytesAtBlockEnd, std::uintmax_t{1} << 20);
        EXPECT_EQ(blockContent(writer->LastOutputFile()->NativePath()), expected);
    }
    {
        SCOPED_TRACE("block by block");
        TemporaryFolder folder;
        const auto writer = std::make_shared<BlockLinesWriter>(textOptions(folder.Path(), TextEncoding::UTF8(), true));
        script.SendTo(*writer);
        ASSERT_EQ(writer->blocks.size(), 1u);
        const Lines& lines = writer->blocks.front();
        ASSERT_GE(lines.size(), 3u);
        // Leaves out the format line and the block's start line at the front and the end line at
        // the back, which makes the rest comparable with what blockContent gives for the file. The
        // assertion before it ensures that these three exist.
        EXPECT_EQ(Lines(lines.begin() + 2, lines.end() - 1), expected);
    }
}

// A subclass that replaces writeItem gets every item line through it, values and groups included,
// whether the block comes as events or from a tree: it need not say anything for it.
class ItemLinesWriter : public KeltoTextFileWriter {
public:
    using KeltoTextFileWriter::KeltoTextFileWriter;
    Lines lines;

protected:
    void writeItem(std::string_view kind, uint32_t tag, std::string_view text, TextCheck check) override {
        // The line is noted before the base class gets it, without indentation, and then passed on
        // unchanged with its check. The file is written as usual, so the noted lines can be
        // compared with those that really arrive in it.
        lines.push_back(RBTag::ToStr(tag) + "/" + std::string(kind) + ": " + std::string(text));
        KeltoTextFileWriter::writeItem(kind, tag, text, check);
    }
};

TEST_F(TextWriterTest, ASubclassGetsEveryItemLineThroughWriteItem) {
    const EventScript script = inBlock([](EventScript& s) {
        s.Int("Cont", 5).Group("Ctrl", 0).Text("Name", "x").Text("data", "\x01").EndGroup();
    });
    const auto builder = std::make_shared<KeltoItemsTreeBuilder>(false);
    script.SendTo(*builder);
    // The tree is built from the same script and replayed into a second writer. Sending a tree may
    // take another way through the writer than single events do, and both must end in the replaced
    // method.
    const auto tree = builder->ItemsTree();
    const std::vector<std::pair<const char*, std::function<void(const std::shared_ptr<KeltoProcessing>&)>>> sources = {
        {"events", [&](const auto& writer) { script.SendTo(*writer); }},
        {"tree",
         [&](const auto& writer) {
             tree->Parse(writer, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseStoredExternals, nullptr,
                         nullptr);
         }},
    };
    for (const auto& [name, send] : sources) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const auto writer = std::make_shared<ItemLinesWriter>(textOptions(folder.Path(), TextEncoding::UTF8()));
        send(writer);
        Lines items = fileLines(writer->LastOutputFile()->NativePath());
        // Removes the head up to and including the format line, as these lines are not items and
        // do not pass through writeItem. The closing mark is removed next for the same reason.
        items.erase(items.begin(), std::find(items.begin(), items.end(), "##Format:1#") + 1);
        items.pop_back();  // the end line
        for (auto& line : items) line.erase(0, line.find_first_not_of(' '));
        EXPECT_EQ(writer->lines, items);
        // The nine are the file header, the block start, 'Cont', the group's start, its two
        // members, the group's end, the block's end and the file's end item. The count also guards
        // against two empty lists being equal.
        EXPECT_EQ(items.size(), 9u);
    }
}

// A line end is found wherever it stands in a text of any length (the texts are tested in
// words of eight bytes, and a short text's bytes put together in one).
TEST_F(TextWriterTest, ALineTextHoldingALineEndAnywhereIsRefused) {
    // The using declaration makes the protected method callable from the test, which can then try
    // texts without building a stream for each.
    struct LineWriter : KeltoTextFileWriter {
        using KeltoTextFileWriter::KeltoTextFileWriter;
        using KeltoTextFileWriter::writeItem;
    };
    LineWriter writer(textOptions(output.Path(), TextEncoding::UTF8()));
    // The sizes reach from a text shorter than one word over exact multiples, 8 and 16, to two
    // words with three bytes left over. Each position in each size is tried with both line ends,
    // so a byte skipped between the words and the rest would show up. The unchanged text is tried
    // first, to rule out that everything is refused.
    for (size_t size = 1; size <= 19; ++size) {
        const std::string plain(size, 'a');
        EXPECT_NO_THROW(writer.writeItem("S", RBTag::Code("srcl"), plain)) << size;
        for (size_t at = 0; at < size; ++at) {
            for (const char lineEnd : {'\n', '\r'}) {
                std::string text = plain;
                text[at] = lineEnd;
                EXPECT_THROW(writer.writeItem("S", RBTag::Code("srcl"), text), KeltoException) << size << " " << at;
            }
        }
    }
}

TEST_F(TextWriterTest, AValueOfAnotherTypeIsReportedAndNoFileIsWritten) {
    // The "?" line that no reader takes: an error, so the export puts no file in place.
    const auto results = std::make_shared<KeltoParseResults>();
    // The unknown type is followed by an ordinary item on purpose: it is reported and the stream
    // goes on, in contrast to the refusals, which throw.
    const auto stream = inBlock([](EventScript& s) {
        s.Item(static_cast<int32_t>(RBTag::Code("Blok")), "Bdat", "\x01\xFF").Int("flag", 1);
    });
    const auto lines = std::make_shared<BlockLinesWriter>(textOptions(output.Path(), TextEncoding::UTF8()));
    stream.SendTo(*lines, results, environment(TextEncoding::UTF8()));
    ASSERT_EQ(lines->blocks.size(), 1u);
    // Index 2 is the first member, behind the format line and the block start. The type's four
    // characters follow the question mark and the bytes are written in hexadecimal.
    EXPECT_EQ(lines->blocks[0][2], " Bdat/?Blok: 01FF");
    EXPECT_EQ(results->errMsgs, (Lines{"Unknown value type Blok passed with tag Bdat"}));

    output.Write("Demo.rbvx", "earlier");
    const auto fileResults = std::make_shared<KeltoParseResults>();
    // The same stream now goes to a real file. No exception marks the failure here: the recorded
    // error alone must keep the new file from replacing the earlier one.
    write(stream, textOptions(output.Path(), TextEncoding::UTF8()), fileResults);
    EXPECT_EQ(fileResults->errMsgs.size(), 1u);
    EXPECT_EQ(Entries(output.Path()), Lines{"Demo.rbvx"});
    EXPECT_EQ(TemporaryFolder::Read(output.Path() / "Demo.rbvx"), "earlier");
}

// --- projects read, written as text and read again ---

// Group IDs as a written binary file numbers them, so that the binary and text forms agree.
std::string macRomanProject() {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1)
        .Strn("Name", "Main")
        .BeginGroup("PDef", 3).Strn("name", "Size").Int("PVal", 42).EndGroup()
        .Rect("bnds", 10, 20, 300, 200)
        .EndBlock();
    // The literal is split after \xA7 because a hexadecimal escape takes in as many digits as
    // follow, and the "e" of the next word is one. The same split appears in the other fixtures.
    // 'Bdat' is built with an explicit length, as its first byte is zero and would otherwise end
    // the string. The source line with leading blanks keeps its group from folding in the
    // optimised runs.
    writer.BeginBlock("pObj", 2)
        .Strn("Name", "Window1")
        .BeginGroup("Ctrl", 9)
        .BeginGroup("PDef", 10).Strn("name", "Caption").Strn("PVal", "Gr\x9F\xA7" "e, oder?").EndGroup()
        .BeginGroup("Meth", 13)
        .Strn("name", "Open")
        .BeginGroup("sorc", 14).Strn("srcl", "Sub Open()").Strn("srcl", "  x = 1").Strn("srcl", "End Sub").EndGroup()
        .EndGroup()
        .BeginGroup("Icon", 20).Strn("name", "pic").EndGroup()
        .EndGroup()
        .Strn("Bdat", std::string("\x00\x9F\xFF", 3))
        .Strn("text", "")
        .EndBlock();
    // The encrypted block and the external reference bring in the two kinds of block that do not
    // consist of plain members, so the round trip covers their events as well.
    writer.EncryptedBlock("pObj", 3, "secret payload");
    writer.ExternalReference("pExt", 4, "Ext", 1, {{RBTag::Code("ppth"), "Ext.rbo"}});
    return writer.Bytes();
}

std::string utf8Project() {
    // The source group has one line and the breakpoint 0 right behind it, so it can fold. The
    // number under 'DEnc' is the same 0x08000100 that the test of simplified lines sends; here it
    // must be written and read back like any other.
    return BinaryProjectWriter()
        .BeginBlock("Proj", 1)
        .Strn("Name", "Gr\xC3\xBC\xC3\x9F" "e")
        .Strn("PSIV", "2008")
        .Int("DEnc", 0x08000100)
        .BeginGroup("Meth", 2).BeginGroup("sorc", 3).Strn("srcl", "Sub A()").Int("srbp", 0).EndGroup().EndGroup()
        .EndBlock()
        .Bytes();
}

std::string textProject() {
    // The input uses the folded forms already. The plain runs must therefore unfold them, and the
    // optimised ones fold them again. The breakpoint 0 stands before the source in the file and
    // arrives after "Sub Foo()" in the events.
    return T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"},
                   {T::FileHeader(), T::BlockStart("pObj", 258), " Name/S: Demo", " Cont/N: 5",
                    " PDef/D: 4 (name/S: Width, PVal/N: 300)", " Meth/G: 5", "  name/S: Foo", "  sorc/d: 6 (srbp/N: 0",
                    "\t\tSub Foo()", "\t\tEnd Sub", "  )", " Meth/g: 5", " bnds/R: 1,2,3,4", " data/h: 00FF",
                    "pObj/b: ", T::BlockStart("pObj", 259, true), " pObj/e: " + T::Base64("payload"), "pObj/b: ",
                    T::End()});
}

struct Project {
    const char* name;
    std::string bytes;
    const TextEncoding* encoding;
};

// Parameters: the optimised format, and a tree's replay in place of the reader's stream.
class TextRoundTripTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    bool optimized() const { return std::get<0>(GetParam()); }
    bool fromTree() const { return std::get<1>(GetParam()); }

    // The events that the writer gets for the file, and the text file it writes from them.
    std::pair<Lines, fs::path> written(const fs::path& file, const TextEncoding* encoding) {
        // Group IDs are shown because the fixtures carry real ones, and suppressed IDs could not
        // be compared after reading.
        const auto options = textOptions(output.Path(), encoding, optimized(), true);
        if (fromTree()) {
            const auto builder = std::make_shared<KeltoItemsTreeBuilder>(false);
            parse(file, encoding, builder);
            const auto tree = builder->ItemsTree();
            // Used twice, once for the writer and once for the recorder. The events returned are
            // thus those of the replay and not those of the file, so a difference between a tree
            // and its source does not count against the writer.
            const auto replay = [&](const std::shared_ptr<KeltoProcessing>& processor) {
                tree->Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseStoredExternals,
                            nullptr, nullptr);
            };
            // The original file and the input format come from the tree, as they would for a
            // caller that has nothing but the tree.
            const auto writer = newWriter(tree->OrigFileRef(), tree->InputFormat(), options);
            replay(writer);
            return {recorded(replay), writer->LastOutputFile()->NativePath()};
        }
        const auto writer = newWriter(FolderItem::FromPath(file), inputFormat(file), options);
        parse(file, encoding, writer);
        // The file is parsed a second time to record what the writer was given. This relies on the
        // reader sending the same events for the same file.
        return {recorded([&](const auto& recorder) { parse(file, encoding, recorder); }),
                writer->LastOutputFile()->NativePath()};
    }

    TemporaryFolder input;
    TemporaryFolder output;
};

TEST_P(TextRoundTripTest, FixtureProjectsReadBackToTheSameEvents) {
    const Project projects[] = {
        {"Main.rbp", macRomanProject(), TextEncoding::MacRoman()},
        {"Unicode.rbp", utf8Project(), TextEncoding::UTF8()},
        {"Demo.rbvx", textProject(), TextEncoding::UTF8()},
    };
    for (const auto& project : projects) {
        SCOPED_TRACE(project.name);
        // The three copies go to one output folder under different names, so the listing after the
        // loop can check them together.
        const auto [sent, copy] = written(input.Write(project.name, project.bytes), project.encoding);
        EXPECT_EQ(comparable(readBack(copy, project.encoding)), comparable(sent));
    }
    // A text project names its original file; the copy takes the text format's extension.
    EXPECT_EQ(Entries(output.Path()), (Lines{"Demo.rbvx", "Main.rbvx", "Unicode.rbvx"}));
}

TEST_P(TextRoundTripTest, CorpusProjectReadsBackToTheSameEvents) {
    const fs::path corpus = fs::path(KELTO_CORPUS_DIR) / "chat-server.rb";
    if (!fs::exists(corpus)) {
        GTEST_SKIP() << "corpus not present";
    }
    KeltoFileReader probe;
    ASSERT_TRUE(probe.Open(FolderItem::FromPath(corpus)));
    // The encoding is not known beforehand for this project, so it is determined from the opened
    // file and then used for writing as well as for reading back. The fixtures name theirs
    // explicitly.
    const TextEncoding* encoding = KeltoSupport::DetermineDefaultEncoding(probe);
    const auto [sent, copy] = written(corpus, encoding);
    EXPECT_EQ(copy.parent_path(), output.Path());
    EXPECT_EQ(comparable(readBack(copy, encoding)), comparable(sent));
}

// The two parameters give four runs of each test. The name function turns them into words, such as
// OptimizedTreeReplay, which must be unique and free of blanks for the test framework.
INSTANTIATE_TEST_SUITE_P(Forms, TextRoundTripTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param) ? "Optimized" : "Plain") +
                                    (std::get<1>(param.param) ? "TreeReplay" : "ReaderStream");
                         });

// Textual values, also those that go out in hexadecimal, are converted; other values keep their
// bytes, printable or not.
TEST(TextEncodingConversionTest, TextualValuesAreWrittenInTheExportEncoding) {
    // The same word in both encodings: two bytes for the two special letters in Mac Roman, four in
    // UTF-8. A value that was not converted thus differs in length as well as in content.
    const std::string macRoman = "Gr\x9F\xA7" "e";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e";
    struct Direction {
        const TextEncoding* from;
        const TextEncoding* to;
        std::string source;
        std::string target;
    };
    // (UTF-8 into Mac Roman is refused: the copy would still be read as UTF-8.)
    const Direction directions[] = {
        {TextEncoding::MacRoman(), TextEncoding::UTF8(), macRoman, utf8},
    };
    for (const auto& direction : directions) {
        SCOPED_TRACE(direction.to->InternetName());
        TemporaryFolder folder;
        // 'text' gets a carriage return to force hexadecimal, which shows that the conversion
        // comes before the digits are made. 'Bdat' holds the same bytes as 'Name' but is not a
        // textual value, so it must come out unconverted.
        const fs::path original = folder.Write("in/Main.rbp", BinaryProjectWriter()
                                                                  .BeginBlock("pObj", 1)
                                                                  .Strn("Name", direction.source)
                                                                  .Strn("text", direction.source + "\r2")
                                                                  .Strn("Bdat", direction.source)
                                                                  .EndBlock()
                                                                  .Bytes());
        const auto writer = newWriter(FolderItem::FromPath(original), KeltoExportOptions::FormatBinary,
                                      textOptions(folder.MakeFolder("out"), direction.to));
        // The file is read in its own encoding, and the writer learns the target from its options.
        // The conversion thus happens in the writer, value by value.
        parse(original, direction.from, writer);
        const fs::path copy = writer->LastOutputFile()->NativePath();
        EXPECT_EQ(blockContent(copy), (Lines{" Name/S: " + direction.target, " text/h: " + T::Hex(direction.target + "\r2"),
                                             " Bdat/S: " + direction.source}));

        // Read in the export encoding, the copy gives the converted text.
        const Lines events = readBack(copy, direction.to);
        // Compares the recorded event with its encoding included and does not pass it through
        // comparable(). The converted bytes and the name of the encoding must agree, since either
        // alone could be right while the text is misread.
        EXPECT_NE(std::find(events.begin(), events.end(),
                            "ProcessItem 'Strn' 'Name' \"" + direction.target + "\" enc=" + direction.to->InternetName()),
                  events.end());
    }
}

}  // namespace
