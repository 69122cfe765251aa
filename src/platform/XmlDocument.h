#pragma once
// A small XML 1.0 document tree that is built and then written, never read: elements with
// attributes, text nodes, and the document node above them. It is what the XML project writer
// builds its output in.
//
// - Text is UTF-8. It is written exactly as given (white space is never added, trimmed or
//   folded), with "&", "<" and ">" as entities and CR as "&#13;" (a reader would turn it into a
//   line feed). Attribute values are written in double quotes with "&", "<", ">" and '"' as
//   entities and TAB, LF and CR as character references, so that attribute-value normalisation
//   gives them back unchanged.
// - Characters that XML 1.0 cannot hold at all, not even as references (controls below U+0020
//   other than TAB, LF and CR; U+FFFE, U+FFFF) and bytes that are not well-formed UTF-8 are
//   refused when the text or value is given: UnsupportedFormatException, nothing changed.
//   CanHold tells beforehand, so that a caller can choose another form for such data.
// - Element and attribute names are ASCII: a letter or "_", then letters, digits, "_", "-" and
//   "."; another name is refused the same way.
// - Attributes keep the order in which they were first set; setting one again replaces its value
//   in place.
// - The document node holds white-space text and at most one element; an element holds elements
//   and text; a text node holds nothing. A node joins one parent once. Breaking these rules
//   raises UnsupportedFormatException and changes nothing, so every document can be written
//   well-formed.
//
// The document owns all its nodes, attached or not, and they live as long as it does; callers
// hold plain references. A document is neither copied nor moved (its nodes refer to it).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XmlDocument;

class XmlNode {
public:
    enum class Kind { Document, Element, Text };

    Kind NodeKind() const noexcept { return mKind; }
    // An element's name; "" for the document and for text.
    const std::string& Name() const noexcept { return mName; }
    // A text node's text; "" for the others.
    const std::string& Value() const noexcept { return mValue; }
    // nullptr for the document node and for a node not attached yet.
    XmlNode* Parent() const noexcept { return mParent; }
    const std::vector<XmlNode*>& Children() const noexcept { return mChildren; }

    // Appends child, a node of the same document without parent, as the last child; returns it.
    XmlNode& AppendChild(XmlNode& child);

    // --- elements only ---
    void SetName(std::string_view name);
    void SetAttribute(std::string_view name, std::string_view value);
    // The value of the attribute; "" when it is not set.
    std::string GetAttribute(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Attributes() const noexcept { return mAttributes; }

    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

private:
    friend class XmlDocument;
    XmlNode(XmlDocument& document, Kind kind) : mDocument(&document), mKind(kind) {}
    void requireElement(const char* operation) const;

    XmlDocument* mDocument;
    Kind mKind;
    std::string mName;
    std::string mValue;
    XmlNode* mParent = nullptr;
    std::vector<XmlNode*> mChildren;
    std::vector<std::pair<std::string, std::string>> mAttributes;
};

class XmlDocument {
public:
    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // The document node, parent of the root element.
    XmlNode& Document() noexcept { return *mNodes.front(); }
    const XmlNode& Document() const noexcept { return *mNodes.front(); }

    // New nodes of this document, not attached yet.
    XmlNode& CreateElement(std::string_view name);
    XmlNode& CreateTextNode(std::string_view text);

    // The document as UTF-8: the declaration '<?xml version="1.0" encoding="UTF-8"?>', then the
    // document node's children, then a line feed. An element without children is written as an
    // empty-element tag ("<Rect a=\"1\"/>"). Works without recursion, at any depth.
    std::string ToString() const;

    // Whether text is well-formed UTF-8 made only of characters XML 1.0 can hold.
    static bool CanHold(std::string_view text);

private:
    std::vector<std::unique_ptr<XmlNode>> mNodes;  // the document node first
};
