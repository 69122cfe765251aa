#include "readers/KeltoXMLFileReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoSupport.h"
#include "readers/KeltoTextFileReader.h"
#include "support/BinaryProjectWriter.h"
#include "support/RecordingProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"
#include "translation/ConstantsCollector.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// An exception message ends with the reading class and the file name. The name is the default one
// of write(), so tests that compare with this suffix must keep that default.
const std::string kSuffix = " (in class: KeltoXMLFileReader) (file: Test.xml)";

// A project file around the given blocks.
std::string project(const std::string& blocks) { return "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n" + blocks + "</RBProject>\n"; }

// A module block (ID 7) around the given items.
std::string module(const std::string& items) { return "<block type=\"Module\" ID=\"7\">\n" + items + "</block>\n"; }

// Each test gets its own fixture and so its own empty folder. Writes under the default name
// replace one another, so a reader that parses more than once should do so before the next write.
class XMLReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> write(const std::string& bytes, const std::string& name = "Test.xml") {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }
    std::shared_ptr<KeltoXMLFileReader> open(const std::string& bytes) {
        // The expectation only records a failed Open and the reader is returned anyway. Tests for
        // files that may not be recognised use failure() or their own reader instead.
        auto reader = std::make_shared<KeltoXMLFileReader>();
        EXPECT_TRUE(reader->Open(write(bytes)));
        return reader;
    }
    // Parses into the recorder; the exception's message, or "" when the parse went through.
    static std::string parse(KeltoXMLFileReader& reader, const std::shared_ptr<RecordingProcessor>& recorder,
                             std::shared_ptr<const KeltoHelper::ParseEnvironment> environment = nullptr) {
        try {
            // Parse must also hand back the processor it was given. The comparison sits inside the
            // try block, because a refused or broken parse leaves by exception and has no result
            // to compare.
            EXPECT_EQ(reader.Parse(recorder, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly,
                                   nullptr, environment),
                      recorder);
        } catch (const KeltoException& e) {
            return e.Message();
        }
        return "";
    }
    // The events of a whole parse without headers; a failure fails the test.
    std::vector<std::string> events(const std::string& xml) {
        // Leaving the headers out removes the long block header bytes from the lines, so most
        // expectations stay readable. Tests about headers use a recorder with default options.
        auto recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{.headers = false});
        EXPECT_EQ(parse(*open(xml), recorder), "");
        EXPECT_THAT(recorder->Violations(), IsEmpty());
        return recorder->Lines();
    }
    // The events between BlockEnter and BlockLeave of a module block holding the items.
    std::vector<std::string> itemEvents(const std::string& items) {
        auto lines = events(project(module(items)));
        EXPECT_GE(lines.size(), 4u);
        // Two lines at each end are cut off: ProcessHeader and BlockEnter in front, BlockLeave and
        // ProcessFinished behind. What is left are the events of the items, none for a module
        // without items.
        return {lines.begin() + 2, lines.end() - 2};
    }
    // The message of the failed parse of the file.
    std::string failure(const std::string& xml) {
        // Recognition is a step of its own before parsing. A file that Open declines gives a text
        // that no parse error has, so a test expecting a parse error cannot pass because the file
        // was never parsed.
        auto reader = std::make_shared<KeltoXMLFileReader>();
        if (!reader->Open(write(xml))) {
            return "<not recognised>";
        }
        return parse(*reader, std::make_shared<RecordingProcessor>());
    }

    TemporaryFolder folder;
};

TEST_F(XMLReaderTest, ProjectBecomesTheEventStreamOfItsBlocks) {
    auto recorder = std::make_shared<RecordingProcessor>();
    // The IDs stand in the block headers as 32-bit words, high byte first: 1201 is 000004B1 and
    // -1254 is FFFFFB1A. Group IDs are drawn in the order in which groups are entered, so the
    // nested ConstantInstance gets 2 after its Constant got 1, and the property at the end gets 5.
    const auto reader = open(project(
        "<block type=\"Project\" ID=\"1201\">\n"
        " <DefaultEncoding>134217984</DefaultEncoding>\n"
        "</block>\n"
        "<block type=\"Module\" ID=\"-1254\">\n"
        " <ObjName>Module1</ObjName>\n"
        " <Constant>\n"
        "  <ItemName>kHello</ItemName>\n"
        "  <ItemFlags>64</ItemFlags>\n"
        "  <ConstantInstance>\n"
        "   <ItemPlatform>0</ItemPlatform>\n"
        "   <ItemDef>Hallo &amp; Tsch\xC3\xBC\xC3\x9F</ItemDef>\n"
        "  </ConstantInstance>\n"
        " </Constant>\n"
        " <EditBounds><Rect left=\"10\" top=\"20\" width=\"300\" height=\"-200\"/></EditBounds>\n"
        " <PropertyVal Name=\"Title\">Untitled</PropertyVal>\n"
        " <PropertyVal Name=\"Tabs\"><Hex bytes=\"3\">\n410D42\n</Hex></PropertyVal>\n"
        " <Property Flags=\"2\" Shared=\"TRUE\">Count As Integer</Property>\n"
        "</block>\n"));
    EXPECT_TRUE(reader->IsMainPrjFile());
    EXPECT_EQ(parse(*reader, recorder), "");
    EXPECT_THAT(recorder->Violations(), IsEmpty());
    // The encoding tells where a value came from. Element text is UTF-8 and Hex data US-ASCII,
    // while rectangles, numbers from attributes and empty strings carry none. The missing
    // Compatibility attribute still gives an item, an empty 'Comp', so a short-form property has
    // the same four items each time.
    EXPECT_THAT(recorder->Lines(),
                ElementsAre("ProcessHeader format=2 file=\"Test.xml\" header=$5262424600000001000000000000000000000014",
                            "BlockEnter 'Proj' id=1201 encrypted=0 "
                            "header=$426C6F6B50726F6A000004B10000000000000000000000000000000000000000 payload=nil",
                            "ProcessItem 'Int ' 'DEnc' 134217984 enc=UTF-8", "BlockLeave 'Proj' id=1201 name=\"\" file=nil",
                            "BlockEnter 'pObj' id=-1254 encrypted=0 "
                            "header=$426C6F6B704F626AFFFFFB1A0000000000000000000000000000000000000000 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"Module1\" enc=UTF-8",  //
                            "GroupEnter 'Cnst' id=1",                          //
                            "ProcessItem 'Strn' 'name' \"kHello\" enc=UTF-8",  // "ItemName" reads as 'name'
                            "ProcessItem 'Int ' 'flag' 64 enc=UTF-8",          //
                            "GroupEnter 'CIns' id=2",                          //
                            "ProcessItem 'Int ' 'pltf' 0 enc=UTF-8",
                            "ProcessItem 'Strn' 'defn' \"Hallo & Tsch\xC3\xBC\xC3\x9F\" enc=UTF-8",  //
                            "GroupLeave 'CIns' id=2",                                               //
                            "GroupLeave 'Cnst' id=1",                                               //
                            "ProcessItem 'Rect' 'rEdt' 10,20,300,-200 enc=nil",                     //
                            "GroupEnter 'PDef' id=3",                                               //
                            "ProcessItem 'Strn' 'name' \"Title\" enc=UTF-8",
                            "ProcessItem 'Strn' 'PVal' \"Untitled\" enc=UTF-8",  //
                            "GroupLeave 'PDef' id=3",                           //
                            "GroupEnter 'PDef' id=4",                           //
                            "ProcessItem 'Strn' 'name' \"Tabs\" enc=UTF-8",     //
                            "ProcessItem 'Strn' 'PVal' $410D42 enc=US-ASCII",   //
                            "GroupLeave 'PDef' id=4",                           //
                            "GroupEnter 'Prop' id=5",
                            "ProcessItem 'Strn' 'decl' \"Count As Integer\" enc=UTF-8",  //
                            "ProcessItem 'Int ' 'flag' 2 enc=nil",                      //
                            "ProcessItem 'Strn' 'Comp' \"\" enc=nil",                   //
                            "ProcessItem 'Int ' 'shrd' 1 enc=nil",                      //
                            "GroupLeave 'Prop' id=5",                                   //
                            "BlockLeave 'pObj' id=-1254 name=\"\" file=nil",            //
                            "ProcessFinished"));
}

// A text counts as an integer when writing the number out again would give the same text and it
// fits 32 signed bits. That way no spelling is lost: "007" or "+1" could not be restored from a
// number.
TEST_F(XMLReaderTest, ValueTextsBecomeIntegersOnlyInTheirOwnDecimalForm) {
    struct Case {
        std::string content;
        std::string event;
    };
    // The limits show at -2147483648, which is the smallest 32-bit integer, and 2147483648, which
    // is one above the largest and stays text. White space on its own counts as empty, but around
    // other characters it is kept. Text before a Rect is dropped and its additional attribute is
    // tolerated. A value containing a line feed is printed by the recorder as hexadecimal bytes.
    const Case cases[] = {
        {"12", "ProcessItem 'Int ' 'ScrX' 12 enc=UTF-8"},
        {"0", "ProcessItem 'Int ' 'ScrX' 0 enc=UTF-8"},
        {"-5", "ProcessItem 'Int ' 'ScrX' -5 enc=UTF-8"},
        {"-2147483648", "ProcessItem 'Int ' 'ScrX' -2147483648 enc=UTF-8"},
        {"2147483648", "ProcessItem 'Strn' 'ScrX' \"2147483648\" enc=UTF-8"},
        {"007", "ProcessItem 'Strn' 'ScrX' \"007\" enc=UTF-8"},
        {"-0", "ProcessItem 'Strn' 'ScrX' \"-0\" enc=UTF-8"},
        {" 12", "ProcessItem 'Strn' 'ScrX' \" 12\" enc=UTF-8"},
        {"12 ", "ProcessItem 'Strn' 'ScrX' \"12 \" enc=UTF-8"},
        {"+1", "ProcessItem 'Strn' 'ScrX' \"+1\" enc=UTF-8"},
        {"1.0", "ProcessItem 'Strn' 'ScrX' \"1.0\" enc=UTF-8"},
        {"0000000000000012", "ProcessItem 'Strn' 'ScrX' \"0000000000000012\" enc=UTF-8"},
        {"", "ProcessItem 'Strn' 'ScrX' \"\" enc=nil"},
        {" \n\t\r\n ", "ProcessItem 'Strn' 'ScrX' \"\" enc=nil"},
        {"  inner  ", "ProcessItem 'Strn' 'ScrX' \"  inner  \" enc=UTF-8"},
        {"&#x41;&lt;&#66;", "ProcessItem 'Strn' 'ScrX' \"A<B\" enc=UTF-8"},
        // Texts that the XML parser hands over in pieces, or not as the file holds them.
        {"a&amp;b", "ProcessItem 'Strn' 'ScrX' \"a&b\" enc=UTF-8"},
        {"&amp;b", "ProcessItem 'Strn' 'ScrX' \"&b\" enc=UTF-8"},
        {"one\ntwo", "ProcessItem 'Strn' 'ScrX' $6F6E650A74776F enc=UTF-8"},
        {"one\r\ntwo\rthree", "ProcessItem 'Strn' 'ScrX' $6F6E650A74776F0A7468726565 enc=UTF-8"},  // LF each
        // Hexadecimal digits are bytes, even when they spell a number; white space after them goes.
        {"<Hex bytes=\"2\">3132</Hex>", "ProcessItem 'Strn' 'ScrX' \"12\" enc=US-ASCII"},
        {"<Hex bytes=\"4\">\n  00FF\n  a0b1\n</Hex>\n ", "ProcessItem 'Strn' 'ScrX' $00FFA0B1 enc=US-ASCII"},
        {"<Hex bytes=\"0\"></Hex>", "ProcessItem 'Strn' 'ScrX' \"\" enc=nil"},
        {"ignored<Rect left=\"1\" top=\"2\" width=\"3\" height=\"4\" extra=\"x\"/>",
         "ProcessItem 'Rect' 'ScrX' 1,2,3,4 enc=nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_THAT(itemEvents("<ScrX>" + c.content + "</ScrX>"), ElementsAre(c.event));
    }
}

TEST_F(XMLReaderTest, ValuesLongerThanWhatTheParserReadsAtATimeComeWhole) {
    // The running length is written into the text, so a piece that is lost, doubled or swapped
    // changes the value and cannot go unnoticed.
    std::string text;
    while (text.size() < 2'500'000) {
        text += "source text " + std::to_string(text.size()) + ";";
    }
    // Three-byte characters over several megabytes: some of them stand across where a piece ends.
    std::string euros;
    // The loop stops at 3,500,001 bytes, the first multiple of three past the bound, so the text
    // ends with a complete character.
    while (euros.size() < 3'500'000) {
        euros += "\xE2\x82\xAC";
    }
    // The second value ends in an entity, which the parser delivers separately from the text
    // before it. The short value at the end shows that nothing of the long ones is left behind.
    const auto lines = itemEvents("<ScrX>" + text + "</ScrX>\n<ScrX>" + text + "&amp;</ScrX>\n<ScrX>" + euros +
                                  "</ScrX>\n<ScrX>after</ScrX>");
    ASSERT_EQ(lines.size(), 4u);
    // The comparison is made with == inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of
    // text on a failure.
    EXPECT_TRUE(lines[0] == "ProcessItem 'Strn' 'ScrX' \"" + text + "\" enc=UTF-8") << "the first value differs";
    EXPECT_TRUE(lines[1] == "ProcessItem 'Strn' 'ScrX' \"" + text + "&\" enc=UTF-8") << "the second value differs";
    EXPECT_TRUE(lines[2] == "ProcessItem 'Strn' 'ScrX' \"" + euros + "\" enc=UTF-8") << "the third value differs";
    EXPECT_EQ(lines[3], "ProcessItem 'Strn' 'ScrX' \"after\" enc=UTF-8");
}

TEST_F(XMLReaderTest, PropertyElementsExpandIntoTheirGroups) {
    // The short form PropertyVal becomes a group holding its name and its value. The value follows
    // the usual integer rule, so "10" arrives as a number, unlike the declaration of a Property.
    EXPECT_THAT(itemEvents("<PropertyVal Name=\"Width\">10</PropertyVal>"),
                ElementsAre("GroupEnter 'PDef' id=1", "ProcessItem 'Strn' 'name' \"Width\" enc=UTF-8",
                            "ProcessItem 'Int ' 'PVal' 10 enc=UTF-8", "GroupLeave 'PDef' id=1"));
    // A declaration of digits stays text; the attributes start afresh for every property.
    EXPECT_THAT(itemEvents("<Property Flags=\"-1\" Compatibility=\"Mac\">42</Property><ComputedProperty>x</ComputedProperty>"),
                ElementsAre("GroupEnter 'Prop' id=1", "ProcessItem 'Strn' 'decl' \"42\" enc=UTF-8",
                            "ProcessItem 'Int ' 'flag' -1 enc=nil", "ProcessItem 'Strn' 'Comp' \"Mac\" enc=UTF-8",
                            "ProcessItem 'Int ' 'shrd' 0 enc=nil", "GroupLeave 'Prop' id=1",  //
                            "GroupEnter 'Prop' id=2", "ProcessItem 'Strn' 'decl' \"x\" enc=UTF-8",
                            "ProcessItem 'Int ' 'flag' 0 enc=nil", "ProcessItem 'Strn' 'Comp' \"\" enc=nil",
                            "ProcessItem 'Int ' 'shrd' 0 enc=nil", "GroupLeave 'Prop' id=2"));
    // With child elements a property is an ordinary group; its own text is lost.
    EXPECT_THAT(itemEvents("<Property Flags=\"3\">lost<Declaration>x As Integer</Declaration><IsShared>1</IsShared></Property>"),
                ElementsAre("GroupEnter 'Prop' id=1", "ProcessItem 'Strn' 'decl' \"x As Integer\" enc=UTF-8",
                            "ProcessItem 'Int ' 'shrd' 1 enc=UTF-8", "GroupLeave 'Prop' id=1"));
}

TEST_F(XMLReaderTest, NamesIgnoreCaseAndCharacterDataBetweenElementsIsIgnored) {
    // The block type in the attribute value is matched without regard to case too: "mODULE" gives
    // 'pObj'. Stray text directly in the root or in a block makes no event and no error.
    EXPECT_THAT(events("<rbproject>stray<BLOCK type=\"mODULE\" ID=\"3\">stray<objname>A</objname></BLOCK></rbproject>"),
                ElementsAre("ProcessHeader format=2 file=\"Test.xml\"", "BlockEnter 'pObj' id=3 encrypted=0 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "BlockLeave 'pObj' id=3 name=\"\" file=nil",
                            "ProcessFinished"));
    // Case is Unicode's: the Kelvin sign folds to "k".
    EXPECT_THAT(itemEvents("<Screen\u212Aey>4</Screen\u212Aey>"), ElementsAre("ProcessItem 'Int ' 'scKy' 4 enc=UTF-8"));
}

TEST_F(XMLReaderTest, GroupIDsKeepRisingOverTheParsesOfOneReader) {
    // The reader is kept over both rounds, as group IDs are counted per reader and not per parse.
    // Code that joins the events of several parses can thus tell their groups apart.
    const auto reader = open(project(module("<Note><ItemName>a</ItemName><NoteLine>b</NoteLine></Note>")));
    // The name set here appears in BlockLeave and leaves the block's own items alone. It stays set
    // for the second parse.
    reader->SetExternalObjectName("Ext");
    for (const int id : {1, 2}) {
        auto recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{.headers = false});
        EXPECT_EQ(parse(*reader, recorder), "");
        EXPECT_THAT(recorder->Lines(),
                    ElementsAre("ProcessHeader format=2 file=\"Test.xml\"", "BlockEnter 'pObj' id=7 encrypted=0 payload=nil",
                                "GroupEnter 'Note' id=" + std::to_string(id), "ProcessItem 'Strn' 'name' \"a\" enc=UTF-8",
                                "ProcessItem 'Strn' 'ntln' \"b\" enc=UTF-8", "GroupLeave 'Note' id=" + std::to_string(id),
                                "BlockLeave 'pObj' id=7 name=\"Ext\" file=nil", "ProcessFinished"));
    }
    // The two parses have drawn 1 and 2, so the next ID is 3.
    EXPECT_EQ(reader->getNextGroupID(), 3);
}

TEST_F(XMLReaderTest, SkippedBlockSendsOnlyItsEnterAndLeave) {
    // The Hex element claims nine bytes and holds one. In a block that is read this would end the
    // parse, so the test also shows that the content of a skipped block is not checked.
    const std::string skipped = "<block type=\"Window\" ID=\"2\"><Control><ControlClass>A</ControlClass>"
                                "<ScrX><Hex bytes=\"9\">41</Hex></ScrX></Control></block>";
    auto recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{.headers = false});
    // The answer is tied to the tag, so the window block is skipped and the module after it is
    // read as usual.
    recorder->AnswerBlock(RBTag::Code("pVew"), {.enter = false, .skip = true});
    EXPECT_EQ(parse(*open(project(skipped + module("<Note><ScrX>1</ScrX></Note>"))), recorder), "");
    EXPECT_THAT(recorder->Violations(), IsEmpty());
    // The skipped block drew group ID 1; its Hex count does not reach the next block.
    EXPECT_THAT(recorder->Lines(),
                ElementsAre("ProcessHeader format=2 file=\"Test.xml\"", "BlockEnter 'pVew' id=2 encrypted=0 payload=nil",
                            "BlockLeave 'pVew' id=2 name=\"\" file=nil", "BlockEnter 'pObj' id=7 encrypted=0 payload=nil",
                            "GroupEnter 'Note' id=2", "ProcessItem 'Int ' 'ScrX' 1 enc=UTF-8", "GroupLeave 'Note' id=2",
                            "BlockLeave 'pObj' id=7 name=\"\" file=nil", "ProcessFinished"));
}

// Names that follow the same element in turn are each read as themselves, whatever came there
// the time before: another name of the same length, another spelling of one name, the value-form
// elements, names the table does not know, a name longer than most.
TEST_F(XMLReaderTest, EachNameIsReadAsItselfWhateverFollowedTheSameElementBefore) {
    // Repeating ObjName gives each name under test the same predecessor, so a reader that
    // remembers what followed an element last time is led astray whenever it fails to compare.
    // ScrX, ScrY and ScrZ have the same length; ScrZ and the long name are unknown and make no
    // event, which is why some 'Name' lines follow each other directly.
    const std::string rect = "<Rect left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>";
    EXPECT_THAT(itemEvents("<ObjName>A</ObjName><ScrX>1</ScrX><ObjName>A</ObjName><ScrY>2</ScrY>"
                           "<ObjName>A</ObjName><scry>3</scry><ObjName>A</ObjName><ScrZ>4</ScrZ>"
                           "<ObjName>A</ObjName><ScrX>5</ScrX><ObjName>A</ObjName><TheLongestNameOfAllThatAreNotKnown/>"
                           "<ObjName>A</ObjName><TheLongestNameOfAllThatAreNotKnown/><ObjName>A</ObjName><ScrY>6</ScrY>"
                           "<ScrX><Hex bytes=\"1\">41</Hex></ScrX><ScrX>" + rect + "</ScrX><ScrX>7</ScrX>"
                           "<ScrX><Hex bytes=\"1\">42</Hex></ScrX>"),
                ElementsAre("ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "ProcessItem 'Int ' 'ScrX' 1 enc=UTF-8",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "ProcessItem 'Int ' 'ScrY' 2 enc=UTF-8",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "ProcessItem 'Int ' 'ScrY' 3 enc=UTF-8",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "ProcessItem 'Int ' 'ScrX' 5 enc=UTF-8",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8",
                            "ProcessItem 'Strn' 'Name' \"A\" enc=UTF-8", "ProcessItem 'Int ' 'ScrY' 6 enc=UTF-8",
                            "ProcessItem 'Strn' 'ScrX' \"A\" enc=US-ASCII", "ProcessItem 'Rect' 'ScrX' 1,2,3,4 enc=nil",
                            "ProcessItem 'Int ' 'ScrX' 7 enc=UTF-8", "ProcessItem 'Strn' 'ScrX' \"B\" enc=US-ASCII"));
}

// The unknown element's own child "Deep" gets no warning of its own, as it is skipped together
// with its parent. The text on both sides of the gap is joined: "A" and "B" arrive as the single
// value "AB".
TEST_F(XMLReaderTest, AnUnknownElementIsSkippedWithItsContentAndAWarning) {
    // As a newer development environment writes it: an element the table does not name, with
    // content of its own, beside known items and inside a value item.
    const auto reader = open(project(module("<ObjName>A<UseBuildsFolder><Deep>1</Deep>x</UseBuildsFolder>B</ObjName>\n"
                                            "<UseBuildsFolder>1</UseBuildsFolder>\n<Note><ScrX>2</ScrX></Note>")));
    auto recorder = std::make_shared<RecordingProcessor>(RecordingProcessor::Options{.headers = false});
    // The results are kept here because the warnings are collected in them; the parse() helper
    // creates its own and drops them.
    const auto results = std::make_shared<KeltoParseResults>();
    reader->Parse(recorder, results, KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
    EXPECT_THAT(recorder->Lines(),
                ElementsAre("ProcessHeader format=2 file=\"Test.xml\"", "BlockEnter 'pObj' id=7 encrypted=0 payload=nil",
                            "ProcessItem 'Strn' 'Name' \"AB\" enc=UTF-8", "GroupEnter 'Note' id=1",
                            "ProcessItem 'Int ' 'ScrX' 2 enc=UTF-8", "GroupLeave 'Note' id=1",
                            "BlockLeave 'pObj' id=7 name=\"\" file=nil", "ProcessFinished"));
    const std::string lacks = " is not known and was skipped with its content; a project written back from it lacks it";
    EXPECT_THAT(results->warnMsgs,
                ElementsAre("The element \"UseBuildsFolder\" (line 4, column 11)" + lacks,
                            "The element \"UseBuildsFolder\" (line 5, column 1)" + lacks));
}

TEST_F(XMLReaderTest, UnknownNamesOfTheWriterReadAsTheirTags) {
    // After the prefix, which is matched in any case, stand either the four characters of the tag
    // or its four bytes as eight hexadecimal digits. The tag's own letters keep their case, as
    // 'Zq9z' shows. Values follow the usual rule for integers and text.
    EXPECT_THAT(itemEvents("<unknown_Zq9z>1</unknown_Zq9z><UNKNOWN_01020304>x</UNKNOWN_01020304>"),
                ElementsAre("ProcessItem 'Int ' 'Zq9z' 1 enc=UTF-8", "ProcessItem 'Strn' $01020304 \"x\" enc=UTF-8"));
}

// An encrypted block: its header names 'pObj' 9, its payload holds one 'Int ' item.
std::string encryptedBlock(const std::string& headerHex, const std::string& payload) {
    std::string hex;
    // The bytes are taken as unsigned because they index the digit table. With a signed char, a
    // byte from 0x80 up would be negative and its shifted value would point before the table.
    for (const unsigned char byte : payload) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    // The count is that of the payload's bytes, half the number of hexadecimal digits. It must be
    // right, as the reader compares it with the data.
    return "<block type=\"Encrypted\" ID=\"9\"><EncryptedProjectItem headerbytes=\"" + headerHex +
           "\"><Hex bytes=\"" + std::to_string(payload.size()) + "\">" + hex + "</Hex></EncryptedProjectItem></block>\n";
}

// These are 64 hexadecimal digits for the 32 bytes that a block header must have. The
// malformed-files test cuts them to 40 digits, or 20 bytes, to have the header refused.
const std::string kEncryptedHeader = "426C6F6B704F626A000000090000000000000400000000010000000000000000";

TEST_F(XMLReaderTest, EncryptedBlockIsEnteredAtItsPayloadAndComesWholeUnlessTheProcessorAsksOtherwise) {
    std::string payload;
    // The item takes twelve bytes: four for the tag, four for the type and four for the value.
    // This is the "payload=12" in the expected BlockEnter.
    BinaryProjectFormat::AppendIntItem(payload, RBTag::Code("Cont"), 5);
    const std::string xml = project(encryptedBlock(kEncryptedHeader, payload));
    // The stored length word becomes 0; the tag comes from the header.
    const std::string enter = "BlockEnter 'pObj' id=9 encrypted=1 "
                              "header=$426C6F6B704F626A000000090000000000000000000000010000000000000000 payload=12";
    struct Case {
        const char* what;
        RecordingProcessor::BlockAnswer answer;
        std::vector<std::string> content;
    };
    // The processor decides in BlockEnter what follows. With the default answer the payload comes
    // as one 'Ncry' item, with the encrypted flag cleared it is taken as plain and split into
    // items, and with a skip it is dropped. The enter and leave events are the same in all three
    // cases.
    const Case cases[] = {
        {"whole", {}, {"ProcessItem 'Ncry' 'pObj' $436F6E74496E742000000005 enc=nil"}},
        {"as items", {.clearEncrypted = true}, {"ProcessItem 'Int ' 'Cont' 5 enc=nil"}},
        {"skipped", {.enter = false, .skip = true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto recorder = std::make_shared<RecordingProcessor>();
        // The answer is registered for 'pObj' and not for a tag of "Encrypted": the processor sees
        // the tag from the stored header.
        recorder->AnswerBlock(RBTag::Code("pObj"), c.answer);
        const auto results = std::make_shared<KeltoParseResults>();
        ASSERT_NO_THROW(open(xml)->Parse(recorder, results, KeltoParsing::ParseMainFileOnly, nullptr, nullptr));
        EXPECT_THAT(recorder->Violations(), IsEmpty());
        // The ProcessHeader line is taken over from the recording, as it is not under test here;
        // the other lines are compared.
        std::vector<std::string> expected{recorder->Lines().front(), enter};
        expected.insert(expected.end(), c.content.begin(), c.content.end());
        expected.insert(expected.end(), {"BlockLeave 'pObj' id=9 name=\"\" file=nil", "ProcessFinished"});
        EXPECT_THAT(recorder->Lines(), ElementsAreArray(expected));
        EXPECT_FALSE(results->hadEncryptedItems);
    }

    // A decrypted payload that holds no items fails naming this file.
    auto decrypting = std::make_shared<RecordingProcessor>();
    decrypting->AnswerBlock(RBTag::Code("pObj"), {.clearEncrypted = true});
    // The eight bytes are just enough for a tag and a type, so "garb" is read as the tag and
    // "age!" as the type, which is $61676521. The offset counts within the payload, while line and
    // column point at the end tag of EncryptedProjectItem, where the payload is complete and the
    // block is entered.
    const auto reader = open(project(encryptedBlock(kEncryptedHeader, "garbage!")));
    EXPECT_EQ(parse(*reader, decrypting),
              "decrypted block: unknown block item type ($61676521) (at offset 0) (line 3, column 170)" + kSuffix);
}

TEST_F(XMLReaderTest, MalformedAndHostileFilesEndWithAnExceptionNamingFileAndPosition) {
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE RBProject [\n <!ENTITY a \"aaaaaaaaaa\">\n"
                               " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                               " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n<RBProject>" +
                               module("<ObjName>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</ObjName>") + "</RBProject>";
    std::string deep;
    // The nesting is far beyond the limit, so a reader without one would have to keep 100,000 open
    // elements.
    for (int level = 0; level < 100000; ++level) deep += "<Note>";
    struct Case {
        const char* what;
        std::string xml;
        std::string message;
    };
    // Columns tell when a check happens. A wrong digit is reported where the digits start, column
    // 25. An odd digit or a wrong count is found at the end tag of the enclosing item: for "4142"
    // that is 9 + 15 + 4 + 6 characters in, thus column 35. The nesting limit counts root and
    // block too, so the 259th Note is level 261; with six characters each it starts at 258 * 6 + 1
    // = 1549.
    const Case cases[] = {
        {"unclosed element", "<RBProject>\n<block type=\"Module\" ID=\"1\"><ObjName>A</ObjName>",
         "invalid XML: no element found (line 2, column 49)"},
        {"mismatched end tag", project(module("<ObjName>A</ItemName>")), "invalid XML: mismatched tag (line 4, column 13)"},
        {"bytes that are not UTF-8", project(module("<ObjName>\xFF</ObjName>")),
         "invalid XML: not well-formed (invalid token) (line 4, column 10)"},
        {"undefined entity", project(module("<ObjName>&nbsp;</ObjName>")),
         "invalid XML: undefined entity (line 4, column 10)"},
        {"entity expansion", laughs, "invalid XML: document type declarations are not accepted (line 2, column 21)"},
        {"wrong root", "<!-- <RBProject> --><Project/>", "can not process xml element here: Project (line 1, column 21)"},
        {"item directly in the root", project("<ObjName>A</ObjName>"),
         "can not process xml element here: ObjName (line 3, column 1)"},
        {"unknown block type", project("<block type=\"Gadget\" ID=\"1\"/>"), "unknown elem name: Gadget (line 3, column 1)"},
        {"block without ID", project("<block type=\"Module\"/>"), "missing attribute ID (line 3, column 1)"},
        {"bad block ID", project("<block type=\"Module\" ID=\"1e3\"/>"),
         "bad number in attribute ID=\"1e3\" (line 3, column 1)"},
        {"unknown attribute", project(module("<ObjName kind=\"x\">A</ObjName>")),
         "elem \"ObjName\" has unknown attribute: kind=\"x\" (line 4, column 1)"},
        {"PropertyVal with two attributes", project(module("<PropertyVal Name=\"a\" Flags=\"1\">1</PropertyVal>")),
         "PropertyVal elem has unknown attributes (line 4, column 1)"},
        {"Hex without its count", project(module("<ObjName><Hex>41</Hex></ObjName>")),
         "Hex elem has unknown attributes (line 4, column 10)"},
        {"bad hex digits", project(module("<ObjName><Hex bytes=\"1\">4G</Hex></ObjName>")),
         "bad hexadecimal data (line 4, column 25)"},
        {"odd hex digits", project(module("<ObjName><Hex bytes=\"1\">414</Hex></ObjName>")),
         "bad hexadecimal data (line 4, column 34)"},
        {"hex digits split by blanks", project(module("<ObjName><Hex bytes=\"2\">41 42</Hex></ObjName>")),
         "bad hexadecimal data (line 4, column 25)"},
        {"hex count wrong", project(module("<ObjName><Hex bytes=\"3\">4142</Hex></ObjName>")),
         "Hex has not exactly 3 bytes (line 4, column 35)"},
        {"blank before Hex", project(module("<ObjName> <Hex bytes=\"1\">41</Hex></ObjName>")),
         "Hex has not exactly 1 bytes (line 4, column 34)"},
        {"element after Hex", project(module("<ObjName><Hex bytes=\"1\">41</Hex><Hex bytes=\"1\">41</Hex></ObjName>")),
         "can not process xml element here: Hex (line 4, column 33)"},
        {"Hex in the block", project(module("<Hex bytes=\"1\">41</Hex>")),
         "can not process xml element here: Hex (line 4, column 1)"},
        {"text after Rect", project(module("<EditBounds><Rect left=\"1\" top=\"2\" width=\"3\" height=\"4\"/> </EditBounds>")),
         "Rect has not exactly 16 bytes (line 4, column 59)"},
        {"element inside Rect",
         project(module("<EditBounds><Rect left=\"1\" top=\"2\" width=\"3\" height=\"4\"><ScrX>1</ScrX></Rect></EditBounds>")),
         "how can this be a rect (line 4, column 57)"},
        {"Rect without height", project(module("<EditBounds><Rect left=\"1\" top=\"2\" width=\"3\"/></EditBounds>")),
         "missing attribute height (line 4, column 13)"},
        {"Rect in the block", project(module("<Rect left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>")),
         "can not process xml element here: Rect (line 4, column 1)"},
        {"Rect in a group",
         project(module("<Note><ScrX>1</ScrX><Rect left=\"1\" top=\"2\" width=\"3\" height=\"4\"/></Note>")),
         "can not process xml element here: Rect (line 4, column 21)"},
        {"encrypted item in a plain block", project(module(
             "<EncryptedProjectItem headerbytes=\"" + kEncryptedHeader + "\"></EncryptedProjectItem>")),
         "can not process xml element here: EncryptedProjectItem (line 4, column 1)"},
        {"encrypted block without its item", project("<block type=\"Encrypted\" ID=\"9\"></block>"),
         "block of type \"Encrypted\" without EncryptedProjectItem (line 3, column 32)"},
        {"item in an encrypted block", project("<block type=\"Encrypted\" ID=\"9\"><ObjName>A</ObjName></block>"),
         "can not process xml element here: ObjName (line 3, column 32)"},
        {"short encryption header", project(encryptedBlock(kEncryptedHeader.substr(0, 40), "")),
         "headerbytes must hold a block header of 32 bytes (line 3, column 32)"},
        {"deep nesting", project(module(deep)), "elements nested deeper than 260 levels (line 4, column 1549)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every file must first be recognised to get this far. For the wrong root that works
        // because the comment before it contains the marker; the parse then rejects the actual
        // root element.
        EXPECT_EQ(failure(c.xml), c.message + kSuffix);
    }
}

TEST_F(XMLReaderTest, RecognitionLooksAtTheFirst512Characters) {
    struct Case {
        const char* what;
        std::string text;
        bool recognised;
        bool mainFile;
    };
    const std::string projectBlock = "<block type=\"Project\" ID=\"1\"></block>";
    // The marker "<RBProject" has ten characters and must lie completely within the first 512:
    // after 502 blanks it ends exactly at 512, after 503 it is one too far. A main project is
    // recognised by the text of the project block's start, in any case but with the spacing as
    // given, so two blanks after "<block" are enough to miss it.
    const Case cases[] = {
        {"short file", "<RBProject></RBProject>", true, false},
        {"marker in lower case", "<rbproject>" + projectBlock + "</rbproject>", true, true},
        {"project block in upper case", "<RBProject><BLOCK TYPE=\"PROJECT\" ID=\"1\"></BLOCK></RBProject>", true, true},
        {"project block spaced otherwise", "<RBProject><block  type=\"Project\" ID=\"1\"></block></RBProject>", true, false},
        {"marker past 512 characters", std::string(503, ' ') + "<RBProject></RBProject>", false, false},
        {"marker at character 502", std::string(502, ' ') + "<RBProject></RBProject>", true, false},
        {"marker past 512 bytes, inside 512 characters", std::string(250, ' ') + std::string(250 * 2, '\0') + "", false, false},
        {"empty file", "", false, false},
        {"binary project", BinaryProjectWriter().Bytes(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = write(c.text);
        // CanOpen and Open get a reader each, so neither result can depend on the other call
        // having been made before.
        KeltoXMLFileReader probe;
        EXPECT_EQ(probe.CanOpen(file), c.recognised);
        KeltoXMLFileReader reader;
        EXPECT_EQ(reader.Open(file), c.recognised);
        EXPECT_EQ(reader.IsMainPrjFile(), c.mainFile);
    }
    // Two-byte characters count as one each.
    std::string accented;
    // The 400 letters take 800 bytes. With the comment signs the marker ends at character 417 but
    // beyond byte 800, so it is found only when characters are counted.
    for (int i = 0; i < 400; ++i) accented += "\xC3\xA9";
    KeltoXMLFileReader reader;
    EXPECT_TRUE(reader.CanOpen(write("<!--" + accented + "--><RBProject/>")));
    EXPECT_FALSE(reader.CanOpen(folder.Item()));
    EXPECT_FALSE(reader.Open(folder.Item()));
    EXPECT_FALSE(reader.CanOpen(nullptr));
    try {
        // A null file is a plain "no" for CanOpen but an exception for Open. The message has no
        // file part, since there is no file to name.
        reader.Open(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "no file specified (in class: KeltoXMLFileReader)");
    }
}

TEST_F(XMLReaderTest, ParseRefusesWrongArgumentsAndLeavesNoParseBehind) {
    const auto reader = open(project(module("<ObjName>A</ObjName>")));
    auto recorder = std::make_shared<RecordingProcessor>();
    const auto results = std::make_shared<KeltoParseResults>();
    // The helper expects a KeltoException with exactly this message. A call that returns normally
    // is reported through ADD_FAILURE, since otherwise it would pass without a comparison.
    const auto expectFailure = [&](const std::function<void()>& call, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), message + kSuffix);
        }
    };
    expectFailure([&] { reader->Parse(recorder, results, 1, std::make_shared<KeltoItemsTreeParseOptions>(), nullptr); },
                  "'options' can only be used with KeltoItemsTree.Parse");
    expectFailure([&] { reader->Parse(recorder, nullptr, 1, nullptr, nullptr); }, "'results' argument must not be 'nil'");
    expectFailure([&] { reader->Parse(recorder, results, 2, nullptr, nullptr); },
                  "Use 'KeltoExternalsIncluder' to handle externals!");
    // The missing processor raises a different exception type, so it is checked with EXPECT_THROW
    // and not through the helper.
    EXPECT_THROW(reader->Parse(nullptr, results, 1, nullptr, nullptr), NilObjectException);
    // The arguments are checked before anything is sent: after several refused calls the recorder
    // is still empty, so it can be used again for the proper parse below.
    EXPECT_THAT(recorder->Lines(), IsEmpty());
    // Nothing to parse before a successful Open.
    try {
        // A fresh reader has no file that its message could name, so only the telling part of the
        // text is compared.
        KeltoXMLFileReader().Parse(recorder, results, 1, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("has not opened a file"));
    }
    // After all that, the reader parses as new.
    EXPECT_EQ(parse(*reader, recorder), "");
    EXPECT_THAT(recorder->Violations(), IsEmpty());
}

// Raises from the BlockEnter of the third block, or starts a parse of the same reader there.
class FailingProcessor : public RecordingProcessor {
public:
    // This must be set before the parse reaches the third block, because calling an empty
    // std::function throws an exception of its own.
    std::function<void()> atThirdBlock;
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override {
        // The event is recorded before the action runs, so the third BlockEnter is the last line
        // of a recording that breaks off there.
        const bool entered = RecordingProcessor::BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
        // The count is not reset between parses. An instance therefore acts once in its life, and
        // each parse that is to fail needs a new one.
        if (++mBlocks == 3) atThirdBlock();
        return entered;
    }

private:
    int mBlocks = 0;
};

TEST_F(XMLReaderTest, ProcessorExceptionEndsTheParseUnchangedAndTheReaderStaysUsable) {
    // There is a fourth block after the failing one, so a reader that went on after the exception
    // would show up as additional events.
    const auto reader = open(project(module("<ObjName>A</ObjName>") + module("<ObjName>B</ObjName>") +
                                     module("<ObjName>C</ObjName>") + module("<ObjName>D</ObjName>")));
    auto failing = std::make_shared<FailingProcessor>();
    failing->atThirdBlock = [] { throw OutOfBoundsException("processor gave up"); };
    // The inner catch checks the text and throws again, so EXPECT_THROW can check the type. Both
    // matter: the reader must let a foreign exception through without turning it into a
    // KeltoException of its own or adding a position.
    EXPECT_THROW(
        {
            try {
                reader->Parse(failing, std::make_shared<KeltoParseResults>(), 1, nullptr, nullptr);
            } catch (const OutOfBoundsException& e) {
                EXPECT_EQ(e.Message(), "processor gave up");
                throw;
            }
        },
        OutOfBoundsException);
    EXPECT_EQ(failing->Lines().size(), 8u);  // header, two blocks of three events, the third's BlockEnter
    EXPECT_EQ(failing->Lines().back(), "BlockEnter 'pObj' id=7 encrypted=0 "
                                       "header=$426C6F6B704F626A000000070000000000000000000000000000000000000000 payload=nil");

    // A parse started from inside a parse is refused; the running one ends with that refusal.
    auto nesting = std::make_shared<FailingProcessor>();
    nesting->atThirdBlock = [&] {
        reader->Parse(std::make_shared<RecordingProcessor>(), std::make_shared<KeltoParseResults>(), 1, nullptr, nullptr);
    };
    // The refusal raised by the inner call passes through the outer parse and ends it. Its text
    // has no line and column, because it concerns the call and not the file.
    EXPECT_EQ(parse(*reader, nesting), "there's still a process active on this parser instance" + kSuffix);

    auto recorder = std::make_shared<RecordingProcessor>();
    EXPECT_EQ(parse(*reader, recorder), "");
    EXPECT_THAT(recorder->Violations(), IsEmpty());
    // The complete stream has 1 + 4 * 3 + 1 = 14 events. Getting them all shows that neither
    // failed parse left the reader marked as active.
    EXPECT_EQ(recorder->Lines().size(), 14u);
}

TEST_F(XMLReaderTest, ExternalItemsGetTheReaderOfTheirOwnFormat) {
    const auto reader = open(project(module("")));
    const auto binary = FolderItem::FromPath(folder.Write("Item.rbo", BinaryProjectWriter().Bytes()));
    // The class of the clone depends on the content of the external file and not on the reader
    // that was asked. A null file gives a null clone rather than an exception.
    EXPECT_NE(std::dynamic_pointer_cast<KeltoBinaryFileReader>(reader->CloneForExternalsParsing(binary)), nullptr);
    const auto xml = write(project(module("")), "Item.xml");
    EXPECT_NE(std::dynamic_pointer_cast<KeltoXMLFileReader>(reader->CloneForExternalsParsing(xml)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<KeltoXMLFileReader>(KeltoSupport::NewFileParser(xml)), nullptr);
    EXPECT_EQ(reader->CloneForExternalsParsing(nullptr), nullptr);
    std::shared_ptr<FolderItem> found;
    // This reader leaves finding externals to its caller: the call returns false and the result
    // stays null, even though an Item.xml lies in the same folder.
    EXPECT_FALSE(reader->LocateExternalItem("Item", "Item.xml", {}, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(reader->InputFormat(), 2);
    EXPECT_FALSE(reader->CanParseExternals());
}

TEST_F(XMLReaderTest, AFileThatTwoReadersTakeGoesToTheBinaryThenTheXMLReader) {
    // Recognition by "<RBProject" is loose: binary and text projects can hold it near their start.
    const auto binary = FolderItem::FromPath(
        folder.Write("Item.rbo", BinaryProjectWriter().BeginBlock("pObj", 1).Strn("Name", "<RBProject>").EndBlock().Bytes()));
    // The XML reader would take this file as well, since the name item holds the marker. The
    // binary reader is chosen, so the order in which NewFileParser asks the readers matters and
    // must stay binary, XML, text.
    EXPECT_TRUE(KeltoXMLFileReader().CanOpen(binary));
    EXPECT_NE(std::dynamic_pointer_cast<KeltoBinaryFileReader>(KeltoSupport::NewFileParser(binary)), nullptr);
    const auto text = write(TextProjectLines::File(TextProjectLines::ProjectIdentifier(),
                                                   {"##OrigFileName:Demo.rbp", "##Note:<RBProject>"},
                                                   {TextProjectLines::FileHeader(), TextProjectLines::End()}),
                            "Demo.rbvx");
    // The text reader accepts the file too, and the header line with the marker is enough for the
    // XML reader to be asked first and to win.
    EXPECT_TRUE(KeltoTextFileReader().CanOpen(text));
    EXPECT_NE(std::dynamic_pointer_cast<KeltoXMLFileReader>(KeltoSupport::NewFileParser(text)), nullptr);
}

// --- the library's road: loading into a tree, collecting constants ---

class XMLLoadTest : public XMLReaderTest {
protected:
    bool load(const std::shared_ptr<FolderItem>& file) { return KeltoSupport::LoadPrjItemsTree(file, tree, true, false, true); }
    static std::shared_ptr<FolderItem> corpus(const char* name) {
        // The corpus directory is set by a macro at build time. A file that is absent gives null,
        // which the corpus tests turn into a skip instead of a failure.
        const auto path = std::filesystem::path(KELTO_CORPUS_DIR) / name;
        return std::filesystem::exists(path) ? FolderItem::FromPath(path) : nullptr;
    }

    // The scope is built from this pointer, so the declarations must keep their order. Messages
    // collect here over the whole test, which makes an empty list a check of all loads so far.
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
    std::shared_ptr<KeltoItemsTree> tree;
};

std::string constantText(const RBConstant& constant) {
    // The constant's default comes first, then one bracket per instance with platform and language
    // code, for example: App.kFileQuit = "&Quit" [2/0 "E&xit"]. A constant thus compares as a
    // single string, including the order of its instances.
    std::string text = constant.Path + "." + constant.Name + " = \"" + constant.DefaultValue + "\"";
    for (const auto& instance : constant.Values) {
        text += " [" + std::to_string(instance.PlatformCode()) + "/" + std::to_string(instance.LangCode()) + " \"" +
                instance.Value() + "\"]";
    }
    return text;
}

// Some literals are split, as in "\xB3" "dulo", because a hexadecimal escape takes in all
// hexadecimal digits that follow and "d" is one of them.
TEST_F(XMLLoadTest, NonASCIITextsOfAWindowsLatin1ProjectComeOutAsWritten) {
    // The file is UTF-8; its items are Windows Latin 1 (1280), the project's default Mac Roman.
    const auto file = write(project(
        "<block type=\"Module\" ID=\"5\">\n"
        " <ObjName>M\xC3\xB3" "dulo</ObjName>\n"
        " <TextEncoding>1280</TextEncoding>\n"
        " <Constant>\n"
        "  <TextEncoding>1280</TextEncoding>\n"
        "  <ItemName>kCaf\xC3\xA9</ItemName>\n"
        "  <ItemDef>Caf\xC3\xA9 \xE2\x82\xAC</ItemDef>\n"
        "  <ItemFlags>64</ItemFlags>\n"
        "  <ConstantInstance>\n"
        "   <ItemPlatform>2</ItemPlatform>\n"
        "   <ItemLanguage>3</ItemLanguage>\n"
        "   <ItemDef>Gr\xC3\xBC\xC3\x9F" "e</ItemDef>\n"
        "  </ConstantInstance>\n"
        " </Constant>\n"
        " <Note><ItemName>\xE6\x97\xA5\xE6\x9C\xAC</ItemName></Note>\n"
        "</block>\n"));
    ASSERT_TRUE(load(file));
    const auto block = tree->RootItem()->Children(false).at(0);
    // The encodings given inside the block do not change the project's default, which stays Mac
    // Roman.
    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::MacRoman());
    // Stored as a binary project holds them, in their items' encoding: the block's 'Enco' counts
    // for the name before it too.
    EXPECT_EQ(block->ChildByTag(RBTag::Code("Name"), false)->DataRef()->AsBinaryString(), "M\xF3" "dulo");
    // Both characters beyond ASCII take one byte in Windows Latin 1: the accented letter is E9 and
    // the euro sign 80, where the UTF-8 of the file uses two and three bytes.
    const auto constant = block->ChildByTag(RBTag::Code("Cnst"), false);
    EXPECT_EQ(constant->ChildByTag(RBTag::Code("defn"), false)->DataRef()->AsBinaryString(), "Caf\xE9 \x80");
    EXPECT_EQ(block->ChildAsText(RBTag::Code("Name"), false), "M\xC3\xB3" "dulo");

    // The callback returns false and supplies no tree, so what is collected comes from the tree
    // loaded above.
    ConstantsCollector collector([](const std::shared_ptr<FolderItem>&, std::shared_ptr<KeltoItemsTree>&) { return false; });
    collector.CollectFromTree(*tree);
    ASSERT_EQ(collector.Constants().size(), 1u);
    // Converting to the stored encoding and back must lose nothing: the constant comes out in the
    // UTF-8 of the file. The instance shows platform 2 and language 3 as its two elements gave
    // them.
    EXPECT_EQ(constantText(collector.Constants()[0]),
              "M\xC3\xB3" "dulo.kCaf\xC3\xA9 = \"Caf\xC3\xA9 \xE2\x82\xAC\" [2/3 \"Gr\xC3\xBC\xC3\x9F" "e\"]");
    // Japanese cannot be held in Windows Latin 1: kept as UTF-8, with a warning.
    ASSERT_EQ(ui->Messages().size(), 1u);
    EXPECT_THAT(ui->Messages()[0], HasSubstr("'name' has characters that windows-1252 cannot hold; it stays in UTF-8"));
}

// The texts of an XML project are UTF-8 in the file; they are stored in the project's default
// encoding, which a mark in a later block can still decide.
TEST_F(XMLLoadTest, TextsAreStoredInTheDefaultEncodingThatALateMarkDecides) {
    // This block comes first in the file and holds no mark, so its name has been read before the
    // second block decides how it is to be stored.
    const std::string first = module("<ObjName>M\xC3\xB3" "dulo</ObjName>\n");
    const struct {
        const char* what;
        std::string later;
        const TextEncoding* encoding;
        std::string stored;
    } cases[] = {
        {"a later module's Compatibility: UTF-8", module("<ObjName>B</ObjName>\n<Compatibility>1</Compatibility>\n"),
         TextEncoding::UTF8(), "M\xC3\xB3" "dulo"},
        {"no mark: Mac Roman", module("<ObjName>B</ObjName>\n"), TextEncoding::MacRoman(), "M\x97" "dulo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load(write(project(first + c.later))));
        // Encodings are compared by pointer, so the tree must refer to the same shared object that
        // TextEncoding hands out.
        EXPECT_EQ(tree->DefaultProjectEncoding(), c.encoding);
        const auto name = tree->RootItem()->ChildByIndex(0)->ChildByTag(RBTag::Code("Name"), false);
        // The same letter is two bytes in UTF-8 and the single byte 97 in Mac Roman. The stored
        // bytes differ between the cases while the text read back, checked next, is the same.
        EXPECT_EQ(name->DataRef()->AsBinaryString(), c.stored);
        EXPECT_EQ(tree->RootItem()->ChildByIndex(0)->ChildAsText(RBTag::Code("Name"), false), "M\xC3\xB3" "dulo");
    }
}

TEST_F(XMLLoadTest, CorpusWindowLoadsWithItsControlsMethodsAndSource) {
    const auto file = corpus("ftp-window.xml");
    // Without the corpus file the test is skipped, so a build that lacks the corpus still passes.
    if (!file) GTEST_SKIP() << "no corpus file ftp-window.xml";
    ASSERT_TRUE(load(file));
    EXPECT_THAT(ui->Messages(), IsEmpty());
    EXPECT_EQ(tree->InputFormat(), 2);
    const auto blocks = tree->RootItem()->Children(false);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->Tag(), RBTag::Code("pVew"));
    EXPECT_EQ(blocks[0]->ChildAsText(RBTag::Code("Name"), false), "FTP");
    // The projection is a pointer to a member function and the children are shared pointers;
    // std::ranges::count calls it through std::invoke, which dereferences them. Only direct
    // children of the window are counted, so items nested in its controls do not add to the
    // numbers below.
    const auto count = [&](uint32_t tag) { return std::ranges::count(blocks[0]->Children(false), tag, &KeltoItem::Tag); };
    EXPECT_EQ(count(RBTag::Code("Meth")), 3);
    EXPECT_EQ(count(RBTag::Code("Ctrl")), 26);
    EXPECT_EQ(count(RBTag::Code("PDef")), 24);
    const auto method = blocks[0]->ChildByTag(RBTag::Code("Meth"), false);
    EXPECT_EQ(method->ChildAsText(RBTag::Code("name"), false), "comparaarquivos");
    const auto source = method->ChildByTag(RBTag::Code("sorc"), false);
    // The source is kept as one item per line, so the front of the list is the method's
    // declaration line.
    EXPECT_EQ(source->ChildrenOfTagPrintable(RBTag::Code("srcl"), TextEncoding::UTF8()).front(),
              "Function comparaarquivos(path as string) As boolean");
}

TEST_F(XMLLoadTest, CorpusAppCollectsItsThreeConstantsWithTheirPlatformInstances) {
    const auto file = corpus("app-with-constants.xml");
    if (!file) GTEST_SKIP() << "no corpus file app-with-constants.xml";
    ConstantsCollector collector;
    // Collect is given the file and not a tree, so this test covers loading and collecting in one
    // call. An empty message list shows that both went through quietly.
    ASSERT_TRUE(collector.Collect(file));
    EXPECT_THAT(ui->Messages(), IsEmpty());
    std::vector<std::string> constants;
    for (const auto& constant : collector.Constants()) constants.push_back(constantText(constant));
    // An instance is listed even if its value equals the default, as for kEditClear, and a
    // constant may have an empty default and get its values from the platforms alone, as the
    // shortcut does.
    EXPECT_THAT(constants, ElementsAre("App.kFileQuitShortcut = \"\" [1/0 \"Cmd+Q\"] [5/0 \"Ctrl+Q\"]",
                                       "App.kFileQuit = \"&Quit\" [2/0 \"E&xit\"]",
                                       "App.kEditClear = \"&Delete\" [2/0 \"&Delete\"] [5/0 \"&Delete\"]"));
}

}  // namespace
