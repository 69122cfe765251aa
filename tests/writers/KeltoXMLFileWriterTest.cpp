// The XML project writer: the document it writes, what the XML reader makes of it again, the
// property order of controls, its errors and warnings, and the references to written externals.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "core/KeltoException.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "core/RBTag.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/FixtureTrees.h"
#include "support/ScriptedUserInterface.h"
#include "support/CollectedConstants.h"
#include "support/TemporaryFolder.h"
#include "writers/KeltoWriters.h"
#include "writers/KeltoXMLFileWriter.h"

using namespace WriterTests;
using namespace FixtureTrees;

namespace {

// Tags under which a 'pExt' reference block stores where its external file is. They are paired
// with their values in the lists given to ExternalReference, and the references test asks for two
// of them again after reading back.
constexpr uint32_t Ppth = RBTag::Code("ppth");
constexpr uint32_t Alis = RBTag::Code("alis");
constexpr uint32_t Path = RBTag::Code("path");
// Stored as an 'Enco' value, it makes the bytes \xFC\xDF read as the two letters that UTF-8 writes
// as \xC3\xBC\xC3\x9F.
constexpr int32_t WindowsLatin1 = 0x0500;

// Splits at line feeds only. A final line feed adds no empty last line, so comparing the result
// does not tell whether the document ends with one; a carriage return would stay in its line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The differing pair that Equals found, for the failure message.
std::string differences(const std::shared_ptr<KeltoItemsTree>& a, const std::shared_ptr<KeltoItemsTree>& b) {
    // Equals fills left and right when it returns false; one of them may stay null, for instance
    // if an item has no counterpart, so describe has to cope with that.
    std::shared_ptr<KeltoItem> left;
    std::shared_ptr<KeltoItem> right;
    if (a->RootItem()->Equals(b->RootItem(), left, right, false, false)) return "";
    // The child count is shown as well because two items can agree in type, tag and data and still
    // differ in their members.
    const auto describe = [](const std::shared_ptr<KeltoItem>& item) {
        return item ? item->DebugTypeStr() + " " + item->DebugTagStr() + " " + item->DebugDataStr() + " (" +
                          std::to_string(item->Children(false).size()) + " children)"
                    : std::string("nil");
    };
    return describe(left) + " <> " + describe(right);
}

// Changes the tree it is given. A test that still needs the whole tree must load a second one for
// this, as the corpus test does.
void removeEverywhere(const std::shared_ptr<KeltoItem>& item, uint32_t tag) {
    // Removal comes before the loop, so the list walked below is taken after this level has
    // changed, and no time goes into the subtrees just dropped.
    item->RemoveChildrenByTag(tag);
    for (const auto& child : item->Children(false)) removeEverywhere(child->Handle(), tag);
}

// The first difference between a tree and the tree read back from its XML document, with the
// path to it; "" when there is none. A text that is a decimal integer legitimately comes back as
// an integer item, and a control's members in its class's property order, so they are compared
// in an order of their own; a compact property comes back as its declaration, flags,
// compatibility and shared flag, the ones it lacked with their defaults, the others dropped.
std::string readBackDifference(const KeltoItem& original, const KeltoItem& readBack, const std::string& path = "") {
    // Grows by one tag per level, so a message names the place of the difference from the root
    // down. It shows tags only: of several siblings with one tag it does not tell which.
    const std::string here = path + "/" + original.DebugTagStr();
    // Items of one type must have the same bytes, with missing data counting as empty. Across
    // types only a string that became an integer passes, and only if the integer prints as the
    // very same text: "12" read back as 12 is accepted, "012" read back as 12 is a difference.
    const bool sameValue =
        original.Type() == readBack.Type()
            ? (original.DataRef() ? original.DataRef()->AsBinaryString() : "") ==
                  (readBack.DataRef() ? readBack.DataRef()->AsBinaryString() : "")
            : original.Type() == KeltoItem::TypeStrn && readBack.Type() == KeltoItem::TypeInt &&
                  original.DataRef() && original.DataRef()->AsBinaryString() == readBack.DataRef()->AsIntString();
    // Checked before the members, so the message names the outermost item that differs. The
    // original's tag is already the end of the path; only the other one needs printing.
    if (original.Tag() != readBack.Tag() || !sameValue) {
        return here + ": " + original.DebugTypeStr() + " " + original.DebugDataStr() + " <> " + readBack.DebugTagStr() +
               " " + readBack.DebugTypeStr() + " " + readBack.DebugDataStr();
    }
    // A read-back property with exactly four members and 'Comp' as the third is taken for one that
    // was written in compact form. If the original has four members too, nothing was added or
    // dropped, and the ordinary member-by-member comparison below applies. The size test must
    // stand before ChildByIndex(2).
    if (original.Tag() == RBTag::Code("Prop") && readBack.Children(false).size() == 4 &&
        readBack.ChildByIndex(2)->Tag() == RBTag::Code("Comp") && original.Children(false).size() != 4) {
        // Gives "" both for a missing member and for an empty one, so a property without 'Comp'
        // matches one that came back with an empty 'Comp'.
        const auto value = [](const KeltoItem& item, std::string_view tag) {
            const auto child = item.ChildByTag(RBTag::ToUInt32(tag), false);
            return child ? child->PrintableValue(nullptr, true) : std::string();
        };
        // Turns a missing 'flag' or 'shrd' into "0", the default the reader fills in. An original
        // without 'flag' therefore equals a read-back 'flag' of 0, but not one of 16.
        const auto number = [&](const KeltoItem& item, std::string_view tag) {
            const std::string text = value(item, tag);
            return text.empty() ? std::string("0") : text;
        };
        // The message shows the declarations alone; if both look the same there, the difference is
        // in 'flag', 'Comp' or 'shrd'.
        if (value(original, "decl") != value(readBack, "decl") || number(original, "flag") != number(readBack, "flag") ||
            value(original, "Comp") != value(readBack, "Comp") || number(original, "shrd") != number(readBack, "shrd")) {
            return here + ": compact property " + value(original, "decl") + " <> " + value(readBack, "decl");
        }
        // Returns before the member walk, which would report the filled-in defaults and the
        // dropped members as differences.
        return "";
    }
    // Lists of our own, because the 'Ctrl' branch sorts them in place and both items are const.
    KeltoItemList a = original.ClonedChildren();
    KeltoItemList b = readBack.ClonedChildren();
    if (original.Tag() == RBTag::Code("Ctrl")) {
        // A setting is keyed by its tag and its 'name', another member by its tag and its own
        // data. Both sides are sorted by the same key, so the writer's reordering cancels out
        // while a lost or renamed setting still shows.
        const auto key = [](const std::shared_ptr<KeltoItem>& item) {
            const auto name = item->ChildByTag(RBTag::Code("name"), false);
            return item->DebugTagStr() + (name ? name->DebugDataStr() : item->DebugDataStr());
        };
        for (auto* list : {&a, &b}) {
            // Stable, so members with equal keys, such as two settings of one name, keep their
            // relative order and a swap of their values is still found.
            std::stable_sort(list->begin(), list->end(), [&](const auto& x, const auto& y) { return key(x) < key(y); });
        }
    }
    // Walks the common length first. A member lost in the middle is thus usually reported as a
    // mismatch at its position; the counts at the end catch what is missing or extra after the
    // last common member.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (auto difference = readBackDifference(*a[i], *b[i], here); !difference.empty()) return difference;
    }
    return a.size() == b.size() ? "" : here + ": " + std::to_string(a.size()) + " <> " + std::to_string(b.size()) + " children";
}

// A project with what the format keeps: names, escaping, Mac Roman and 'Enco'-coded texts,
// hexadecimal values, property forms, encrypted and reference blocks.
std::string richProject() {
    BinaryProjectWriter project;
    // The bytes \x9F\xA7 are Mac Roman letters. The literal is split before the "e" because "e" is
    // a hexadecimal digit and would otherwise become part of the escape; the other split literals
    // here have the same reason.
    project.BeginBlock("Proj", 1).Strn("Targ", "Mac").Strn("Name", "Gr\x9F\xA7" "e & <Co> \"q\"").EndBlock();
    // Each group covers one form. Property 4 has exactly the four members the compact form
    // carries, 5 has a note and 7 has code, with a second 'decl' behind it. In 'kLatin' the 'Enco'
    // stands after the text it applies to. The last 'data' value starts with a NUL byte, so its
    // string is built with an explicit length.
    project.BeginBlock("pObj", 2)
        .Strn("Name", "Module1")
        .BeginGroup("Cnst", 1).Strn("name", "kA&B").Strn("defn", "\xD2" "caf\x8E\xD3 <b> & 'c'").Int("flag", 64).EndGroup()
        .BeginGroup("Cnst", 2).Strn("name", "kLatin").Strn("defn", "Gr\xFC\xDF" "e").Int("Enco", WindowsLatin1).EndGroup()
        .BeginGroup("Note", 3).Strn("ntln", "two\rlines").Strn("ntln", "").Strn("ntln", "tab\there").EndGroup()
        .BeginGroup("Prop", 4).Strn("decl", "Count As Integer").Int("flag", 16).Strn("Comp", "").Int("shrd", 1).EndGroup()
        .BeginGroup("Prop", 5).Strn("decl", "X As Integer").Int("flag", 0)
        .BeginGroup("Note", 6).Strn("ntln", "why").EndGroup().EndGroup()
        .BeginGroup("Prop", 7).Strn("decl", "Y As Integer")
        .BeginGroup("CPrg", 8).Strn("srcl", "Return \xC7" "1\xC8").EndGroup().Strn("decl", "Later").EndGroup()
        .BeginGroup("Icon", 9).Strn("data", "ABC").BeginGroup("Meth", 10).Strn("srcl", "printable").EndGroup().EndGroup()
        .Strn("data", std::string("\x00\x9F\xFF", 3))
        .EndBlock();
    // The settings already stand in the order PushButton gets when written: Name, Left, Caption.
    // That lets the read-back test compare with the strict Equals; in another order the control
    // would come back rearranged and differ.
    project.BeginBlock("pVew", 3)
        .Strn("Name", "Window1")
        .BeginGroup("Ctrl", 11)
        .Strn("ccls", "PushButton")
        .BeginGroup("PDef", 12).Strn("name", "Name").Strn("PVal", "OK \x8A").EndGroup()
        .BeginGroup("PDef", 13).Strn("name", "Left").Int("PVal", -10).EndGroup()
        .BeginGroup("PDef", 14).Strn("name", "Caption").Strn("PVal", "a\nb").EndGroup()
        .EndGroup()
        .EndBlock();
    // The fourth block of the project; the read-back test finds it as child 3 of the root.
    project.EncryptedBlock("pObj", 4, "secret payload");
    // The 'alis' value holds a NUL byte, so its length of 4 is given; a plain literal would end at
    // the first byte and leave it empty.
    project.ExternalReference("pExt", 5, "Ext", 1, {{Ppth, "Ext.rbo"}, {Alis, std::string("\x00\x02" "al", 4)}});
    return project.Bytes();
}

// Gives each test its own folder, options and user interface, and the steps to load a tree, write
// it and read the output. Writes of one tree go to the same output name, so a test that compares
// two documents must read the first before it makes the second. Messages in results belong to the
// latest write only.
class KeltoXMLFileWriterTest : public ::testing::Test {
protected:
    // The factory in NewFileWriter is used by write and writeFromEvents, so the writers are
    // registered first. Forcing the format makes it hand out the XML writer whatever format the
    // project was read from.
    void SetUp() override {
        KeltoWriters::RegisterWriters();
        options->forcedOutputFormat = KeltoExportOptions::FormatXML;
    }

    // Inputs live under "in", apart from "out", so a listing of the output folder shows what the
    // writer made and nothing else.
    std::filesystem::path input(const std::string& name, const std::string& bytes) {
        return folder.Write("in/" + name, bytes);
    }
    // A failed load is recorded but does not end the test, and the tree may then be null; callers
    // that go on to use it check with ASSERT_NE. With externals set, the files that references
    // point at are loaded too.
    std::shared_ptr<KeltoItemsTree> load(const std::filesystem::path& file, bool externals = false) {
        std::shared_ptr<KeltoItemsTree> tree;
        EXPECT_TRUE(KeltoSupport::LoadPrjItemsTree(FolderItem::FromPath(file), tree, externals, false, false)) << file;
        return tree;
    }
    // The tree's replay, its stored externals first, into the writer that the factory makes.
    std::shared_ptr<KeltoXMLFileWriter> write(const std::shared_ptr<KeltoItemsTree>& tree) {
        // The cast gives null if the factory chose another kind of writer, which the expectation
        // below reports.
        auto writer = std::dynamic_pointer_cast<KeltoXMLFileWriter>(
            KeltoSupport::NewFileWriter(tree->OrigFileRef(), tree->InputFormat(), options));
        EXPECT_NE(writer, nullptr);
        // A new object for each write, so that messages of an earlier one can not be mistaken for
        // this one's.
        results = std::make_shared<KeltoParseResults>();
        tree->Parse(writer, results, KeltoParsing::ParseStoredExternals, nullptr, nullptr);
        return writer;
    }
    // The same through events alone.
    std::shared_ptr<KeltoXMLFileWriter> writeFromEvents(const std::shared_ptr<KeltoItemsTree>& tree) {
        auto writer = std::dynamic_pointer_cast<KeltoXMLFileWriter>(
            KeltoSupport::NewFileWriter(tree->OrigFileRef(), tree->InputFormat(), options));
        EXPECT_NE(writer, nullptr);
        results = std::make_shared<KeltoParseResults>();
        // Only the wrapper is handed to Parse, so the writer inside it can not be reached as the
        // tree's own writer and has to build the document from the events passed on. The inner
        // writer is returned, since the tests ask it for its output file.
        tree->Parse(std::make_shared<EventsOnly>(writer), results, KeltoParsing::ParseStoredExternals, nullptr, nullptr);
        return writer;
    }
    // Reads whatever file the writer names last. After a failure that is the ".rbtemp" file and
    // not the XML document.
    std::string written(const std::shared_ptr<KeltoXMLFileWriter>& writer) {
        return TemporaryFolder::Read(writer->LastOutputFile()->NativePath());
    }
    // A tree of our own, read from a file in the input folder.
    std::shared_ptr<KeltoItemsTree> fixture() {
        // The path serves to name the output: a tree made here is written as "Fix.xml", or kept as
        // "Fix.rbtemp" when writing fails.
        return NewTree(TextEncoding::MacRoman(), FolderItem::FromPath(folder.Path() / "in" / "Fix.rbp"));
    }

    // The order of these members matters, as they are initialised from top to bottom: out is made
    // inside folder, options point at out, and scope takes ui. They are destroyed in reverse, so
    // scope ends while ui and the folder still exist.
    TemporaryFolder folder;
    std::filesystem::path out = folder.MakeFolder("out");
    std::shared_ptr<KeltoExportOptions> options = OptionsInto(out, TextEncoding::UTF8());
    std::shared_ptr<KeltoParseResults> results;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
};

TEST_F(KeltoXMLFileWriterTest, WritesTheDocumentLineByLine) {
    BinaryProjectWriter project;
    project.BeginBlock("Proj", 1201).Int("DEnc", 134217984).EndBlock();
    // The property lacks 'Comp', which is written as an empty attribute, and its 'shrd' of 1
    // becomes "true". The note line holds a carriage return, so it goes out as hexadecimal with
    // its length: a, CR, b are the 3 bytes 61 0D 62.
    project.BeginBlock("pObj", 1254)
        .Strn("Name", "Module1")
        .BeginGroup("Cnst", 1).Strn("name", "kHello").Int("flag", 64).Strn("defn", "Hello").EndGroup()
        .BeginGroup("Prop", 2).Strn("decl", "Count As Integer").Int("flag", 16).Int("shrd", 1).EndGroup()
        .BeginGroup("Note", 3).Strn("ntln", "a\rb").EndGroup()
        .EndBlock();
    // The settings are stored as Top, Name, Left and expected as Name, Left, Top, the order of
    // their class. The rectangle's four numbers are expected as left, top, width and height.
    project.BeginBlock("pVew", 1300)
        .Strn("Name", "Window1")
        .Rect("rEdt", 10, 20, 300, 200)
        .BeginGroup("Ctrl", 4)
        .Strn("ccls", "PushButton")
        .BeginGroup("PDef", 5).Strn("name", "Top").Int("PVal", 20).EndGroup()
        .BeginGroup("PDef", 6).Strn("name", "Name").Strn("PVal", "OKButton").EndGroup()
        .BeginGroup("PDef", 7).Strn("name", "Left").Int("PVal", 10).EndGroup()
        .EndGroup()
        .EndBlock();
    const auto writer = write(load(input("Example.rbp", project.Bytes())));

    EXPECT_EQ(writer->LastOutputFile()->NativePath(), out / "Example.xml");
    EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);
    EXPECT_TRUE(results->warnMsgs.empty()) << ::testing::PrintToString(results->warnMsgs);
    // Compares every line, so indentation, the order of elements and the form chosen for each
    // value are all fixed here. The version attribute is empty because this test sets no project
    // version.
    EXPECT_EQ(linesOf(written(writer)), (std::vector<std::string>{
                                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                            "<RBProject version=\"\">",
                                            "<block type=\"Project\" ID=\"1201\">",
                                            " <DefaultEncoding>134217984</DefaultEncoding>",
                                            "</block>",
                                            "<block type=\"Module\" ID=\"1254\">",
                                            " <ObjName>Module1</ObjName>",
                                            " <Constant>",
                                            "  <ItemName>kHello</ItemName>",
                                            "  <ItemFlags>64</ItemFlags>",
                                            "  <ItemDef>Hello</ItemDef>",
                                            " </Constant>",
                                            " <Property Flags=\"16\" Compatibility=\"\" Shared=\"true\">Count As Integer</Property>",
                                            " <Note>",
                                            "  <NoteLine><Hex bytes=\"3\">610D62</Hex></NoteLine>",
                                            " </Note>",
                                            "</block>",
                                            "<block type=\"Window\" ID=\"1300\">",
                                            " <ObjName>Window1</ObjName>",
                                            " <EditBounds><Rect left=\"10\" top=\"20\" width=\"300\" height=\"200\"/></EditBounds>",
                                            " <Control>",
                                            "  <ControlClass>PushButton</ControlClass>",
                                            "  <PropertyVal Name=\"Name\">OKButton</PropertyVal>",
                                            "  <PropertyVal Name=\"Left\">10</PropertyVal>",
                                            "  <PropertyVal Name=\"Top\">20</PropertyVal>",
                                            " </Control>",
                                            "</block>",
                                            "</RBProject>",
                                        }));
}

// What the format keeps comes back through the XML reader as the same tree: names, escaping,
// Mac Roman and 'Enco'-coded texts, hexadecimal values, property forms, encrypted and reference
// blocks.
TEST_F(KeltoXMLFileWriterTest, ProjectReadBackIsTheSameTree) {
    const auto original = load(input("Main.rbp", richProject()));
    const auto writer = write(original);
    EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);

    const std::string document = written(writer);
    // The Mac Roman bytes \x9F\xA7 have become UTF-8. Ampersand and angle brackets are escaped,
    // while the quotation marks stay as they are in element text.
    EXPECT_NE(document.find("<ObjName>Gr\xC3\xBC\xC3\x9F" "e &amp; &lt;Co&gt; \"q\"</ObjName>"), std::string::npos);
    EXPECT_NE(document.find("<ItemDef>Gr\xC3\xBC\xC3\x9F" "e</ItemDef>"), std::string::npos);  // by its 'Enco'
    // The 'CPrg' member is what sets this property apart from the other two, which have no code.
    EXPECT_NE(document.find("<ComputedProperty>\n  <Declaration>Y As Integer</Declaration>"), std::string::npos);
    // The second 'decl' of the same property, after its code, goes under another element name than
    // the first, yet has to come back as 'decl' for the trees to be equal.
    EXPECT_NE(document.find("<ItemDeclaration>Later</ItemDeclaration>"), std::string::npos);
    EXPECT_NE(document.find("<Hex bytes=\"3\">414243</Hex>"), std::string::npos);  // inside 'Icon'
    const auto again = load(writer->LastOutputFile()->NativePath());
    ASSERT_NE(again, nullptr);
    // The strict comparison, with no allowance for reordering, defaults or texts turned into
    // numbers; richProject holds nothing that would need one.
    EXPECT_EQ(differences(original, again), "");
    EXPECT_TRUE(again->RootItem()->Children(false)[3]->IsEncryptedBlock());
}

// A tree's replay lets the writer take each block's members from the tree itself; the document is
// the one that the replay's events make, for a binary and an XML project (whose texts are UTF-8),
// and for a tree the events refuse.
TEST_F(KeltoXMLFileWriterTest, TreeAndEventsWriteTheSameDocument) {
    const auto binary = load(input("Main.rbp", richProject()));
    // Read at once, because the next write uses the same output name.
    const std::string fromEvents = written(writeFromEvents(binary));
    EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);
    const auto writer = write(binary);
    EXPECT_EQ(written(writer), fromEvents);

    // This tree comes from the document just written, so the second comparison starts from an XML
    // project instead of a binary one. Again the events' document is read before the tree's is
    // written.
    const auto xml = load(writer->LastOutputFile()->NativePath());
    ASSERT_NE(xml, nullptr);
    const std::string xmlFromEvents = written(writeFromEvents(xml));
    EXPECT_EQ(written(write(xml)), xmlFromEvents);

    // A value with members: the replay refuses it, whichever way the writer records.
    const auto tree = fixture();
    const auto block = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    // AddString returns the item it added, so the inner call makes the string 'Name' and the outer
    // one puts a member under it. Unlike the failures tested further down, this one leaves Parse
    // as an exception and is not just listed in the results.
    AddString(AddString(block, RBTag::Code("Name"), "Odd"), RBTag::Code("name"), "member");
    EXPECT_THROW(write(tree), KeltoException);
    EXPECT_THROW(writeFromEvents(tree), KeltoException);
}

// A text is read in the encoding of the last 'Enco' before it in its container, else of the
// container's first 'Enco' (which may stand after it), else of the container's own; a control's
// members keep theirs when its class reorders them. Both ways of taking the block agree.
TEST_F(KeltoXMLFileWriterTest, TextsAreReadInTheEncodingTheirEncoNames) {
    const auto utf8 = static_cast<int32_t>(TextEncoding::UTF8()->Code());
    const std::string expected = "Gr\xC3\xBC\xC3\x9F" "e";
    // The same word as expected, in other bytes. Whichever encoding applies to a text, the
    // document must show the UTF-8 form, so a text read in a wrong encoding is missing from the
    // count below.
    const std::string latin = "Gr\xFC\xDF" "e";
    const std::string roman = "Gr\x9F\xA7" "e";  // the project's own encoding
    BinaryProjectWriter project;
    // In the note, the first line has no 'Enco' before it and takes the first one after it, Latin;
    // the second line follows the UTF-8 one and takes that. Caption's setting has no 'Enco' and
    // takes the control's, which stands at the control's end. Name's setting has its own. The
    // constant has none at any level and falls back to the project's Mac Roman.
    project.BeginBlock("pVew", 1)
        .Strn("Name", "Window1")
        .BeginGroup("Note", 2).Strn("ntln", latin).Int("Enco", WindowsLatin1).Int("Enco", utf8).Strn("ntln", expected)
        .EndGroup()
        .BeginGroup("Ctrl", 3)
        .BeginGroup("PDef", 4).Strn("name", "Caption").Strn("PVal", latin).EndGroup()
        .Strn("ccls", "PushButton")
        .BeginGroup("PDef", 5).Strn("name", "Name").Strn("PVal", expected).Int("Enco", utf8).EndGroup()
        .Int("Enco", WindowsLatin1)
        .EndGroup()
        .BeginGroup("Cnst", 6).Strn("name", "kRoman").Strn("defn", roman).EndGroup()
        .EndBlock();
    const auto original = load(input("Encodings.rbp", project.Bytes()));
    ASSERT_NE(original, nullptr);
    const auto writer = write(original);
    EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);
    const std::string document = written(writer);
    EXPECT_EQ(written(writeFromEvents(original)), document);

    // Five texts should match: two note lines, the two settings' values and the constant's
    // definition.
    size_t found = 0;
    for (size_t at = document.find(expected); at != std::string::npos; at = document.find(expected, at + 1)) {
        ++found;
    }
    EXPECT_EQ(found, 5u) << document;
    // The settings in their class's order, each with its own text.
    EXPECT_LT(document.find("<PropertyVal Name=\"Name\">" + expected),
              document.find("<PropertyVal Name=\"Caption\">" + expected));
}

// Whatever bytes a value holds and wherever it stands, it reads back as those bytes, and every
// element reads back as its item's tag. Found by fuzzing: a constant holding a 'Name' beside its
// 'name' (the table calls a 'Name' inside a constant "ItemName", which reads back as 'name') was
// read back with two names, so the collector saw another constant. A value the form of its place
// cannot carry goes as "Hex", or keeps its property in full; a property name an attribute cannot
// carry is refused (FailureWhileWriting...).
TEST_F(KeltoXMLFileWriterTest, EveryValueReadsBackAsItsBytesWhereverItStands) {
    // The last two values are the ones no attribute can carry: \xAE is a UTF-8 continuation byte
    // with no lead byte before it, and XML 1.0 allows no NUL character. The NUL case gives its
    // length, as the literal would otherwise end after "a".
    const struct {
        const char* what;
        bool utf8;  // else a Mac Roman project
        std::string value;
        bool attribute;  // an attribute can carry it
    } cases[] = {
        {"a carriage return", false, "two\rlines", true},
        {"a line feed", false, "two\nlines", true},
        {"a tab", false, "tab\there", true},
        {"blanks around", false, "  padded  ", true},
        {"blanks only", false, "   ", true},
        {"markup", false, "a & <b> \"c\" ]]>", true},
        {"Mac Roman letters", false, "Gr\x9F\xA7" "e", true},
        {"UTF-8 letters", true, "Gr\xC3\xBC\xC3\x9F" "e", true},
        {"bytes that are not UTF-8", true, "k\xAE\xAE", false},
        {"a NUL byte", false, std::string("a\0b", 3), false},
    };
    // Numbers the files, so the cases have input and output names of their own, from "Values1.rbp"
    // on.
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryProjectWriter project;
        project.BeginBlock("Proj", 1).Strn("Name", "Main");
        // With this member the project's texts count as UTF-8; without it they are read as Mac
        // Roman, in which \xAE would be an ordinary letter.
        if (c.utf8) project.Strn("PSIV", "2008r1");
        project.EndBlock();
        // Puts the value in each kind of place: a block's name, a constant's 'Name' beside and
        // without a 'name', a definition at two depths, a 'Comp' that the compact form writes as
        // an attribute, and a tag that holds plain bytes.
        project.BeginBlock("pObj", 2)
            .Strn("Name", "Module " + c.value)
            .Int("Cont", 0)
            .BeginGroup("Cnst", 3).Strn("name", "kTitle").Strn("Name", c.value).Int("flag", 64).Strn("defn", c.value)
            .BeginGroup("CIns", 4).Int("pltf", 0).Int("lang", 3).Strn("defn", c.value).EndGroup()
            .EndGroup()
            .BeginGroup("Cnst", 5).Strn("Name", c.value).Strn("defn", "only a 'Name'").EndGroup()
            .BeginGroup("Prop", 6).Strn("decl", "V As String").Int("flag", 0).Strn("Comp", c.value).Int("shrd", 0).EndGroup()
            .Strn("data", c.value)  // a value of no textual tag: readers keep its bytes
            .EndBlock();
        // A setting's name is written as an attribute, so a value that can not go there is tried
        // as 'PVal' only; as a name it would make the writer refuse the document. Of the three
        // properties, the first has a 'flag' that is no number, the second a 'shrd' that is
        // neither 0 nor 1, and the third two flags.
        project.BeginBlock("pVew", 7)
            .Strn("Name", "Window1")
            .BeginGroup("Ctrl", 8)
            .Strn("ccls", "PushButton")
            .BeginGroup("PDef", 9).Strn("name", c.attribute ? c.value : "Caption").Strn("PVal", c.value).EndGroup()
            .BeginGroup("PDef", 10).Strn("name", "Bounds").Rect("PVal", 1, 2, 3, 4).EndGroup()
            .EndGroup()
            // Members the compact form cannot carry as they are keep their property in full.
            .BeginGroup("Prop", 11).Strn("decl", "A As Integer").Strn("flag", "x16").Strn("Comp", "").Int("shrd", 0).EndGroup()
            .BeginGroup("Prop", 12).Strn("decl", "B As Integer").Int("flag", 0).Strn("Comp", "").Int("shrd", 2).EndGroup()
            .BeginGroup("Prop", 13).Strn("decl", "C As Integer").Int("flag", 1).Int("flag", 2).Strn("Comp", "").Int("shrd", 0).EndGroup()
            .EndBlock();
        const auto original = load(input("Values" + std::to_string(++file) + ".rbp", project.Bytes()));
        ASSERT_NE(original, nullptr);
        const auto writer = write(original);
        EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);

        const auto again = load(writer->LastOutputFile()->NativePath());
        ASSERT_NE(again, nullptr) << written(writer);
        EXPECT_EQ(differences(original, again), "") << written(writer);
        // Compares what the constants' collector makes of both trees, which is where a 'Name' read
        // back as a second 'name' had its effect.
        EXPECT_EQ(CollectedConstants::Text(*again), CollectedConstants::Text(*original));
    }
}

TEST_F(KeltoXMLFileWriterTest, ControlMembersFollowTheirClassesPropertyOrder) {
    // The class name and the setting names match in any case, and a setting keeps its own
    // spelling: "left" sorts as Left but is written "left". Items that are no settings, other than
    // the class, follow the settings. For MyButton, for Application and without a class the stored
    // order is expected unchanged.
    const struct {
        const char* className;
        std::vector<std::string> members;  // "=name" a setting, else another item's tag
        std::vector<std::string> written;  // the names of the written settings and items, in order
    } cases[] = {
        {"PushButton", {"ccls", "=Top", "=Name", "=left"}, {"ccls", "Name", "left", "Top"}},
        {"pushbutton", {"=Caption", "ntln", "=Index"}, {"Index", "Caption", "ntln"}},
        // Names of every length, in any case; one the class does not list goes after those it does.
        {"PushButton", {"ccls", "=AUTODEACTIVATE", "=Zz", "=HelpTag", "=tabpanelindex", "=LockLeft"},
         {"ccls", "LockLeft", "tabpanelindex", "HelpTag", "AUTODEACTIVATE", "Zz"}},
        {"MyButton", {"ccls", "=Top", "=Name"}, {"ccls", "Top", "Name"}},
        {"Application", {"ccls", "=Visible", "ntln"}, {"ccls", "Visible", "ntln"}},
        // No class: nothing to order by.
        {nullptr, {"=Top", "ntln", "=Name"}, {"Top", "ntln", "Name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className ? c.className : "no class");
        const auto tree = fixture();
        const auto block = AddBlock(tree->RootItem(), RBTag::Code("pVew"), 1);
        const auto control = AddGroup(block, RBTag::Code("Ctrl"), 2);
        for (const auto& member : c.members) {
            if (member.starts_with("=")) {
                const auto setting = AddGroup(control, RBTag::Code("PDef"), 3);
                AddString(setting, RBTag::Code("name"), member.substr(1));
                AddInt(setting, RBTag::Code("PVal"), 1);
            } else if (member == "ccls") {
                AddString(control, RBTag::Code("ccls"), c.className);
            } else {
                AddString(control, RBTag::ToUInt32(member), "x");
            }
        }
        // A class missing from the list of members is added last, so the "pushbutton" case also
        // shows that the order is found when 'ccls' stands behind the settings. The case without a
        // class must skip this, its name being null.
        if (c.className && std::find(c.members.begin(), c.members.end(), "ccls") == c.members.end()) {
            AddString(control, RBTag::Code("ccls"), c.className);
        }
        const std::string document = written(write(tree));
        std::vector<std::string> order;
        for (const auto& line : linesOf(document)) {
            if (const size_t at = line.find("Name=\""); at != std::string::npos) {
                // The 6 is the length of Name=" and skips to the value. In a line with two blanks
                // before <PropertyVal Name="Top">, at is 15 and the closing quotation mark is at
                // 24, so 24 - 15 - 6 = 3 characters are taken: Top.
                order.push_back(line.substr(at + 6, line.find('"', at + 6) - at - 6));
            } else if (line.find("<ControlClass>") != std::string::npos && c.members.front() == "ccls") {
                // The class is recorded only for cases that list it first; where it was added at
                // the end, the expected order leaves it out.
                order.push_back("ccls");
            } else if (line.find("<NoteLine>") != std::string::npos) {
                order.push_back("ntln");
            }
        }
        EXPECT_EQ(order, c.written) << document;
    }
}

// Controls of one class, one after another, each in its own order: the same settings again, the
// same settings in another order, other settings; a control of another class between them.
TEST_F(KeltoXMLFileWriterTest, ControlsOfOneClassAreEachOrderedByTheirOwnSettings) {
    // A writer that carried the order of one control over to the next would pass the first two and
    // fail later: the fourth has the settings of the first in another order, and the fifth has
    // Caption where left was.
    const struct {
        const char* className;
        std::vector<std::string> settings;
    } controls[] = {
        {"PushButton", {"Top", "Name", "left"}}, {"PushButton", {"Top", "Name", "left"}},
        {"Canvas", {"Top", "Name"}},             {"PushButton", {"left", "Top", "Name"}},
        {"PushButton", {"Caption", "Top", "Name"}},
    };
    const auto tree = fixture();
    const auto block = AddBlock(tree->RootItem(), RBTag::Code("pVew"), 1);
    for (const auto& c : controls) {
        const auto control = AddGroup(block, RBTag::Code("Ctrl"), 2);
        AddString(control, RBTag::Code("ccls"), c.className);
        for (const auto& name : c.settings) {
            const auto setting = AddGroup(control, RBTag::Code("PDef"), 3);
            AddString(setting, RBTag::Code("name"), name);
            AddInt(setting, RBTag::Code("PVal"), 1);
        }
    }
    const std::string document = written(write(tree));
    std::vector<std::string> order;
    for (const auto& line : linesOf(document)) {
        if (const size_t at = line.find("Name=\""); at != std::string::npos) {
            order.push_back(line.substr(at + 6, line.find('"', at + 6) - at - 6));
        }
    }
    // One flat list for all five controls, in groups of 3, 3, 2, 3 and 3 names.
    const std::vector<std::string> expected = {"Name", "left", "Top", "Name", "left", "Top",    "Name",
                                               "Top",  "Name", "left", "Top", "Name", "Top", "Caption"};
    EXPECT_EQ(order, expected) << document;
}

TEST_F(KeltoXMLFileWriterTest, FailureWhileWritingKeepsTheEarlierFileAndTheIncompleteDocumentAside) {
    // Each fill function puts one thing that can not be written into the second of three blocks,
    // so the document has a good block before the failure and one after it that must not appear.
    const struct {
        const char* what;
        std::function<void(const std::shared_ptr<KeltoItem>&)> fill;
        std::string error;
    } cases[] = {
        {"encrypted data in a group",
         [](const std::shared_ptr<KeltoItem>& block) {
             AddValue(AddGroup(block, RBTag::Code("Meth"), 2), KeltoItem::TypeNcry, RBTag::Code("pObj"), "x");
         },
         "encrypted data inside unencrypted block (in class: KeltoXMLFileWriter)"},
        {"encrypted data beside plain items of a plain block",
         [](const std::shared_ptr<KeltoItem>& block) {
             // The plain 'Name' comes first, so the block already counts as unencrypted when the
             // encrypted data turns up.
             AddString(block, RBTag::Code("Name"), "Second");
             AddValue(block, KeltoItem::TypeNcry, RBTag::Code("pObj"), "x");
         },
         "encrypted data inside unencrypted block (in class: KeltoXMLFileWriter)"},
        {"property setting without name",
         [](const std::shared_ptr<KeltoItem>& block) {
             // The block's name is needed for the message, which gives the place as "Second/Ctrl".
             AddString(block, RBTag::Code("Name"), "Second");
             const auto control = AddGroup(block, RBTag::Code("Ctrl"), 2);
             AddString(control, RBTag::Code("ccls"), "PushButton");
             AddInt(AddGroup(control, RBTag::Code("PDef"), 3), RBTag::Code("PVal"), 1);
         },
         "An unexpected exception occured while exporting to XML: Second/Ctrl (KeltoXMLFileWriter: property setting "
         "without 'name')"},
        {"property name an attribute can not carry",
         [](const std::shared_ptr<KeltoItem>& block) {
             // Declares the block's texts UTF-8, because in the project's Mac Roman \xAE is a
             // letter and the name would be accepted. The message shows the replacement character,
             // \xEF\xBF\xBD, where that byte stood.
             AddInt(block, RBTag::Code("Enco"), static_cast<int32_t>(TextEncoding::UTF8()->Code()));
             const auto control = AddGroup(block, RBTag::Code("Ctrl"), 2);
             AddString(control, RBTag::Code("ccls"), "PushButton");
             const auto setting = AddGroup(control, RBTag::Code("PDef"), 3);
             AddString(setting, RBTag::Code("name"), "Cap\xAEtion");
             AddInt(setting, RBTag::Code("PVal"), 1);
         },
         "property name holds characters that XML can not hold: Cap\xEF\xBF\xBDtion (in class: KeltoXMLFileWriter)"},
        {"unknown value type",
         [](const std::shared_ptr<KeltoItem>& block) { AddValue(block, RBTag::Code("Fish"), RBTag::Code("Name"), "x"); },
         "unknown value type Fish passed with tag Name (in class: KeltoXMLFileWriter)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case under the name the output would get, so that the check below
        // can tell whether the failed write touched it.
        folder.Write("out/Fix.xml", "earlier");
        const auto tree = fixture();
        AddString(AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1), RBTag::Code("Name"), "First");
        c.fill(AddBlock(tree->RootItem(), RBTag::Code("pObj"), 2));
        AddString(AddBlock(tree->RootItem(), RBTag::Code("pObj"), 3), RBTag::Code("Name"), "Third");

        // These failures do not leave Parse as exceptions: write returns, and the error is in
        // results.
        const auto writer = write(tree);
        EXPECT_EQ(results->errMsgs, std::vector<std::string>{c.error});
        EXPECT_EQ(TemporaryFolder::Read(out / "Fix.xml"), "earlier");
        EXPECT_EQ(writer->LastOutputFile()->NativePath(), out / "Fix.rbtemp");
        EXPECT_EQ(results->warnMsgs, std::vector<std::string>{
                                           "The incomplete XML document was kept as \"Fix.rbtemp\"; no earlier file was replaced"});
        const std::string document = written(writer);
        // What was written before the failure is kept, nothing after the failing block follows,
        // and the root element is closed all the same. The kept file is not counted among the
        // files created.
        EXPECT_NE(document.find("<ObjName>First</ObjName>"), std::string::npos);
        EXPECT_EQ(document.find("Third"), std::string::npos);
        EXPECT_TRUE(document.ends_with("</RBProject>\n")) << document;
        EXPECT_TRUE(writer->FilesCreated().empty());
    }
}

TEST_F(KeltoXMLFileWriterTest, ProjectVersionAndMissingTranslations) {
    // The constructor itself refuses this version. The options are shared by the whole test, so an
    // accepted one is set before anything is written.
    options->projectVersion = "4.0";
    EXPECT_THROW(KeltoXMLFileWriter{options}, KeltoException);

    options->projectVersion = "5.5.5";
    const auto tree = fixture();
    const auto block = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    const auto method = AddGroup(block, RBTag::Code("Meth"), 2);
    AddString(method, RBTag::Code("name"), "Run");
    const auto full = AddGroup(method, RBTag::Code("Prop"), 3);
    AddString(full, RBTag::Code("decl"), "X As Integer");
    AddGroup(full, RBTag::Code("Note"), 4);
    const auto compact = AddGroup(block, RBTag::Code("Prop"), 5);
    AddString(compact, RBTag::Code("decl"), "Y As Integer");
    // The unknown tag is used twice and expected once in the warning. The tag between them has no
    // printable characters, so its element is named by hexadecimal digits, while the warning shows
    // its raw bytes.
    AddInt(block, RBTag::Code("Zq9z"), 1);
    AddInt(block, 0x01020304u, 2);
    AddInt(block, RBTag::Code("Zq9z"), 3);

    const std::string document = written(write(tree));
    EXPECT_NE(document.find("<RBProject version=\"5.5.5\">"), std::string::npos);
    EXPECT_NE(document.find("<unknown_Zq9z>1</unknown_Zq9z>"), std::string::npos);
    EXPECT_NE(document.find("<unknown_01020304>2</unknown_01020304>"), std::string::npos);
    // The comparison is exact, so it also shows that property Y, which lacks flags, compatibility
    // and shared flag, draws no warning. X is named by its method and its declaration.
    EXPECT_EQ(results->warnMsgs,
              (std::vector<std::string>{"Reduced information: Run:X As Integer",
                                        "These \"tag\" translations are missing (see notes in the KeltoTagTranslator "
                                        "module): Zq9z, \x01\x02\x03\x04"}));
    // Read back, the "unknown_" elements are the items they stand for.
    const auto again = load(write(tree)->LastOutputFile()->NativePath());
    ASSERT_NE(again, nullptr) << ::testing::PrintToString(results->errMsgs) << document;
    // This tree has no 'Proj' block, so the module is the root's first child.
    const auto readBlock = again->RootItem()->ChildByIndex(0);
    ASSERT_NE(readBlock, nullptr);
    EXPECT_EQ(readBlock->ChildByTag(0x01020304u, false)->IntValue(), 2);
    // Two items have this tag, with the values 1 and 3; ChildByTag is expected to give the first.
    EXPECT_EQ(readBlock->ChildByTag(RBTag::Code("Zq9z"), false)->IntValue(), 1);
}

TEST_F(KeltoXMLFileWriterTest, ReferencesPointAtTheWrittenExternals) {
    BinaryProjectWriter project;
    project.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    // The 'path' value leads to no file here, so the external has to be found by its 'ppth' name,
    // next to the main project.
    project.ExternalReference("pExt", 2, "Ext", 1, {{Path, "Nowhere:Ext.rbo"}, {Ppth, "Ext.rbo"}});
    // Must be in place before the main project is loaded, since that load follows the reference.
    input("Ext.rbo", BinaryProjectWriter().BeginBlock("pObj", 5).Strn("Name", "Ext").EndBlock().Bytes());
    const auto tree = load(input("Main.rbp", project.Bytes()), true);
    const auto writer = write(tree);

    EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"Ext.xml", "Main.xml"}));
    // The external comes first, as the replay passes stored externals before the project itself.
    ASSERT_EQ(writer->FilesCreated().size(), 2u);
    EXPECT_EQ(writer->FilesCreated()[0]->NativePath(), out / "Ext.xml");

    const auto again = load(out / "Main.xml");
    ASSERT_NE(again, nullptr);
    const auto& reference = again->RootItem()->Children(false)[1];
    std::vector<std::string> tags;
    for (const auto& item : reference->Children(false)) tags.push_back(item->DebugTagStr());
    // The written reference has gained an 'alis' that the original lacked, while 'path' and 'ppth'
    // keep their places and now name the XML file, one in full and the other relative to the
    // project.
    EXPECT_EQ(tags, (std::vector<std::string>{"Name", "Cont", "path", "ppth", "alis"}));
    EXPECT_EQ(reference->ChildAsText(Ppth, false), "Ext.xml");
    EXPECT_EQ(reference->ChildAsText(Path, false), FolderItem::FromPath(out / "Ext.xml")->AbsolutePath());
    // The tree written from is left as it was.
    EXPECT_EQ(tree->RootItem()->Children(false)[1]->Children(false).size(), 4u);
}

TEST_F(KeltoXMLFileWriterTest, CorpusProjectReadBack) {
    const std::filesystem::path corpus = std::filesystem::path(KELTO_CORPUS_DIR) / "chat-server.rb";
    // The corpus is optional: without it the test is reported as skipped, not as failed.
    if (!std::filesystem::exists(corpus)) {
        GTEST_SKIP() << "corpus not present";
    }
    const auto original = load(corpus);
    ASSERT_NE(original, nullptr);
    const auto writer = write(original);
    EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);
    EXPECT_EQ(writer->LastOutputFile()->NativePath(), out / "chat-server.xml");
    const auto again = load(out / "chat-server.xml");
    ASSERT_NE(again, nullptr);
    // The format leaves the project's stored settings ('OPSp') out.
    const auto expected = load(corpus);
    removeEverywhere(expected->RootItem(), RBTag::Code("OPSp"));
    // Uses the tolerant comparison. A strict one would also report the settings put into class
    // order, the texts that came back as integers and the defaults filled into compact properties.
    EXPECT_EQ(readBackDifference(*expected->RootItem(), *again->RootItem()), "");
}

}  // namespace
