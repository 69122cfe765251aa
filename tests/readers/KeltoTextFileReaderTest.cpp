/*
 * Runs KeltoTextFileReader on small text files written into a temporary folder and compares the
 * events it sends, its error messages and its progress reports with expected lists. Lists of data
 * lines become a file through project() or write(), a reader opens that file, and Parse sends its
 * stream to a RecordingProcessor whose recorded lines are compared as strings. The recorder's
 * options therefore have to fit the expected list: headers and encodings appear in the strings
 * unless they are switched off. A reader needs a successful Open before Parse. The last two tests
 * go through KeltoSupport::LoadPrjItemsTree instead, with a scripted user interface in place of
 * windows.
 */
#include "readers/KeltoTextFileReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoEncodingMarks.h"
#include "events/KeltoEncodingMarksTap.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"
#include "support/RecordingProcessor.h"
#include "support/ScopedReadLimits.h"
#include "support/ScriptedProgress.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;
namespace T = TextProjectLines;

namespace {

// Lines end in CR LF unless a test says otherwise; the lines of LF and CR texts are read
// differently where 32 bytes stand from their start on.
const char* const kLineEnds[] = {"\r\n", "\n", "\r"};

// The first event with its header bytes. It fits only recorders that keep headers; eventsInBlock()
// holds the shorter form without them.
const std::string kHeaderEvent = "ProcessHeader format=3 file=\"Demo.rbp\" header=$5262424600000001000000000000000000000014";

// The file header, a 'pObj' block with ID 1 around the lines, the end line. The lines of the
// block begin at line 5 of the file written by project().
Lines inBlock(const Lines& lines) {
    Lines all{T::FileHeader(), T::BlockStart("pObj", 1)};
    all.insert(all.end(), lines.begin(), lines.end());
    all.emplace_back("pObj/b: ");
    all.push_back(T::End());
    return all;
}

// The events of inBlock(...) around the given events, without headers and encodings.
Lines eventsInBlock(const Lines& events) {
    // These strings match a recorder made with headers and encodings off. The ID of 1 and the tag
    // 'pObj' are the ones that inBlock() gives its block, so both functions have to change
    // together.
    Lines all{"ProcessHeader format=3 file=\"Demo.rbp\"", "BlockEnter 'pObj' id=1 encrypted=0 payload=nil"};
    all.insert(all.end(), events.begin(), events.end());
    all.emplace_back("BlockLeave 'pObj' id=1 name=\"\" file=nil");
    all.emplace_back("ProcessFinished");
    return all;
}

class TextReaderTest : public ::testing::Test {
protected:
    // Loops call this repeatedly with the same name and expect to read the new text, so a later
    // call has to replace what an earlier one wrote.
    std::shared_ptr<FolderItem> write(const std::filesystem::path& name, const std::string& text) {
        return FolderItem::FromPath(folder.Write(name, text));
    }
    // A text project naming Demo.rbp, whose data lines begin at line 3.
    std::shared_ptr<FolderItem> project(const Lines& dataLines, const std::string& name = "Demo.rbvx",
                                        std::string_view lineEnd = "\r\n") {
        return write(name, T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"}, dataLines, lineEnd));
    }
    // Parses into the recorder; the exception's message, or "" when the parse went through.
    static std::string parse(KeltoTextFileReader& reader, RecordingProcessor& recorder,
                             std::shared_ptr<KeltoParseResults> results = std::make_shared<KeltoParseResults>(),
                             std::shared_ptr<const KeltoHelper::ParseEnvironment> environment = nullptr) {
        // The recorder belongs to the caller, usually on its stack, so the pointer gets a deleter
        // that does nothing; the default one would delete an object that was not made with new.
        // Nothing may keep this pointer beyond the life of the caller's recorder.
        auto processor = std::shared_ptr<RecordingProcessor>(&recorder, [](RecordingProcessor*) {});
        try {
            // Parse hands back the very processor it was given. When it throws instead, the
            // comparison is not reached and the catch below supplies the result.
            EXPECT_EQ(reader.Parse(processor, results, KeltoParsing::ParseMainFileOnly, nullptr, environment), processor);
        } catch (const KeltoException& e) {
            // Message() is the text together with its class and file, as in "... (in class:
            // KeltoTextFileReader) (file: Demo.rbvx)". failure() returns Msg(), which lacks both,
            // so expected texts can't be moved between the two helpers unchanged.
            return e.Message();
        }
        return "";
    }
    // The events of a file that must parse cleanly.
    Lines events(const std::shared_ptr<FolderItem>& file, RecordingProcessor::Options options = {.headers = false,
                                                                                                   .encodings = false}) {
        KeltoTextFileReader reader;
        EXPECT_TRUE(reader.Open(file));
        RecordingProcessor recorder(options);
        // EXPECT and not ASSERT: after a failed parse the events received so far are still
        // returned, and the caller's comparison then shows how far the stream came.
        EXPECT_EQ(parse(reader, recorder), "");
        EXPECT_THAT(recorder.Violations(), ::testing::IsEmpty());
        return recorder.Lines();
    }
    // The events of the data lines are these under every line end.
    void expectUnderEveryLineEnd(const Lines& dataLines, const Lines& expected) {
        for (const char* lineEnd : kLineEnds) {
            // PrintToString shows the line end as an escape such as "\r\n", so that a failure
            // tells which of the three it belongs to.
            SCOPED_TRACE(testing::PrintToString(lineEnd));
            EXPECT_EQ(events(project(dataLines, "Demo.rbvx", lineEnd)), expected);
        }
    }
    // The text of the KeltoException that parsing the data lines ends with ("" for none).
    std::string failure(const Lines& dataLines, RecordingProcessor& recorder) { return failure(project(dataLines), recorder); }
    // For tests that care about the message alone: the recorder is dropped with its events and
    // gives no block a special answer.
    std::string failure(const Lines& dataLines) {
        RecordingProcessor recorder;
        return failure(dataLines, recorder);
    }
    // The same for a file named Demo.rbvx.
    std::string failure(const std::shared_ptr<FolderItem>& file, RecordingProcessor& recorder) {
        // Does not go through parse(), because it checks the class and the file that the exception
        // carries as separate values and returns the bare text. A file of another name fails the
        // check on File().
        KeltoTextFileReader reader;
        EXPECT_TRUE(reader.Open(file));
        auto processor = std::shared_ptr<RecordingProcessor>(&recorder, [](RecordingProcessor*) {});
        try {
            reader.Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Where(), "KeltoTextFileReader");
            EXPECT_TRUE(e.File() && e.File()->Name() == "Demo.rbvx");
            return e.Msg();
        }
        return "";
    }

    // Google Test makes a new fixture object for each test, so files written by one test are not
    // there in the next.
    TemporaryFolder folder;
};

// The item file of the format's description, in its plain and its optimized form.
const Lines kPlainItem = {
    T::FileHeader(),
    "pObj/B: 426C6F6B704F626A000001020000000000000400000000000000000000000000",
    " Name/S: Demo",
    " Cont/N: 5",
    " PDef/G: ",
    "  name/S: Width",
    "  PVal/N: 300",
    " PDef/g: ",
    " Meth/G: ",
    "  name/S: Foo",
    "  sorc/G: ",
    "   srcl/S: Sub Foo()",
    "   srcl/S: x = 1",
    "   srcl/S: End Sub",
    "  sorc/g: ",
    " Meth/g: ",
    "pObj/b: ",
    T::End(),
};
// Gives the same events as the plain form. The 'D' line holds a whole group with its members in
// parentheses, and the 'd' group holds source lines as they are up to the line with ")". The tabs
// in front of the source lines don't belong to the text: "\t\t\tx = 1" arrives as "x = 1", just
// like the plain 'srcl' line.
const Lines kOptimizedItem = {
    T::FileHeader(),
    "pObj/B: 426C6F6B704F626A000001020000000000000400000000000000000000000000",
    " Name/S: Demo",
    " Cont/N: 5",
    " PDef/D: (name/S: Width, PVal/N: 300)",
    " Meth/G: ",
    "  name/S: Foo",
    "  sorc/d: (",
    "\t\tSub Foo()",
    "\t\t\tx = 1",
    "\t\tEnd Sub",
    "  )",
    " Meth/g: ",
    "pObj/b: ",
    T::End(),
};

// Both forms have to give one and the same list, headers and encodings included, so this is the
// test that ties optimized groups to what they stand for.
TEST_F(TextReaderTest, SendsTheEventsOfAnItemFileInEitherForm) {
    const std::string utf8 = TextEncoding::UTF8()->InternetName();
    // The block ID 258 comes from bytes 8 to 11 of the header in the "pObj/B" line, 00000102 in
    // hex. Groups whose line gives no number have ID 0. The encoding is UTF-8 because the parse
    // environment below is made with it, and only texts carry one; integers show nil.
    const Lines expected = {
        kHeaderEvent,
        // The block length at 16 is cleared: a text file keeps none.
        "BlockEnter 'pObj' id=258 encrypted=0 header=$426C6F6B704F626A000001020000000000000000000000000000000000000000 "
        "payload=nil",
        "ProcessItem 'Strn' 'Name' \"Demo\" enc=" + utf8,
        "ProcessItem 'Int ' 'Cont' 5 enc=nil",
        "GroupEnter 'PDef' id=0",
        "ProcessItem 'Strn' 'name' \"Width\" enc=" + utf8,
        "ProcessItem 'Int ' 'PVal' 300 enc=nil",
        "GroupLeave 'PDef' id=0",
        "GroupEnter 'Meth' id=0",
        "ProcessItem 'Strn' 'name' \"Foo\" enc=" + utf8,
        "GroupEnter 'sorc' id=0",
        "ProcessItem 'Strn' 'srcl' \"Sub Foo()\" enc=" + utf8,
        "ProcessItem 'Strn' 'srcl' \"x = 1\" enc=" + utf8,
        "ProcessItem 'Strn' 'srcl' \"End Sub\" enc=" + utf8,
        "GroupLeave 'sorc' id=0",
        "GroupLeave 'Meth' id=0",
        "BlockLeave 'pObj' id=258 name=\"\" file=nil",
        "ProcessFinished",
    };
    // Under every line end: an optimized group's lines are read before the lines after it.
    for (const auto& [dataLines, lineEnd] : {std::pair{&kPlainItem, "\r\n"}, {&kOptimizedItem, "\r\n"},
                                             {&kPlainItem, "\n"}, {&kOptimizedItem, "\n"}, {&kOptimizedItem, "\r"}}) {
        SCOPED_TRACE((dataLines == &kPlainItem ? "plain " : "optimized ") + testing::PrintToString(lineEnd));
        KeltoTextFileReader reader;
        ASSERT_TRUE(reader.Open(write("Demo.rbvx", T::File(T::ProjectIdentifier(),
                                                           {"##OrigFileName:Demo.rbp", "##OrigFormat:2",
                                                            "##MacType,Creator:ZeRE,RBv2", "##Format:2#"},
                                                           *dataLines, lineEnd))));
        // The data lines hold a 'pObj' block and no 'Proj' block, so this is not the main file of
        // a project.
        EXPECT_FALSE(reader.IsMainPrjFile());
        EXPECT_EQ(reader.InputFormat(), 3);  // a text project file reports 3 whatever it came from
        // Parsed twice: the expansion of optimized groups leaves the lines as they were.
        for (int run = 0; run < 2; ++run) {
            // A new recorder for each run, as the second run's events would otherwise follow those
            // of the first in one list. Its default options keep headers and encodings.
            RecordingProcessor recorder;
            EXPECT_EQ(parse(reader, recorder, std::make_shared<KeltoParseResults>(),
                            std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::UTF8())),
                      "");
            EXPECT_EQ(recorder.Lines(), expected);
            EXPECT_THAT(recorder.Violations(), ::testing::IsEmpty());
        }
    }
}

// One line for each kind letter, with the values at the edges of what it accepts. Case of the
// letter matters: 'h' is a text in hex, whereas 'H' is refused in the malformed lines further
// down.
TEST_F(TextReaderTest, DecodesEveryLineKind) {
    // The length is given because the first byte is zero. Built from the literal alone the string
    // would be empty, and the 'ncry' line would no longer show that zero bytes survive.
    const std::string payload("\x00\x01\x02", 3);
    const Lines dataLines = inBlock({
        " text/S:  a: b  ",  // everything after the first ": ", blanks kept
        " empt/S: ",
        " hexa/h: 48690",    // a last odd digit is dropped
        " base/s: " + T::Base64("Hi"),
        " numb/N: -5",
        " numb/n: 12 (x",
        " numb/N: ",
        " rect/R: 10,20",
        " rect/r: 1,-2,3,4,5",
        " ncry/e: " + T::Base64(payload),
        " ncry/E: ",
        " abc/S: three",     // tags of other lengths than four become 0
        " abcde/S: five",
        "",
        "   \t",
        "# a comment",
        "  # a comment: with a colon",
        " #xxx/S: skipped too",
    });
    // Numbers are read as far as they go: "12 (x" gives 12 and an empty value 0. A rectangle has
    // four parts, so "10,20" is filled up with zeros and the fifth part of "1,-2,3,4,5" is
    // dropped. The hex text 48690 is 48 and 69, "Hi", without its last digit. Blank lines and
    // lines whose first visible character is "#" send nothing, even where they look like a key.
    expectUnderEveryLineEnd(dataLines, eventsInBlock({
                                           "ProcessItem 'Strn' 'text' \" a: b  \"",
                                           "ProcessItem 'Strn' 'empt' \"\"",
                                           "ProcessItem 'Strn' 'hexa' \"Hi\"",
                                           "ProcessItem 'Strn' 'base' \"Hi\"",
                                           "ProcessItem 'Int ' 'numb' -5",
                                           "ProcessItem 'Int ' 'numb' 12",
                                           "ProcessItem 'Int ' 'numb' 0",
                                           "ProcessItem 'Rect' 'rect' 10,20,0,0",
                                           "ProcessItem 'Rect' 'rect' 1,-2,3,4",
                                           "ProcessItem 'Ncry' 'ncry' $000102",
                                           "ProcessItem 'Ncry' 'ncry' $",
                                           "ProcessItem 'Strn' $00000000 \"three\"",
                                           "ProcessItem 'Strn' $00000000 \"five\"",
                                       }));
}

// In a load the project's marks decide the encoding as the stream goes: each text hears the one
// that the marks before it give, in groups too.
TEST_F(TextReaderTest, TextsHearTheEncodingOfTheMarksBeforeThem) {
    // Names "a" and "b" stand before the 'PSIV' item, "c" and "d" after it. "b" and "c" lie in
    // groups one and two levels deep, so an encoding looked up once at the start of the parse, or
    // of the block, would give wrong results for the later two.
    const auto file = project({T::FileHeader(), T::BlockStart("Proj", 0), " Name/S: a", " Grup/G: ", "  Name/S: b",
                               " Grup/g: ", " PSIV/N: 1", " Grup/G: ", "  Grup/G: ", "   Name/S: c", "  Grup/g: ",
                               " Grup/g: ", " Name/S: d", "Proj/b: ", T::End()});
    KeltoTextFileReader reader;
    ASSERT_TRUE(reader.Open(file));
    auto recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{.headers = false});
    // One marks object is shared by both sides: the tap gets it along with the recorder, and the
    // reader gets it through the environment. With two separate objects the reader would not hear
    // what the tap found.
    auto marks = std::make_shared<KeltoEncodingMarks>();
    reader.Parse(std::make_shared<KeltoEncodingMarksTap>(recorder, marks), std::make_shared<KeltoParseResults>(),
                 KeltoParsing::ParseMainFileOnly, nullptr, std::make_shared<const KeltoHelper::ParseEnvironment>(marks));
    Lines texts;
    // The 'PSIV' item and the block and group events are left out; the encodings of the four texts
    // are all that is compared.
    for (const std::string& line : recorder->Lines()) {
        if (line.starts_with("ProcessItem 'Strn'")) {
            texts.push_back(line);
        }
    }
    const std::string macRoman = TextEncoding::MacRoman()->InternetName();
    const std::string utf8 = TextEncoding::UTF8()->InternetName();
    EXPECT_THAT(texts, ElementsAre("ProcessItem 'Strn' 'Name' \"a\" enc=" + macRoman,
                                   "ProcessItem 'Strn' 'Name' \"b\" enc=" + macRoman,
                                   "ProcessItem 'Strn' 'Name' \"c\" enc=" + utf8,
                                   "ProcessItem 'Strn' 'Name' \"d\" enc=" + utf8));
    EXPECT_THAT(recorder->Violations(), ::testing::IsEmpty());
}

// A load's tap leaves the blocks whose values can no longer change the encoding to the processor
// behind it, which gets the whole stream all the same; the blocks that still can decide.
TEST_F(TextReaderTest, TheMarksTapDecidesByTheBlocksThatStillMatter) {
    const auto block = [](const std::string& tag, int32_t id, const std::string& value) {
        return Lines{T::BlockStart(tag, id), " " + value, tag + "/b: "};
    };
    // Puts the blocks one after the other between the file header and the end line. Their order is
    // the point of the cases, as a mark counts differently depending on what came before it.
    const auto stream = [](std::initializer_list<Lines> blocks) {
        Lines all{T::FileHeader()};
        for (const Lines& lines : blocks) {
            all.insert(all.end(), lines.begin(), lines.end());
        }
        all.push_back(T::End());
        return all;
    };
    // In the third case 'Targ' settles the encoding, and the 'Comp' after it no longer counts. The
    // first case begins in the same way, but a 'PSIV' in a later project block still wins, so
    // project blocks have to be looked at even after that. In the second case no project mark is
    // present, so 'Comp' decides, although it comes only in the last module.
    const struct {
        const char* what;
        Lines dataLines;
        // Compared as a pointer, which means that the marks have to return the very object that
        // UTF8() or MacRoman() gives, not an equal one.
        const TextEncoding* expected;
    } cases[] = {
        {"PSIV in a second project block overrides the first one's Targ",
         stream({block("Proj", 1, "Targ/N: 1"), block("pObj", 2, "Comp/N: 1"), block("Proj", 3, "PSIV/N: 5")}),
         TextEncoding::UTF8()},
        {"Comp in the last of two modules",
         stream({block("Proj", 1, "Name/S: x"), block("pObj", 2, "Name/S: A"), block("pObj", 3, "Comp/N: 1")}),
         TextEncoding::UTF8()},
        {"Comp after Targ changes nothing", stream({block("Proj", 1, "Targ/N: 1"), block("pObj", 2, "Comp/N: 1")}),
         TextEncoding::MacRoman()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = project(c.dataLines);
        KeltoTextFileReader reader;
        ASSERT_TRUE(reader.Open(file));
        auto recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{.headers = false, .encodings = false});
        auto marks = std::make_shared<KeltoEncodingMarks>();
        reader.Parse(std::make_shared<KeltoEncodingMarksTap>(recorder, marks), std::make_shared<KeltoParseResults>(),
                     KeltoParsing::ParseMainFileOnly, nullptr, std::make_shared<const KeltoHelper::ParseEnvironment>(marks));
        EXPECT_EQ(marks->Encoding(), c.expected);
        // events() reads the same file again without a tap. Equal lists show that the tap
        // withholds nothing from the recorder, including the blocks it doesn't examine itself.
        EXPECT_EQ(recorder->Lines(), events(file));
    }
}

// Keys near the usual form (blanks, four tag bytes, "/", one kind byte, ": ") but not in it read
// as the general rules say.
TEST_F(TextReaderTest, ReadsKeysNearTheUsualFormByTheGeneralRules) {
    // The key ends at the first ":" that a blank follows. In " ab:c/S: colon" that is the one
    // behind "S", which leaves "ab:c" as the tag. The values all differ, so a key cut at the wrong
    // place shows in the tag or in the text.
    const Lines dataLines = inBlock({
        "       sevn/S: 7",   // the blanks end inside the first eight bytes
        "        eigt/S: 8",  // or right after them
        "         nine/S: 9",
        "\ttabs/S: t",        // a tab is white space, not part of the tag
        " ab:c/S: colon",     // a ":" inside the tag that no blank follows
        "abcd/S:  ",          // no indentation; the value is one blank
    });
    expectUnderEveryLineEnd(dataLines, eventsInBlock({
                                           "ProcessItem 'Strn' 'sevn' \"7\"",
                                           "ProcessItem 'Strn' 'eigt' \"8\"",
                                           "ProcessItem 'Strn' 'nine' \"9\"",
                                           "ProcessItem 'Strn' 'tabs' \"t\"",
                                           "ProcessItem 'Strn' 'ab:c' \"colon\"",
                                           "ProcessItem 'Strn' 'abcd' \" \"",
                                       }));
}

// Covers the parts of optimized groups that the item file above lacks: an ID before the
// parenthesis, groups in groups, empty groups and breakpoints.
TEST_F(TextReaderTest, ExpandsOptimizedGroups) {
    // The source lines count from 0, so 'srbp' 0 follows "first" and 'srbp' 1 follows "second  ",
    // though they are written in reverse. The 'srbp' 9 is dropped because 'name' comes after it;
    // had it been kept, it would have ended the parse, as there are just two source lines. Blanks
    // around the closing ")" don't matter, while those at the end of a source line stay.
    const auto file = project(inBlock({
        " PDef/D: 12 (name/S: Width, PVal/N: 40)",
        " Note/D: 3 ()  ",
        " Outr/D: 7 (Innr/D: 8 (name/S: a), PVal/N: 1)",
        // Breakpoints go after the source line they number, whatever their order; one followed by
        // another member is dropped.
        " sorc/d: 5 (srbp/N: 9, name/S: x, srbp/N: 1, srbp/N: 0",
        "\t\tfirst",
        "\t\t\tsecond  ",
        "   )   ",
        " sorc/d: (",
        " )",
    }));
    EXPECT_EQ(events(file), eventsInBlock({
                                "GroupEnter 'PDef' id=12",
                                "ProcessItem 'Strn' 'name' \"Width\"",
                                "ProcessItem 'Int ' 'PVal' 40",
                                "GroupLeave 'PDef' id=12",
                                "GroupEnter 'Note' id=3",
                                "GroupLeave 'Note' id=3",
                                "GroupEnter 'Outr' id=7",
                                "GroupEnter 'Innr' id=8",
                                "ProcessItem 'Strn' 'name' \"a\"",
                                "GroupLeave 'Innr' id=8",
                                "ProcessItem 'Int ' 'PVal' 1",
                                "GroupLeave 'Outr' id=7",
                                "GroupEnter 'sorc' id=5",
                                "ProcessItem 'Strn' 'name' \"x\"",
                                "ProcessItem 'Strn' 'srcl' \"first\"",
                                "ProcessItem 'Int ' 'srbp' 0",
                                "ProcessItem 'Strn' 'srcl' \"second  \"",
                                "ProcessItem 'Int ' 'srbp' 1",
                                "GroupLeave 'sorc' id=5",
                                "GroupEnter 'sorc' id=0",
                                "GroupLeave 'sorc' id=0",
                            }));
}

// The line end under test also separates the identification and the name line. A stray CR or LF
// left on the file name would show in the ProcessHeader event.
TEST_F(TextReaderTest, LineEndsOfEveryKindReadAlike) {
    const Lines dataLines = inBlock({" Name/S: Demo"});
    for (const char* lineEnd : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(lineEnd));
        const auto file = write("Demo.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"}, dataLines, lineEnd));
        EXPECT_EQ(events(file), eventsInBlock({"ProcessItem 'Strn' 'Name' \"Demo\""}));
    }
}

// Where 32 bytes stand from a line's start on and the line end is one byte, the line's end and its
// key are found in the same bytes; elsewhere line by line. Either way lines read alike: lines of
// every length around those bytes, keys of the usual form and near it at several depths, blank and
// comment lines, under each line end.
TEST_F(TextReaderTest, LinesOfAnyLengthReadAlikeUnderEveryLineEnd) {
    // Each tag is exactly four bytes, since other lengths would become 0. The ";" also ends the
    // hex escape before it, as it is no hex digit.
    const std::string tags[] = {"Name", "Ver1", "\xC4\xE9;~", "ab:c"};  // digits, high bytes, a ":"
    Lines lines;
    Lines expected;
    // A line is the indentation, eight bytes of key and the value, which makes 8 bytes for length
    // 0 and 64 for length 48. The lines thus end before, at and after the 32 bytes from their
    // start. The moduli 10 and 4 mix the indentations with the tags.
    for (size_t length = 0; length <= 48; ++length) {
        const std::string& tag = tags[length % 4];
        std::string value;
        for (size_t at = 0; at < length; ++at) {
            // The value is made of the characters that mean something in a key: ":", blank, "/"
            // and "#". Length 5 gives "ba: /", for example. A search that takes a later ": " for
            // the end of the key would cut such lines wrongly.
            value += "a: /#b"[(at + length) % 6];
        }
        lines.push_back(std::string(length % 10, ' ') + tag + "/S: " + value);
        // The recorder's own function writes the tag, so that the one with high bytes looks the
        // same here as in the recorded events.
        expected.push_back("ProcessItem 'Strn' " + RecordingProcessor::TagText(RBTag::ToUInt32(tag)) + " \"" + value + "\"");
        // A line without an event follows each item: blank ones of 0, 3, 6 or 9 spaces when the
        // length is a multiple of 3, otherwise a comment of 1 to 12 bytes. They move the start of
        // the next line and must leave no trace in the events.
        lines.push_back(length % 3 == 0 ? std::string(length % 12, ' ') : "#" + std::string(length % 12, '-'));
    }
    expectUnderEveryLineEnd(inBlock(lines), eventsInBlock(expected));
}

// The last lines of a file stand where fewer than 32 bytes are left: their ends and keys at every
// place of those bytes, the file's last line with or without a line end, read as the others; a
// file cut inside its block names its last line.
TEST_F(TextReaderTest, TheLastBytesOfAFileReadLikeTheRest) {
    // Written by T::File as the last line of the text. It begins with "#", so for the parser it
    // reads as a comment; the end line among the data lines is a different one, T::End().
    const std::string endLine = "##RBvx-End#";
    for (const std::string lineEnd : kLineEnds) {
        for (size_t length = 0; length <= 40; ++length) {
            SCOPED_TRACE(testing::PrintToString(lineEnd) + " " + std::to_string(length));
            const std::string value(length, 'v');
            // The data lines have no T::End() here. A text that runs out between blocks still ends
            // with ProcessFinished, while one that runs out inside a block is an error.
            const std::string text = T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"},
                                             {T::FileHeader(), T::BlockStart("pObj", 1), " Name/S: " + value, " Cont/N: 5", "pObj/b: "},
                                             lineEnd);
            const std::string ended = text.substr(0, text.size() - endLine.size() - lineEnd.size());  // at "pObj/b: " + line end
            // Under a one-byte line end, 29 bytes plus the value stand from the start of the
            // 'Name' line to the end of this text: 9 for its key, 10 for the 'Cont' line, 8 for
            // the block's end and two line ends. Length 3 is therefore the first with 32 bytes
            // left at that line, and longer values move the boundary on through it.
            const std::string last = ended.substr(0, ended.size() - lineEnd.size());
            const Lines expected = eventsInBlock({"ProcessItem 'Strn' 'Name' \"" + value + "\"", "ProcessItem 'Int ' 'Cont' 5"});
            EXPECT_EQ(events(write("Demo.rbvx", ended)), expected);
            EXPECT_EQ(events(write("Demo.rbvx", last)), expected);
            const std::string cut = last.substr(0, last.size() - std::string("pObj/b: ").size());
            RecordingProcessor recorder;
            EXPECT_EQ(failure(write("Demo.rbvx", cut), recorder), "wrong state - inBlk at line 7");  // the empty last line
            EXPECT_EQ(failure(write("Demo.rbvx", cut.substr(0, cut.size() - lineEnd.size())), recorder),
                      "wrong state - inBlk at line 6");
        }
    }
}

// Lines are counted only for a message. After long runs of lines of every kind, read in place and
// line by line, with optimized groups expanded in front of the lines after them, every message
// names the line as it stands in the file, under each line end.
TEST_F(TextReaderTest, MessagesNameTheirLineAfterLongRuns) {
    // The 20 insertions of six lines make this 10120 lines long. Each inserted 'D' or 'd' group
    // becomes a different number of events than it has lines, so a count taken from the expanded
    // items would drift away from the lines of the file.
    Lines run;
    for (size_t line = 0; line < 10000; ++line) {
        run.push_back(std::string(1 + line % 9, ' ') + (line % 7 == 0 ? "Ver1" : "Name") + "/S: " + std::string(line % 50, 'x'));
        if (line % 500 == 0) {
            run.insert(run.end(), {" PDef/D: (name/S: a, PVal/N: 1)", "# comment", "", " sorc/d: (", "\t\tx = 1", " )"});
        }
    }
    // Copies the run for each case, so that the cases don't build on one another.
    const auto after = [&](const Lines& lines) {
        Lines all = run;
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    };
    const std::string next = std::to_string(5 + run.size());  // the first line after the run
    const struct {
        const char* what;
        Lines lines;
        std::string message;
    } cases[] = {
        {"a line without a key", after({"garbage"}), "invalid line at line " + next},
        {"a group's member", after({" PDef/D: (name/S: a, name/H: 41)"}), "unexpected type: name/H at line " + next},
        {"a 'd' group without ')'", after({" sorc/d: (", "\t\tx = 1"}), "missing ')' after 'd' group at line " + next},
        {"the block's end", after({" PDef/G: "}), "block ends inside group 'PDef' at line " + std::to_string(6 + run.size())},
    };
    for (const char* lineEnd : kLineEnds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(lineEnd) + " " + c.what);
            RecordingProcessor recorder;
            const auto file = write("Demo.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"}, inBlock(c.lines), lineEnd));
            EXPECT_EQ(failure(file, recorder), c.message);
        }
    }
}

// Kind 's' covers two codings, hex and base64, and each file here uses one of them for both its
// header and its text.
TEST_F(TextReaderTest, OldFilesWriteTheirHeaderAndTextsInHex) {
    const std::string header = BinaryProjectFormat::SimulatedFileHeader();
    // After the header goes in front, the 'Name' line has index 2, and the += lines below complete
    // it with the text. A further line before it would send the text to the wrong line.
    const Lines rest = {T::BlockStart("pObj", 1), " Name/s: ", "pObj/b: ", T::End()};
    Lines old{RBTag::ToStr(RBTag::ZeRE) + "/s: " + T::Hex(header)};
    old.insert(old.end(), rest.begin(), rest.end());
    // In hex "Demo" is 44656D6F, which is well-formed base64 as well. The text by itself can't
    // tell the coding, so header and text are written alike.
    old[2] += T::Hex("Demo");
    Lines base64{RBTag::ToStr(RBTag::ZeRE) + "/s: " + T::Base64(header)};
    base64.insert(base64.end(), rest.begin(), rest.end());
    base64[2] += T::Base64("Demo");
    for (const Lines* dataLines : {&old, &base64}) {
        EXPECT_EQ(events(project(*dataLines)), eventsInBlock({"ProcessItem 'Strn' 'Name' \"Demo\""}));
    }
}

TEST_F(TextReaderTest, NothingAfterTheEndLineIsRead) {
    Lines dataLines = inBlock({});
    // Each of these lines would end the parse if it were read: the first has no key, the second
    // too short a block header, the third a kind that is refused.
    dataLines.insert(dataLines.end(), {"garbage", "pObj/B: 00", " Name/H: 41"});
    EXPECT_EQ(events(project(dataLines)), eventsInBlock({}));
}

// Pins down the exact wording and the line number of each message, so a change to either in the
// reader shows up here.
TEST_F(TextReaderTest, MalformedLinesEndTheParseNamingTheLine) {
    Lines deep = inBlock({});
    for (int level = 0; level <= 256; ++level) deep.insert(deep.begin() + 2, " Grup/G: ");
    // Four wrong bytes and 16 zero bytes make 20, as long as the header in kHeaderEvent. It is
    // refused for its marker and not for its length.
    const std::string wrongMarker = T::Hex("XXXX") + std::string(32, '0');
    const struct {
        const char* what;
        Lines dataLines;
        std::string message;
    } cases[] = {
        {"no ': '", inBlock({"garbage"}), "invalid line at line 5"},
        {"kind H", inBlock({" Name/H: 41"}), "unexpected type: Name/H at line 5"},
        {"unknown kind", inBlock({" Name/x: 1"}), "unexpected type: Name/x at line 5"},
        {"unknown kind, no value", inBlock({" Name/?Dbl : "}), "unexpected type: Name/?Dbl  at line 5"},
        {"display-only form", inBlock({" Name: Demo"}), "unexpected type: Name at line 5"},
        {"': ' inside the tag", inBlock({" a: b/S: x"}), "unexpected type: a at line 5"},
        {"'/' inside the tag", inBlock({" ab/c/S: x"}), "unexpected type: ab/c/S at line 5"},
        {"kind '/'", inBlock({" abcd//: x"}), "unexpected type: abcd// at line 5"},
        {"kind ':'", inBlock({" abcd/:: x"}), "unexpected type: abcd/: at line 5"},
        {"'D' without ')'", inBlock({" PDef/D: (name/S: Width"}), "missing ')' in 'D' group at line 5"},
        {"'d' without ')' line", inBlock({" sorc/d: (", "\t\tx = 1"}), "missing ')' after 'd' group at line 5"},
        {"'srbp' past the source", inBlock({" sorc/d: (srbp/N: 2", "\t\ta", "\t\tb", " )"}),
         "'srbp' member names source line 2 of 2 at line 5"},
        {"'srbp' without source", inBlock({" sorc/d: (srbp/N: 0", " )"}), "'srbp' member names source line 0 of 0 at line 5"},
        {"encrypted block without data", {T::FileHeader(), T::BlockStart("pObj", 1, true), " Name/S: x", "pObj/b: ", T::End()},
         "encrypted block must be followed by encrypted data at line 5"},
        {"header of another tag", {"Proj/P: " + T::Hex(BinaryProjectFormat::SimulatedFileHeader()), T::End()},
         "ZeRE header is missing at line 3"},
        {"block before the header", {T::BlockStart("pObj", 1), "pObj/b: ", T::End()}, "ZeRE header is missing at line 3"},
        {"no header at all", {T::End()}, "ZeRE header is missing at line 3"},
        {"a second header", {T::FileHeader(), T::FileHeader(), T::End()}, "a second file header at line 4"},
        {"short header", {RBTag::ToStr(RBTag::ZeRE) + "/P: 52624246", T::End()}, "bad file header (ZeRE) at line 3"},
        {"header without marker", {RBTag::ToStr(RBTag::ZeRE) + "/P: " + wrongMarker, T::End()},
         "bad file header (ZeRE) at line 3"},
        {"'s' header of one byte", {RBTag::ToStr(RBTag::ZeRE) + "/s: QQ==", T::End()}, "bad file header (ZeRE) at line 3"},
        {"short block header", {T::FileHeader(), "pObj/B: 426C6F6B", "pObj/b: ", T::End()},
         "bad block header length (4) at line 4"},
        {"block end without start", {T::FileHeader(), "pObj/b: ", T::End()}, "bad block header length (0) at line 4"},
        {"end inside a block", {T::FileHeader(), T::BlockStart("pObj", 1), " Name/S: x", T::End()},
         "wrong state - inBlk at line 6"},
        {"lines end inside a block", {T::FileHeader(), T::BlockStart("pObj", 1)}, "wrong state - inBlk at line 6"},
        {"group end of another ID", inBlock({" PDef/G: 1", " PDef/g: 2"}), "group end 'PDef' 2 does not match 'PDef' 1 at line 6"},
        {"group end of another tag", inBlock({" PDef/G: ", " Meth/g: "}), "group end 'Meth' 0 does not match 'PDef' 0 at line 6"},
        {"group end without start", inBlock({" PDef/g: "}), "group end without group start at line 5"},
        {"block end inside a group", inBlock({" PDef/G: "}), "block ends inside group 'PDef' at line 6"},
        {"block end of another tag", {T::FileHeader(), T::BlockStart("pObj", 1), "pVew/b: ", T::End()},
         "block end 'pVew' does not match its start 'pObj' at line 5"},
        {"item outside a block", {T::FileHeader(), " Name/S: x", T::End()}, "item outside a block at line 4"},
        {"groups too deep", deep, "groups nested deeper than 256 levels at line 261"},
    };
    for (const char* lineEnd : kLineEnds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(lineEnd) + " " + c.what);
            RecordingProcessor recorder;
            EXPECT_EQ(failure(project(c.dataLines, "Demo.rbvx", lineEnd), recorder), c.message);
        }
    }
}

// A block goes one of four ways, depending on whether the processor enters it, skips it or clears
// its encrypted mark. Each way has a block tag of its own, so that a single stream shows them all.
TEST_F(TextReaderTest, ProcessorAnswersDecideHowBlocksArrive) {
    std::string items;
    BinaryProjectFormat::AppendIntItem(items, RBTag::Code("Cont"), 5);
    // BeginGroup returns a position that EndGroup needs. The members have to be appended between
    // the two calls, or they would not lie in the group.
    const size_t group = BinaryProjectFormat::BeginGroup(items, RBTag::Code("PDef"), 4);
    BinaryProjectFormat::AppendStrnItem(items, RBTag::Code("name"), "x");
    BinaryProjectFormat::EndGroup(items, group);
    // The same bytes serve in both roles: passed on whole they appear as one hex value, and read
    // as binary items they give an integer and a group. No real encryption is involved, as
    // clearing the mark is all that the recorder does.
    const std::string encrypted = " ncry/e: " + T::Base64(items);
    const std::string size = std::to_string(items.size());
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false, .encodings = false});
    recorder.AnswerBlock(RBTag::Code("pSkp"), {.enter = false, .skip = true});
    recorder.AnswerBlock(RBTag::Code("pWho"), {.enter = false});
    recorder.AnswerBlock(RBTag::Code("pDec"), {.clearEncrypted = true});
    EXPECT_EQ(failure({T::FileHeader(),
                       T::BlockStart("pSkp", 1), " Name/S: skipped", " PDef/D: (name/S: x)", "pSkp/b: ",
                       T::BlockStart("pWho", 2, true), encrypted, "pWho/b: ",
                       T::BlockStart("pEnc", 3, true), encrypted, "pEnc/b: ",
                       T::BlockStart("pDec", 4, true), encrypted, " Name/S: after", "pDec/b: ",
                       T::BlockStart("pWho", 5), "pWho/b: ", T::End()},
                      recorder),
              "can not process block as one item at line 18");
    // 'pSkp' shows its enter and leave events and nothing between them, not even for the optimized
    // group inside. The list stops at the enter event of the failing block: it gets no leave
    // event, and no ProcessFinished follows.
    EXPECT_EQ(recorder.Lines(), (Lines{
                                    "ProcessHeader format=3 file=\"Demo.rbp\"",
                                    "BlockEnter 'pSkp' id=1 encrypted=0 payload=nil",
                                    "BlockLeave 'pSkp' id=1 name=\"\" file=nil",
                                    // Not entered: the payload as one item, under the tag 'pObj'.
                                    "BlockEnter 'pWho' id=2 encrypted=1 payload=" + size,
                                    "ProcessItem 'Ncry' 'pObj' $" + T::Hex(items),
                                    "BlockLeave 'pWho' id=2 name=\"\" file=nil",
                                    // Entered but still encrypted: the same.
                                    "BlockEnter 'pEnc' id=3 encrypted=1 payload=" + size,
                                    "ProcessItem 'Ncry' 'pObj' $" + T::Hex(items),
                                    "BlockLeave 'pEnc' id=3 name=\"\" file=nil",
                                    // Decrypted: the payload's binary items, then the block's own lines.
                                    "BlockEnter 'pDec' id=4 encrypted=1 payload=" + size,
                                    "ProcessItem 'Int ' 'Cont' 5",
                                    "GroupEnter 'PDef' id=4",
                                    "ProcessItem 'Strn' 'name' \"x\"",
                                    "GroupLeave 'PDef' id=4",
                                    "ProcessItem 'Strn' 'Name' \"after\"",
                                    "BlockLeave 'pDec' id=4 name=\"\" file=nil",
                                    "BlockEnter 'pWho' id=5 encrypted=0 payload=nil",
                                }));

    RecordingProcessor skipping;
    skipping.AnswerBlock(RBTag::Code("pObj"), {.enter = false, .skip = true});
    EXPECT_EQ(failure({T::FileHeader(), T::BlockStart("pObj", 1), " Name/S: x", T::End()}, skipping),
              "wrong state - skipCurrentBlock at line 6");
    // A payload passed on as one item must be the whole content of its block, so the 'Name' line
    // behind it is an error. The decrypted 'pDec' block above may have further lines.
    RecordingProcessor whole;
    whole.AnswerBlock(RBTag::Code("pObj"), {.enter = false});
    EXPECT_EQ(failure({T::FileHeader(), T::BlockStart("pObj", 1, true), encrypted, " Name/S: x", "pObj/b: ", T::End()},
                      whole),
              "encrypted block must end after its encrypted data at line 6");
    // Once the mark is cleared, the payload has to be made of binary items. The type is taken from
    // bytes 4 to 7 of an item, which in "garbage!" are "age!", 61676521 in hex. The offset counts
    // within the payload, while the line is that of the 'ncry' line.
    RecordingProcessor decrypting;
    decrypting.AnswerBlock(RBTag::Code("pObj"), {.clearEncrypted = true});
    EXPECT_EQ(failure({T::FileHeader(), T::BlockStart("pObj", 1, true), " ncry/e: " + T::Base64("garbage!"), "pObj/b: ",
                       T::End()},
                      decrypting),
              "decrypted block: unknown block item type ($61676521) (at offset 0) at line 5");
}

// Compares CanOpen, which looks at the beginning of a file, with Open, which takes in the whole of
// it, and checks what the first lines mean for the events.
TEST_F(TextReaderTest, TheIdentificationAndHeaderLinesDecideWhatOpens) {
    const std::string name = "##OrigFileName:Demo.rbp";
    const Lines data = {T::FileHeader(), T::End()};
    // Joins the lines itself instead of using T::File, because the first line is what many of the
    // cases vary.
    const auto file = [&](const std::string& first, const Lines& header, const Lines& dataLines) {
        Lines lines{first};
        lines.insert(lines.end(), header.begin(), header.end());
        lines.insert(lines.end(), dataLines.begin(), dataLines.end());
        return T::Joined(lines);
    };
    Lines sixteen(14, "##Format:2#");
    sixteen.push_back(name);
    const struct {
        const char* what;
        std::string text;
        bool opens;
        std::string origName;  // the file that the stream stands for
        bool mainFile;
        bool probes = true;  // CanOpen agrees with Open
    } cases[] = {
        {"comment after ' - '", file("##RBvx-PrjText#2# - <a#b#c>", {name}, data), true, "Demo.rbp", false},
        {"identifier in any case", file("##rbvx-PRJTEXT#2#", {name}, data), true, "Demo.rbp", false},
        {"identifier only after ' - '", file("##x - ##RBvx-PrjText#2#", {name}, data), false, "", false},
        {"a vault item file", file(T::FirstLine(T::VaultItemIdentifier()), {name}, data), false, "", false},
        {"version 0 drops the blank", file(T::FirstLine(T::ProjectIdentifier(), "0.9"), {"##OrigFileName: Demo.rbp"}, data),
         true, "Demo.rbp", false},
        {"no version drops the blank", file(T::FirstLine(T::ProjectIdentifier(), ""), {"##origfilename: Demo.rbp"}, data),
         true, "Demo.rbp", false},
        {"version 1 keeps it", file(T::FirstLine(T::ProjectIdentifier(), "1"), {"##OrigFileName: Demo.rbp"}, data), true,
         " Demo.rbp", false},
        {"main project file", file(T::FirstLine(T::ProjectIdentifier()), {name}, {T::FileHeader(), "proj/b: x", T::End()}),
         true, "Demo.rbp", true},
        {"no project block", file(T::FirstLine(T::ProjectIdentifier()), {name}, {T::FileHeader()}), true, "Demo.rbp", false},
        {"name beyond the probed lines", file(T::FirstLine(T::ProjectIdentifier()), sixteen, data), true, "Demo.rbp", false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = write("Case.rbvx", c.text);
        KeltoTextFileReader reader;
        // With probes true this is just c.opens. The one case with probes false opens although
        // CanOpen denies it, and there the comparison gives false.
        EXPECT_EQ(reader.CanOpen(text), c.opens == c.probes);
        EXPECT_EQ(reader.Open(text), c.opens);
        if (!c.opens) continue;
        // Known after Open, before a parse. In the main file case a lone "proj/b: x", in lower
        // case and without a block start, is enough to make it true.
        EXPECT_EQ(reader.IsMainPrjFile(), c.mainFile);
        RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
        // The message is left unchecked, since that lone block end makes the parse fail. The
        // ProcessHeader event goes out before this, and the file name in it is what counts here.
        parse(reader, recorder);
        if (!c.origName.empty()) {
            // ASSERT and not EXPECT, because front() of an empty list is undefined.
            ASSERT_FALSE(recorder.Lines().empty());
            EXPECT_EQ(recorder.Lines().front(), "ProcessHeader format=3 file=\"" + c.origName + "\"");
        }
    }
}

TEST_F(TextReaderTest, FilesOpenOnlyWithTheirName) {
    // No name line, a name line without a name, and a name line behind an empty line. The last one
    // shows that the empty line ends the header, so what follows is not searched for a name.
    for (const Lines& header : {Lines{}, Lines{"##OrigFileName:"}, Lines{"", "##OrigFileName:Demo.rbp"}}) {
        SCOPED_TRACE(header.size());
        const auto file = write("Nameless.rbvx", T::File(T::ProjectIdentifier(), header, {T::FileHeader(), T::End()}));
        KeltoTextFileReader reader;
        EXPECT_FALSE(reader.CanOpen(file));
        try {
            // A text project without its name makes Open throw, whereas something that isn't a
            // readable text file makes it return false, as below. CanOpen says no to both.
            reader.Open(file);
            ADD_FAILURE() << "no exception";
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), "FileName entry is missing (in class: KeltoTextFileReader) (file: Nameless.rbvx)");
        }
    }
    KeltoTextFileReader reader;
    EXPECT_FALSE(reader.CanOpen(nullptr));
    EXPECT_THROW(reader.Open(nullptr), KeltoException);
    const auto text = project({T::FileHeader(), T::End()});
    const auto missing = FolderItem::FromPath(folder.Path() / "missing.rbvx");
    // The link leads to a project that would open under its own path, so the refusal is due to the
    // link and not to the content.
    std::filesystem::create_symlink(text->NativePath(), folder.Path() / "link.rbvx");
    for (const auto& notAFile : {folder.Item(), missing, FolderItem::FromPath(folder.Path() / "link.rbvx")}) {
        EXPECT_FALSE(reader.CanOpen(notAFile));
        EXPECT_FALSE(reader.Open(notAFile));
    }
    // Names that are no file beside the text file end the parse, not the open.
    for (const std::string badName : {"..", "a:b"}) {
        SCOPED_TRACE(badName);
        // The name is not checked until the parse turns it into a file, so Open succeeds here. The
        // parse then fails before ProcessHeader, and the recorder stays empty.
        ASSERT_TRUE(reader.Open(write("Bad.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:" + badName},
                                                          {T::FileHeader(), T::End()}))));
        RecordingProcessor recorder;
        EXPECT_EQ(parse(reader, recorder),
                  "FileName entry \"" + badName + "\" names no file (in class: KeltoTextFileReader) (file: Bad.rbvx)");
        EXPECT_TRUE(recorder.Lines().empty());
    }
}

// Past the read limits a file is still recognised, so that Open can say why it is refused.
TEST_F(TextReaderTest, OversizedFilesAreRefusedBeforeTheyAreRead) {
    // The limits hold while this object lives. They are set this low so that small files can pass
    // them.
    const ScopedReadLimits limits(KeltoReadLimits{.projectFileBytes = 1 << 20, .projectFileLines = 1000});
    // A sparse file: no disk space, no reading.
    const auto large = write("Large.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"}, {}));
    // One byte past the limit of 1048576, the smallest size that must be refused.
    std::filesystem::resize_file(large->NativePath(), (1 << 20) + 1);
    KeltoTextFileReader reader;
    EXPECT_TRUE(reader.CanOpen(large));
    try {
        reader.Open(large);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Msg(), "file too large (1048577 bytes; the limit is 1 MiB)");
    }

    // T::File gives the identification, the name and the closing line, each with its line end. The
    // 1000 added ones make 1003 line ends, and the empty last line counts too, hence 1004. The
    // file is far below the byte limit, so it is the line limit that refuses it.
    const auto many = write("Many.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"}, {}, "\n") +
                                             std::string(1000, '\n'));
    EXPECT_TRUE(reader.CanOpen(many));
    try {
        reader.Open(many);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Msg(), "too many lines (1004; the limit is 1000)");
    }
}

// Each parse reports twice: 0 at its start and -1 at its end. The end report comes on failure and
// on a stop as well, so that whoever shows the progress can finish.
TEST_F(TextReaderTest, ProgressSinkHearsTheStartAndTheEnd) {
    const auto item = project(inBlock({" Name/S: x"}));
    const auto main = project({T::FileHeader(), T::BlockStart("Proj", 0), "Proj/b: ", T::End()}, "Main.rbvx");
    for (const bool isMain : {false, true}) {
        SCOPED_TRACE(isMain);
        KeltoTextFileReader reader;
        ASSERT_TRUE(reader.Open(isMain ? main : item));
        reader.SetExternalObjectName("Ext");
        const auto progress = std::make_shared<ScriptedProgress>();
        RecordingProcessor recorder;
        EXPECT_EQ(parse(reader, recorder, std::make_shared<KeltoParseResults>(progress)), "");
        EXPECT_EQ(progress->calls, (std::vector<ScriptedProgress::Call>{{0, 0, !isMain, "Ext"}, {-1, 0, !isMain, "Ext"}}));
    }

    // Stop at the start: nothing is sent, and the end is still reported.
    KeltoTextFileReader reader;
    ASSERT_TRUE(reader.Open(item));
    // A stop at report 1 comes before any event. Report 2 is the end report: all five events are
    // already out, from ProcessHeader to ProcessFinished, and the parse is still reported as
    // stopped.
    for (const size_t stopAt : {1, 2}) {
        SCOPED_TRACE(stopAt);
        const auto progress = std::make_shared<ScriptedProgress>(stopAt);
        RecordingProcessor recorder;
        EXPECT_EQ(parse(reader, recorder, std::make_shared<KeltoParseResults>(progress)),
                  "Process stopped by user (in class: KeltoTextFileReader) (file: Demo.rbvx)");
        EXPECT_EQ(recorder.Lines().size(), stopAt == 1 ? 0u : 5u);
        EXPECT_EQ(progress->calls.back().current, -1);
    }
    // A broken file still gets its end report.
    ASSERT_TRUE(reader.Open(project(inBlock({"garbage"}))));
    const auto progress = std::make_shared<ScriptedProgress>();
    RecordingProcessor recorder;
    EXPECT_NE(parse(reader, recorder, std::make_shared<KeltoParseResults>(progress)), "");
    // The start and the end report, each exactly once, although the parse broke off between them.
    EXPECT_EQ(progress->calls.size(), 2u);
}

// Bad arguments are refused before the start report, so neither the progress sink nor the
// processor hears of the call. One sink and one recorder serve all the calls, and both are checked
// once at the end.
TEST_F(TextReaderTest, ParsePreconditionsSendNothing) {
    KeltoTextFileReader reader;
    ASSERT_TRUE(reader.Open(project(inBlock({}))));
    const auto progress = std::make_shared<ScriptedProgress>();
    const auto results = std::make_shared<KeltoParseResults>(progress);
    const auto recorder = std::make_shared<RecordingProcessor>();
    const auto message = [&](auto&& call) {
        try {
            call();
        } catch (const KeltoException& e) {
            return e.Msg();
        }
        return std::string();
    };
    EXPECT_EQ(message([&] { reader.Parse(recorder, results, 1, std::make_shared<KeltoItemsTreeParseOptions>(), nullptr); }),
              "'options' can only be used with KeltoItemsTree.Parse");
    EXPECT_EQ(message([&] { reader.Parse(recorder, nullptr, 1, nullptr, nullptr); }), "'results' argument must not be 'nil'");
    EXPECT_EQ(message([&] { reader.Parse(recorder, results, 2, nullptr, nullptr); }),
              "Use 'KeltoExternalsIncluder' to handle externals!");
    // A missing processor raises a NilObjectException, while missing results give a KeltoException
    // with a text.
    EXPECT_THROW(reader.Parse(nullptr, results, 1, nullptr, nullptr), NilObjectException);
    EXPECT_TRUE(progress->calls.empty());
    EXPECT_TRUE(recorder->Lines().empty());

    KeltoTextFileReader unopened;
    // The arguments are valid here, so the missing Open is the sole reason for the message.
    EXPECT_EQ(message([&] { unopened.Parse(recorder, results, 1, nullptr, nullptr); }), "no input file specified");
    std::shared_ptr<FolderItem> located;
    EXPECT_FALSE(unopened.LocateExternalItem("", "", {}, located));
    EXPECT_FALSE(unopened.CanParseExternals());
}

// Items of a vault name a folder relative to the project, and parsing has to come up with that
// folder even where it doesn't exist yet.
TEST_F(TextReaderTest, VaultItemFilesFindOrMakeTheirOriginalFolder) {
    const auto projectFolder = FolderItem::FromPath(folder.MakeFolder("Project"));
    // The data lines begin with the block at once. A project file without the 'ZeRE' header is
    // refused, but a vault item parses without one, and ProcessHeader is sent all the same.
    const auto itemFile = [&](const std::string& relPath) {
        return write("Vault/Item.rbvx",
                     T::File(T::VaultItemIdentifier(), {"##OrigFileName:Item.rbo", "##OrigFormat:1", "##OrigRelPath:" + relPath},
                             {T::BlockStart("pObj", 1), "pObj/b: "}));
    };
    // "/Sub/Deeper" stays inside the project folder and is created as named. "/../Elsewhere" would
    // lead out of it, so a fixed folder within the project takes its place and a warning tells so.
    const struct {
        const char* what;
        std::string relPath;
        std::filesystem::path folderMade;
        Lines warnings;
    } cases[] = {
        {"inside, missing: made", "/Sub/Deeper", "Project/Sub/Deeper", {}},
        {"outside, missing: relocated", "/../Elsewhere",  "Project/Relocated External Items",
         {"Relative path \"../Elsewhere\" for Item.rbo does not exist - relocated to \"Relocated External Items\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeltoTextFileReader reader(projectFolder);
        // Without a project folder there is nothing that the relative path could refer to, and the
        // same file is not accepted.
        EXPECT_FALSE(KeltoTextFileReader().CanOpen(itemFile(c.relPath)));
        ASSERT_TRUE(reader.Open(itemFile(c.relPath)));
        // Taken from "##OrigFormat:1", unlike a text project file, which reports 3 whatever that
        // line says.
        EXPECT_EQ(reader.InputFormat(), 1);
        const auto results = std::make_shared<KeltoParseResults>();
        // The second run finds the folder that the first one made and has to give the same events.
        for (int run = 0; run < 2; ++run) {
            RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
            EXPECT_EQ(parse(reader, recorder, results), "");
            EXPECT_THAT(recorder.Lines(), ElementsAre("ProcessHeader format=1 file=\"Item.rbo\"",
                                                      "BlockEnter 'pObj' id=1 encrypted=0 payload=nil",
                                                      "BlockLeave 'pObj' id=1 name=\"\" file=nil", "ProcessFinished"));
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / c.folderMade));
        // Nothing may be created outside the project folder; "../Elsewhere" seen from "Project"
        // would be this path.
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Elsewhere"));
        // Both runs add to the same results. The path outside is still missing the second time, so
        // its warning comes once for each run.
        EXPECT_EQ(results->warnMsgs.size(), c.warnings.size() * 2);
        if (!c.warnings.empty()) {
            EXPECT_EQ(results->warnMsgs.front(), c.warnings.front());
        }
    }
}

// Adds a user interface for tests that load through KeltoSupport, where failures are shown as
// messages and not thrown to the caller.
class TextProjectLoadTest : public TextReaderTest {
protected:
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    // Declared after ui because members are initialized in that order and this one needs the
    // object. On destruction it goes first, so the interface outlives its scope.
    UserInterfaceScope scope{ui};
};

TEST_F(TextProjectLoadTest, ATextProjectLoadsIntoATree) {
    // The smallest project that shows the whole way: a 'Proj' block with an encoding mark, a
    // module and an optimized group, which the tree has to take like any other group.
    const auto file = write("Main.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Main.rbp", "##OrigFormat:1"},
                                                 {T::FileHeader(), T::BlockStart("Proj", 0), " PSIV/N: 1", "Proj/b: ",
                                                  T::BlockStart("pObj", 5), " Name/S: App", " Cnst/D: (name/S: kHello)",
                                                  "pObj/b: ", T::End()}));
    EXPECT_TRUE(KeltoSupport::NewFileParser(file) != nullptr);
    std::shared_ptr<KeltoItemsTree> tree;
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(file, tree, true, false, true));
    EXPECT_THAT(ui->Messages(), ::testing::IsEmpty());
    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::UTF8());  // the 'PSIV' item says so
    std::vector<std::string> blocks;
    for (const auto& block : tree->RootItem()->Children(false)) {
        blocks.push_back(RBTag::ToStr(block->Tag()) + " " + block->ChildAsText(RBTag::Code("Name"), false));
    }
    // The 'Proj' block has no 'Name' item, so its text is empty and the blank that joins the two
    // parts is left at the end of "Proj ".
    EXPECT_THAT(blocks, ElementsAre("Proj ", "pObj App"));
}

TEST_F(TextProjectLoadTest, StopInTheProgressWindowEndsTheLoad) {
    const auto file = project(inBlock({" Name/S: x"}), "Main.rbvx");
    // Report 1 is the start of the parse, so the load is stopped before any item reaches the tree.
    ui->PressStopAtReport(1);
    std::shared_ptr<KeltoItemsTree> tree;
    EXPECT_FALSE(KeltoSupport::LoadPrjItemsTree(file, tree, true, false, true));
    // A failed load gives no half-filled tree: the caller's pointer is still null, and the reason
    // arrives as a message in the user interface.
    EXPECT_EQ(tree, nullptr);
    EXPECT_THAT(ui->Messages(),
                ElementsAre("The process failed: Process stopped by user (in class: KeltoTextFileReader) (file: Main.rbvx)"));
}

}  // namespace
