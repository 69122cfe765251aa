// The streaming XML writer: what it writes, how it escapes, and what it refuses so that every
// document it writes is well-formed.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/RuntimeException.h"
#include "platform/XmlWriter.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Finish has to come first: it closes open elements and writes the last line break, so the output
// is not a whole document before it. After a drain, the result holds just what was written since.
std::string finished(XmlWriter& writer) {
    writer.Finish();
    return std::string(writer.Output().View());
}

TEST(XmlWriterTest, WritesElementsAttributesAndTextAsTheyCome) {
    XmlWriter writer;
    writer.Text("\n");
    writer.StartElement("Root");
    writer.Attribute("b", "1");
    writer.Attribute("a", "2");
    // The line break belongs to Root's content, so it first completes the open start tag and then
    // writes a line feed and two blanks.
    writer.LineBreak(2);
    // A Name is checked once, when it is made, and can then be used for many elements.
    const XmlWriter::Name item("Item");
    writer.StartElement(item);
    // Even an empty text counts as content and completes the start tag. With nothing else written,
    // the element would end as <EmptyText></EmptyText> and not as <Empty/>.
    writer.Text("");
    writer.Text("  text  ");
    writer.EndElement();
    writer.StartElement("Empty");
    writer.EndElement();
    writer.StartElement("EmptyText");
    writer.Text("");
    writer.EndElement();
    writer.TextElement(item, "a<b");
    writer.TextElement(item, "");
    EXPECT_THROW(writer.TextElement(item, "\x01"), UnsupportedFormatException);  // nothing written
    // Still 1, for Root: the refused element was not left open, and the whole ones before it have
    // closed themselves.
    EXPECT_EQ(writer.Depth(), 1u);
    writer.EndElement();
    // Line breaks are allowed after the root too. This one and the one from Finish make the two
    // line feeds at the end.
    writer.LineBreak(0);
    EXPECT_EQ(finished(writer), kDeclaration + "\n<Root b=\"1\" a=\"2\">\n  <Item>  text  </Item><Empty/><EmptyText></EmptyText>"
                                               "<Item>a&lt;b</Item><Item></Item></Root>\n\n");
}

// A text line is a line break and a text element, with or without an attribute; escaped, deeply
// indented and refused texts take the long way, and a refused one leaves nothing behind, the open
// start tag included.
TEST(XmlWriterTest, WritesTextLinesAsLineBreakAndElement) {
    const XmlWriter::Name item("Item");
    const XmlWriter::Name attribute("a");
    const struct {
        size_t blanks;
        // Null and "" differ: null picks the overload without an attribute, while "" writes a=""
        // in full.
        const char* value;  // the attribute's, nullptr for none
        std::string text;
        std::string written;  // "" for a refused text
    } cases[] = {
        {2, nullptr, "plain text, long enough for words", "\n  <Item>plain text, long enough for words</Item>"},
        {0, nullptr, "", "\n<Item></Item>"},
        {1, nullptr, "a<b & \"c\"\r", "\n <Item>a&lt;b &amp; \"c\"&#13;</Item>"},
        {70, nullptr, "x", "\n" + std::string(70, ' ') + "<Item>x</Item>"},
        {2, nullptr, "bad \x01", ""},
        {2, nullptr, "bad \xC3", ""},
        {1, "v", "text", "\n <Item a=\"v\">text</Item>"},
        {70, "", "", "\n" + std::string(70, ' ') + "<Item a=\"\"></Item>"},
        {1, "x&\"\t", "y>", "\n <Item a=\"x&amp;&quot;&#9;\">y&gt;</Item>"},
        {1, "bad \x01", "text", ""},
        {1, "v", "bad \x01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + ::testing::PrintToString(c.value));
        const auto write = [&](XmlWriter& writer) {
            if (c.value) {
                writer.TextLine(c.blanks, item, attribute, c.value, c.text);
            } else {
                writer.TextLine(c.blanks, item, c.text);
            }
        };
        XmlWriter writer;
        writer.StartElement("r");
        // An accepted row has at least the line break in written, so an empty string is free to
        // mean refusal.
        if (c.written.empty()) {
            EXPECT_THROW(write(writer), UnsupportedFormatException);
            // Accepted only while the start tag of "r" is open. Had the refused line completed
            // that tag before checking its text, this call would throw.
            writer.Attribute("a", "v");  // the start tag is still open
            EXPECT_EQ(finished(writer), kDeclaration + "<r a=\"v\"/>\n");
        } else {
            write(writer);
            EXPECT_EQ(finished(writer), kDeclaration + "<r>" + c.written + "</r>\n");
        }
    }
}

// An integer line is a text line of the integer's digits. Names of any length: a short one's
// tags are made once and copied whole, a long one's as they come.
TEST(XmlWriterTest, WritesIntegerLinesAndElementsOfNamesOfAnyLength) {
    const XmlWriter::Name attribute("a");
    // The range is wide enough to take in short names and long ones, so both ways of producing
    // tags are compared with the same expected text.
    for (size_t length = 1; length <= 40; ++length) {
        const std::string text(length, 'n');
        SCOPED_TRACE(length);
        const XmlWriter::Name name(text);
        XmlWriter writer;
        writer.StartElement("r");
        writer.TextLine(1, name, "t");
        // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does
        // not fit the signed type, even with a minus sign before it. Its digits are a special case
        // for a formatter too, as the value cannot be negated.
        writer.IntegerLine(2, name, -9223372036854775807 - 1);
        writer.IntegerLine(0, name, attribute, XmlWriter::ScannedText("x&"), 9223372036854775807);
        // Refused because of the attribute's text, although the integer itself is fine. The
        // expected output has nothing between the preceding line and </r>.
        EXPECT_THROW(writer.IntegerLine(0, name, attribute, XmlWriter::ScannedText("\x01"), 1),
                     UnsupportedFormatException);
        const std::string start = "<" + text;
        const std::string end = "</" + text + ">";
        EXPECT_EQ(finished(writer), kDeclaration + "<r>\n " + start + ">t" + end + "\n  " + start +
                                        ">-9223372036854775808" + end + "\n" + start +
                                        " a=\"x&amp;\">9223372036854775807" + end + "</r>\n");
    }
}

// A text element can be the root; a refused one leaves no root behind.
TEST(XmlWriterTest, WritesATextElementAsTheRoot) {
    const XmlWriter::Name item("Item");
    XmlWriter writer;
    EXPECT_THROW(writer.TextLine(0, item, "bad \x01"), UnsupportedFormatException);
    // A failed first line must not count as the root, or the good line after it would be refused
    // as a second one.
    EXPECT_EQ(writer.Depth(), 0u);
    writer.TextLine(0, item, "a<b");
    // The complete element above was the root, so although the depth is back to 0, no other
    // element may follow.
    EXPECT_THROW(writer.TextElement(item, "second"), UnsupportedFormatException);
    EXPECT_EQ(finished(writer), kDeclaration + "\n<Item>a&lt;b</Item>\n");
}

// An integer element is written whole, in an open element or as the root; a refused one writes
// nothing.
TEST(XmlWriterTest, WritesIntegerElements) {
    const XmlWriter::Name rect("Rect");
    const XmlWriter::Name sides[] = {XmlWriter::Name("left"), XmlWriter::Name("top")};
    // The same name twice in one element is not well-formed. Names handed over as a list have to
    // be compared with each other, not just with attributes already written.
    const XmlWriter::Name twice[] = {XmlWriter::Name("left"), XmlWriter::Name("left")};
    const int64_t values[] = {-9223372036854775807 - 1, 9223372036854775807};
    XmlWriter writer;
    writer.StartElement("r");
    writer.Attribute("a", "v");
    EXPECT_THROW(writer.IntegerElement(rect, twice, values), UnsupportedFormatException);
    // Two names with one value: the lists must be equally long, and a mismatch is refused instead
    // of being cut to the shorter one.
    EXPECT_THROW(writer.IntegerElement(rect, sides, std::span(values, 1)), UnsupportedFormatException);
    writer.Attribute("b", "w");  // the start tag is still open
    writer.IntegerElement(rect, sides, values);
    // Empty lists are valid and give an element without attributes.
    writer.IntegerElement(rect, {}, {});
    EXPECT_EQ(finished(writer), kDeclaration +
                                    "<r a=\"v\" b=\"w\"><Rect left=\"-9223372036854775808\" top=\"9223372036854775807\"/>"
                                    "<Rect/></r>\n");

    XmlWriter root;
    // With nothing open, the element is written as the root and closed in the same step, which is
    // why the next one is refused.
    root.IntegerElement(rect, std::span(sides, 1), std::span(values, 1));
    EXPECT_THROW(root.IntegerElement(rect, {}, {}), UnsupportedFormatException);  // a second root
    EXPECT_EQ(finished(root), kDeclaration + "<Rect left=\"-9223372036854775808\"/>\n");
}

TEST(XmlWriterTest, OutputCanBeDrainedAsItGoes) {
    XmlWriter writer;
    writer.StartElement("r");
    std::string all(writer.Output().View());
    // Emptying the output between calls must not disturb the writer. Its open elements and start
    // tag are tracked apart from the bytes, so the drained pieces join up to the same document,
    // with the declaration appearing once.
    writer.Output().Truncate(0);
    writer.Text("x");
    all += writer.Output().View();
    writer.Output().Truncate(0);
    all += finished(writer);
    EXPECT_EQ(all, kDeclaration + "<r>x</r>\n");
}

// The text and the expected escapes match those for the document tree, so the two ways of writing
// agree on what they escape.
TEST(XmlWriterTest, EscapesMarkupQuotesAndLineEnds) {
    XmlWriter writer;
    writer.StartElement("r");
    writer.Attribute("v", "a&b<c>d\"e'f\tg\nh\ri");
    writer.Text("a&b<c>d\"e'f\tg\nh\ri ]]> \xC3\xBC");
    EXPECT_EQ(finished(writer), kDeclaration +
                                    "<r v=\"a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;i\">"
                                    "a&amp;b&lt;c&gt;d\"e'f\tg\nh&#13;i ]]&gt; \xC3\xBC</r>\n");
}

// Texts are scanned several bytes at a time, in pieces that may overlap: a special byte is found
// wherever it stands in a text of any length, by each way of writing a text, and the scan tells
// what it found; the bytes beside the special ones ('=' beside '<' and '>', '$' and "'" beside
// '"' and '&', DEL) are plain.
TEST(XmlWriterTest, EscapesAndRefusesAtEveryPlaceOfATextOfAnyLength) {
    const struct {
        // The flags describe the whole text. "plain" means it can be copied unchanged as element
        // text, and "plainInAttribute" the same within quotes: a tab is plain in the first sense
        // but not in the second. "ascii" fails for bytes from 0x80 up. "controls" is set by line
        // feed, carriage return and the refused control bytes, but not by tab or DEL.
        std::string special;
        std::string inText;
        std::string inAttribute;  // "" for a refused byte
        bool plain;
        bool plainInAttribute;
        bool ascii;
        bool controls;
    } cases[] = {
        {"&", "&amp;", "&amp;", false, false, true, false},
        {"<", "&lt;", "&lt;", false, false, true, false},
        {">", "&gt;", "&gt;", false, false, true, false},
        {"\"", "\"", "&quot;", true, false, true, false},
        {"\t", "\t", "&#9;", true, false, true, false},
        {"\n", "\n", "&#10;", true, false, true, true},
        {"\r", "&#13;", "&#13;", false, false, true, true},
        {"\xC3\xBC", "\xC3\xBC", "\xC3\xBC", false, false, false, false},
        {"=?$'\x7F ~", "=?$'\x7F ~", "=?$'\x7F ~", true, true, true, false},
        {"\x01", "", "", false, false, true, true},
        {"\x1F", "", "", false, false, true, true},
        {"\xC3", "", "", false, false, false, false},
    };
    const XmlWriter::Name line("e");
    const XmlWriter::Name attribute("a");
    for (const auto& c : cases) {
        // A length of n has n + 1 places, the one after the last character included. Lengths 0 to
        // 24 give 325 combinations per row, which covers texts shorter than a machine word, exact
        // multiples of one and those with a remainder.
        for (size_t length = 0; length <= 24; ++length) {
            const std::string plain(length, 'x');
            // The filler alone must scan as plain, so that a flag seen further down can be put
            // down to the special bytes.
            const XmlWriter::ScannedText plainScan(plain);
            EXPECT_TRUE(plainScan.Plain() && plainScan.PlainInAttribute() && plainScan.ASCII() &&
                        !plainScan.HoldsControls())
                << length;
            for (size_t at = 0; at <= plain.size(); ++at) {
                SCOPED_TRACE(::testing::PrintToString(c.special) + " at " + std::to_string(at) + " of " +
                             std::to_string(length));
                const std::string before = plain.substr(0, at);
                const std::string after = plain.substr(at);
                const std::string text = before + c.special + after;
                const XmlWriter::ScannedText scanned(text);
                EXPECT_EQ(scanned.Plain(), c.plain);
                EXPECT_EQ(scanned.PlainInAttribute(), c.plainInAttribute);
                EXPECT_EQ(scanned.ASCII(), c.ascii);
                EXPECT_EQ(scanned.HoldsControls(), c.controls);
                XmlWriter writer;
                writer.StartElement("r");
                EXPECT_EQ(XmlWriter::CanHold(text), !c.inText.empty());
                // Refusal is tried in each position a text can take: attribute value, element
                // text, and both within a text line. The lone 0xC3 is malformed at every place,
                // being followed either by "x" or by the end.
                if (c.inText.empty()) {
                    EXPECT_THROW(writer.Attribute("a", text), UnsupportedFormatException);
                    EXPECT_THROW(writer.Text(text), UnsupportedFormatException);
                    EXPECT_THROW(writer.TextLine(0, line, attribute, "v", text), UnsupportedFormatException);
                    EXPECT_THROW(writer.TextLine(0, line, attribute, text, "t"), UnsupportedFormatException);
                    continue;
                }
                // The same element is written in one call and then step by step. The results have
                // to be identical, which is why element appears twice below; the line feed before
                // the first comes from TextLine.
                writer.TextLine(0, line, attribute, text, text);
                writer.StartElement("e");
                writer.Attribute("a", text);
                writer.Text(text);
                // For "&" at place 1 of a filler of 2, the text is "x&x" and the expected element
                // is <e a="x&amp;x">x&amp;x</e>.
                const std::string attributeText = before + c.inAttribute + after;
                const std::string elementText = before + c.inText + after;
                const std::string element = "<e a=\"" + attributeText + "\">" + elementText + "</e>";
                EXPECT_EQ(finished(writer), kDeclaration + "<r>\n" + element + element + "</r>\n");
            }
        }
    }
}

TEST(XmlWriterTest, HoldsOnlyWellFormedUTF8OfXmlCharacters) {
    const struct {
        std::string text;
        bool holdable;
    } cases[] = {
        {"", true},
        {"plain\t\n\r", true},
        {"\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD", true},  // ü € 😀 U+FFFD
        {std::string("\0", 1), false},
        {"\x01", false},
        {"\x0B", false},
        {"\x1F", false},
        {"\xEF\xBF\xBE", false},      // U+FFFE
        {"\xEF\xBF\xBF", false},      // U+FFFF
        {"\xC3", false},              // cut short
        {"\xC0\x80", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\x80", false},              // stray continuation byte
        {"\x9F", false},              // a Mac Roman byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(XmlWriter::CanHold(c.text), c.holdable);
        XmlWriter writer;
        writer.StartElement("e");
        if (c.holdable) {
            EXPECT_NO_THROW(writer.Attribute("a", c.text));
            // The valid start "ok " puts the deciding bytes further in. A writer that copied while
            // still checking would leave "ok " behind when it refuses.
            EXPECT_NO_THROW(writer.Text("ok " + c.text));
        } else {
            // Refused before anything is written: the element stays as it was.
            EXPECT_THROW(writer.Attribute("a", c.text), UnsupportedFormatException);
            EXPECT_THROW(writer.Text("ok " + c.text), UnsupportedFormatException);
            EXPECT_THROW(writer.TextElement(XmlWriter::Name("t"), "ok " + c.text), UnsupportedFormatException);
            writer.Attribute("a", "v");
            // Throws because "a" is already set on this tag. Together with the line before, it
            // shows that the refused value neither set the attribute nor closed the tag.
            EXPECT_THROW(writer.Attribute("a", "w"), UnsupportedFormatException);  // still the same tag
            EXPECT_EQ(finished(writer), kDeclaration + "<e a=\"v\"/>\n");
        }
    }
}

// One writer goes through all these refusals and still ends with a complete document, so a refused
// call must leave the writer usable.
TEST(XmlWriterTest, RefusesWhatWouldNotBeWellFormed) {
    XmlWriter writer;
    for (const char* name : {"", "1a", "a b", "a<", "\xC3\xBC", "-a", "a:b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(writer.StartElement(name), UnsupportedFormatException);
    }
    // No root is open, so text other than white space has no place to go; likewise there is no
    // element to end and no start tag to take an attribute.
    EXPECT_THROW(writer.Text("x"), UnsupportedFormatException);  // outside the root
    EXPECT_THROW(writer.EndElement(), UnsupportedFormatException);
    EXPECT_THROW(writer.Attribute("a", "v"), UnsupportedFormatException);
    EXPECT_THROW(XmlWriter::Name("a b"), UnsupportedFormatException);
    writer.StartElement("root");
    EXPECT_THROW(writer.Attribute("a b", "v"), UnsupportedFormatException);
    writer.Attribute("a", "v");
    EXPECT_THROW(writer.Attribute("a", "w"), UnsupportedFormatException);  // twice
    // Passing a checked Name skips the test for valid characters, not the one for duplicates.
    EXPECT_THROW(writer.Attribute(XmlWriter::Name("a"), "w"), UnsupportedFormatException);
    writer.StartElement("_a.b-9");
    writer.Text("t");
    // The text before it has completed the start tag, and attributes cannot be added after that.
    EXPECT_THROW(writer.Attribute("late", "v"), UnsupportedFormatException);
    writer.EndElement();
    writer.EndElement();
    EXPECT_THROW(writer.StartElement("second"), UnsupportedFormatException);
    EXPECT_EQ(finished(writer), kDeclaration + "<root a=\"v\"><_a.b-9>t</_a.b-9></root>\n");
    // White space outside the root is accepted before Finish, but afterwards even that is refused.
    EXPECT_THROW(writer.Text("\n"), UnsupportedFormatException);  // after the end
}

// Open elements are closed from the inside out. "c" has no content and becomes <c/>, while "a" and
// "b" already have some and need end tags.
TEST(XmlWriterTest, FinishClosesWhatIsOpen) {
    XmlWriter writer;
    writer.StartElement("a");
    writer.Text("");
    writer.StartElement("b");
    writer.StartElement("c");
    EXPECT_EQ(finished(writer), kDeclaration + "<a><b><c/></b></a>\n");
}

}  // namespace
