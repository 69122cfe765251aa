/*
 * Builds an XML tree in memory and writes it out as text. The document owns every node through
 * mNodes, while parent and child links are plain pointers between them. Names, values and tree
 * rules are checked as nodes are created, changed or appended, before anything is altered, so
 * ToString can write without checking again and only has to escape. It walks the tree with a stack
 * of its own, which keeps deep trees off the call stack.
 */
#include "platform/XmlDocument.h"

#include <algorithm>

#include "platform/RuntimeException.h"
#include "platform/Text.h"

namespace {

[[noreturn]] void refuse(const std::string& message) { throw UnsupportedFormatException("XmlDocument: " + message); }

// The gaps between the ranges leave out the surrogates D800 to DFFF as well as FFFE and FFFF.
bool isXmlChar(int32_t point) {
    return point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
           (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
}

// Bytes of non-ASCII letters fall outside these ranges, and ":" is not accepted either, so
// prefixed names are refused.
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

void requireName(std::string_view name) {
    if (name.empty() || !isNameStart(name.front()) || !std::all_of(name.begin(), name.end(), isNameChar)) {
        refuse("\"" + std::string(name) + "\" is not a name this document writes");
    }
}

void requireHoldable(std::string_view text, const char* what) {
    if (!XmlDocument::CanHold(text)) {
        refuse(std::string(what) + " holds bytes that are not UTF-8 or characters XML 1.0 cannot hold");
    }
}

// An empty text counts as white space too.
bool isWhiteSpace(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Escaped in text as well as in attributes, since a parser turns a bare CR into a line
            // feed.
            case '\r': out += "&#13;"; break;
            case '"':
                out += inAttribute ? "&quot;" : "\"";
                break;
            case '\t':
                out += inAttribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += inAttribute ? "&#10;" : "\n";
                break;
            default: out += c;
        }
    }
}

void appendStartTag(std::string& out, const XmlNode& element) {
    out += '<';
    out += element.Name();
    for (const auto& [name, value] : element.Attributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value, true);
        out += '"';
    }
    // ToString must make the same choice: an element closed here with "/>" gets no end tag there.
    out += element.Children().empty() ? "/>" : ">";
}

}  // namespace

// --- nodes ---

void XmlNode::requireElement(const char* operation) const {
    if (mKind != Kind::Element) {
        refuse(std::string(operation) + " needs an element");
    }
}

XmlNode& XmlNode::AppendChild(XmlNode& child) {
    if (child.mDocument != mDocument) {
        refuse("a node of another document cannot be appended");
    }
    if (child.mParent || child.mKind == Kind::Document) {
        refuse("the node already has a parent");
    }
    // Only a node with children can be an ancestor; fresh nodes skip the walk up.
    for (const XmlNode* above = child.mChildren.empty() ? nullptr : this; above; above = above->mParent) {
        // Starting at this node itself also catches appending a node to itself. A cycle would keep
        // ToString from ever ending.
        if (above == &child) {
            refuse("a node cannot be appended below itself");
        }
    }
    switch (mKind) {
        case Kind::Text:
            // No break is needed, as refuse does not return.
            refuse("a text node holds no children");
        case Kind::Document:
            if (child.mKind == Kind::Text && !isWhiteSpace(child.mValue)) {
                refuse("text outside the root element must be white space");
            }
            if (child.mKind == Kind::Element &&
                std::any_of(mChildren.begin(), mChildren.end(),
                            [](const XmlNode* node) { return node->mKind == Kind::Element; })) {
                refuse("the document already has its root element");
            }
            break;
        case Kind::Element:
            break;
    }
    // The child is linked first: if growing the list throws, it still has no parent and can be
    // appended again.
    mChildren.push_back(&child);
    child.mParent = this;
    return child;
}

void XmlNode::SetName(std::string_view name) {
    requireElement("SetName");
    requireName(name);
    mName = name;
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value) {
    requireElement("SetAttribute");
    requireName(name);
    // All checks come before the search, so a refused value leaves the old one in place.
    requireHoldable(value, "an attribute value");
    for (auto& [existing, existingValue] : mAttributes) {
        if (existing == name) {
            existingValue = value;
            return;
        }
    }
    mAttributes.emplace_back(name, value);
}

std::string XmlNode::GetAttribute(std::string_view name) const {
    for (const auto& [existing, value] : mAttributes) {
        if (existing == name) {
            return value;
        }
    }
    // An attribute set to "" gives the same answer as one never set.
    return "";
}

// --- the document ---

XmlDocument::XmlDocument() { mNodes.emplace_back(new XmlNode(*this, XmlNode::Kind::Document)); }

XmlNode& XmlDocument::CreateElement(std::string_view name) {
    // Checked before the node is made, so a refused name leaves no stray node in mNodes.
    requireName(name);
    // The node lives on the heap, so the reference stays valid when mNodes grows and moves its
    // pointers.
    auto& node = *mNodes.emplace_back(new XmlNode(*this, XmlNode::Kind::Element));
    node.mName = name;
    return node;
}

XmlNode& XmlDocument::CreateTextNode(std::string_view text) {
    requireHoldable(text, "a text");
    auto& node = *mNodes.emplace_back(new XmlNode(*this, XmlNode::Kind::Text));
    node.mValue = text;
    return node;
}

bool XmlDocument::CanHold(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        // NextCodePoint moves `at` past the character it reads, which is what advances this loop.
        if (!isXmlChar(Strings::NextCodePoint(text, at))) {
            return false;
        }
    }
    return true;
}

std::string XmlDocument::ToString() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Each open element with the index of its next child to write.
    std::vector<std::pair<const XmlNode*, size_t>> open{{&Document(), 0}};
    while (!open.empty()) {
        // Both names refer into the stack's last entry, so they must not be used after the
        // emplace_back below, which may move the entries.
        auto& [node, next] = open.back();
        if (next == node->Children().size()) {
            // The document node has no tags of its own, and a childless element was already closed
            // by its start tag.
            if (node->NodeKind() == XmlNode::Kind::Element && !node->Children().empty()) {
                out += "</" + node->Name() + ">";
            }
            open.pop_back();
            continue;
        }
        // The index is advanced before the child is pushed, so the walk resumes at the next
        // sibling. For "<a><b/>x</a>", a's index goes to 1, b is opened and popped, then "x" is
        // written and "</a>" follows at index 2.
        const XmlNode& child = *node->Children()[next++];
        if (child.NodeKind() == XmlNode::Kind::Text) {
            appendEscaped(out, child.Value(), false);
        } else {
            appendStartTag(out, child);
            open.emplace_back(&child, 0);
        }
    }
    out += '\n';
    return out;
}
