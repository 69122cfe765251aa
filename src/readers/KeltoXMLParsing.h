#pragma once
// The element events of an XML text as KeltoXMLParser delivers them to the XML project reader:
// starts with their attributes, ends, and character data, in document order. Names and texts are
// UTF-8, entity and character references resolved.

#include <cstddef>
#include <optional>
#include <string_view>

// The attributes of one start tag, in document order: a view on the parser's own list of names
// and values (each pair in turn, ended by a null pointer), valid only during the xmlStartElement
// call that receives it.
class XmlAttributeList {
public:
    // `attributes`: name, value, name, value, ..., nullptr.
    explicit XmlAttributeList(const char* const* attributes) : mAttributes(attributes) {
        while (mAttributes[2 * mCount]) {
            ++mCount;
        }
    }

    size_t Count() const noexcept { return mCount; }
    // OutOfBoundsException for an index at or past Count().
    std::string_view Name(size_t index) const {
        if (index >= mCount) {
            outOfBounds("Name", index);
        }
        return mAttributes[2 * index];
    }
    std::string_view Value(size_t index) const {
        if (index >= mCount) {
            outOfBounds("Value", index);
        }
        return mAttributes[2 * index + 1];
    }
    // The value of the attribute with exactly this name (XML names are case-sensitive); nullopt
    // when the tag has none.
    std::optional<std::string_view> Value(std::string_view name) const;

private:
    [[noreturn]] static void outOfBounds(const char* accessor, size_t index);

    const char* const* mAttributes;
    size_t mCount = 0;
};

class KeltoXMLParsing {
public:
    virtual ~KeltoXMLParsing() = default;

    virtual void xmlEndElement() = 0;
    virtual void xmlStartElement(std::string_view name, const XmlAttributeList& attributes) = 0;
    // One piece of the character data of the current element; the data of one element can come
    // in several pieces (at line ends, around references).
    virtual void xmlCharacters(std::string_view text) = 0;
};
