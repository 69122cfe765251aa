// The XML document writer: what it writes for a tree, how it escapes, and what it refuses so that
// every document it writes is well-formed.

#include <gtest/gtest.h>

#include <string>

#include "platform/RuntimeException.h"
#include "platform/XmlDocument.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Setting "b" again replaces its value in place, hence b="3" before a="2". An element without
// children is written as <Empty/>, while one holding an empty text node gets a start and an end
// tag, so the two remain distinguishable.
TEST(XmlDocumentTest, WritesTheTreeWithAttributesInTheOrderFirstSet) {
    XmlDocument doc;
    doc.Document().AppendChild(doc.CreateTextNode("\n"));
    XmlNode& root = doc.Document().AppendChild(doc.CreateElement("Root"));
    root.SetAttribute("b", "1");
    root.SetAttribute("a", "2");
    root.SetAttribute("b", "3");  // keeps its place
    XmlNode& item = root.AppendChild(doc.CreateElement("Item"));
    item.AppendChild(doc.CreateTextNode(""));
    item.AppendChild(doc.CreateTextNode("  text  "));
    // Renaming after the children are attached changes both tags, since names are read when the
    // document is written and not before.
    item.SetName("Renamed");
    root.AppendChild(doc.CreateElement("Empty"));
    XmlNode& withEmptyText = root.AppendChild(doc.CreateElement("EmptyText"));
    withEmptyText.AppendChild(doc.CreateTextNode(""));

    EXPECT_EQ(item.Parent(), &root);
    EXPECT_EQ(root.Parent(), &doc.Document());
    EXPECT_EQ(root.GetAttribute("b"), "3");
    EXPECT_EQ(root.GetAttribute("missing"), "");
    EXPECT_EQ(doc.ToString(), kDeclaration +
                                  "\n<Root b=\"3\" a=\"2\"><Renamed>  text  </Renamed><Empty/><EmptyText></EmptyText>"
                                  "</Root>\n");
}

// Attributes need more escapes than text. A parser turns a raw tab or line feed in an attribute
// into a space, so they are written as &#9; and &#10;, while in text they stay. A carriage return
// is escaped in both, as it would be read back as a line feed. Escaping ">" also keeps "]]>" out
// of text, where XML forbids it.
TEST(XmlDocumentTest, EscapesMarkupQuotesAndLineEnds) {
    XmlDocument doc;
    XmlNode& root = doc.Document().AppendChild(doc.CreateElement("r"));
    root.SetAttribute("v", "a&b<c>d\"e'f\tg\nh\ri");
    root.AppendChild(doc.CreateTextNode("a&b<c>d\"e'f\tg\nh\ri ]]> \xC3\xBC"));
    EXPECT_EQ(doc.ToString(), kDeclaration +
                                  "<r v=\"a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;i\">"
                                  "a&amp;b&lt;c&gt;d\"e'f\tg\nh&#13;i ]]&gt; \xC3\xBC</r>\n");
}

TEST(XmlDocumentTest, CanHoldOnlyWellFormedUTF8OfXmlCharacters) {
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
        // Printed in escaped form, as several of these texts are not valid UTF-8 and would garble
        // the trace.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        // CanHold has to agree with what the setters accept, so a caller can ask first and not
        // rely on the exception.
        EXPECT_EQ(XmlDocument::CanHold(c.text), c.holdable);
        XmlDocument doc;
        XmlNode& element = doc.CreateElement("e");
        if (c.holdable) {
            EXPECT_NO_THROW(doc.CreateTextNode(c.text));
            EXPECT_NO_THROW(element.SetAttribute("a", c.text));
        } else {
            EXPECT_THROW(doc.CreateTextNode(c.text), UnsupportedFormatException);
            EXPECT_THROW(element.SetAttribute("a", c.text), UnsupportedFormatException);
            // The check comes before the change: a refused value does not leave an attribute with
            // an empty or partial value.
            EXPECT_TRUE(element.Attributes().empty());
        }
    }
}

TEST(XmlDocumentTest, RefusesWhatWouldNotBeWellFormed) {
    XmlDocument doc;
    XmlDocument other;
    XmlNode& root = doc.Document().AppendChild(doc.CreateElement("root"));
    XmlNode& child = root.AppendChild(doc.CreateElement("child"));
    XmlNode& text = child.AppendChild(doc.CreateTextNode("t"));

    // Names are held to a narrower set than XML allows: "\xC3\xBC" and "a:b" would be legal names
    // there but are refused here. Digits, "." and "-" may follow the first character, as "_a.b-9"
    // shows, but not start a name.
    for (const char* name : {"", "1a", "a b", "a<", "\xC3\xBC", "-a", "a:b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(doc.CreateElement(name), UnsupportedFormatException);
        EXPECT_THROW(root.SetName(name), UnsupportedFormatException);
        EXPECT_THROW(root.SetAttribute(name, "v"), UnsupportedFormatException);
    }
    EXPECT_NO_THROW(doc.CreateElement("_a.b-9"));
    EXPECT_EQ(root.Name(), "root");

    // The document node takes one element. Text beside it must be white space: "x" is refused
    // here, whereas a line break before the root is accepted.
    EXPECT_THROW(doc.Document().AppendChild(doc.CreateElement("second")), UnsupportedFormatException);
    EXPECT_THROW(doc.Document().AppendChild(doc.CreateTextNode("x")), UnsupportedFormatException);
    EXPECT_THROW(root.AppendChild(child), UnsupportedFormatException);          // already attached
    EXPECT_THROW(child.AppendChild(doc.Document()), UnsupportedFormatException);  // the document node
    // A node belongs to the document that created it and cannot be attached to another one.
    EXPECT_THROW(root.AppendChild(other.CreateElement("x")), UnsupportedFormatException);
    EXPECT_THROW(text.AppendChild(doc.CreateTextNode("y")), UnsupportedFormatException);
    EXPECT_THROW(text.SetAttribute("a", "v"), UnsupportedFormatException);

    // A detached element cannot take one of its own ancestors.
    XmlNode& loose = doc.CreateElement("loose");
    // The check for an existing parent cannot catch the next case, because loose has none. Without
    // a look at the ancestors, the two nodes would contain each other and form a cycle.
    XmlNode& inner = loose.AppendChild(doc.CreateElement("inner"));
    EXPECT_THROW(inner.AppendChild(loose), UnsupportedFormatException);

    // Shows that the refused calls left no trace, and that nodes created but not attached, such as
    // "_a.b-9" and loose, are not written.
    EXPECT_EQ(doc.ToString(), kDeclaration + "<root><child>t</child></root>\n");
}

// A depth of 100000 is enough to exhaust a typical stack if one call is used per level. The
// document is also destroyed at the end of the test, so freeing the tree has to cope with the same
// depth.
TEST(XmlDocumentTest, WritesDeepNestingWithoutRecursion) {
    constexpr int depth = 100000;
    XmlDocument doc;
    XmlNode* node = &doc.Document().AppendChild(doc.CreateElement("e"));
    for (int i = 1; i < depth; ++i) {
        node = &node->AppendChild(doc.CreateElement("e"));
    }
    const std::string out = doc.ToString();
    // The innermost element takes 4 characters, the 99999 around it 7 each, and the closing line
    // break 1, which makes 699998 after the declaration.
    EXPECT_EQ(out.size(), kDeclaration.size() + 4 + (depth - 1) * 7 + 1);  // "<e/>", then "<e>" and "</e>" around it
    EXPECT_NE(out.find("<e><e><e/></e></e>"), std::string::npos);
    EXPECT_TRUE(out.ends_with("</e></e>\n"));
}

}  // namespace
