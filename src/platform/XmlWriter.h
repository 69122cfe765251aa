#pragma once
// Writes an XML 1.0 document in UTF-8 as it goes: elements with attributes and text, appended to
// an output buffer that the caller drains (Output) whenever it likes, so a document of any size
// needs only the memory of what has not been drained. It is what the XML project writer
// writes its output with.
//
// - The document starts with the declaration '<?xml version="1.0" encoding="UTF-8"?>'. Text
//   outside the root element must be white space; there is one root element.
// - StartElement opens an element ("<name"); attributes follow until its first content; Text and
//   child elements are its content; EndElement closes the innermost open element: "/>" when
//   nothing came inside it, else "</name>". Text("") counts as content: "<a></a>".
// - Text is written exactly as given (white space is never added, trimmed or folded), with "&",
//   "<" and ">" as entities and CR as "&#13;" (a reader would turn it into a line feed).
//   Attribute values are written in double quotes with "&", "<", ">" and '"' as entities and TAB,
//   LF and CR as character references, so that attribute-value normalisation gives them back.
// - Characters that XML 1.0 cannot hold at all, not even as references (controls below U+0020
//   other than TAB, LF and CR; U+FFFE, U+FFFF), and bytes that are not well-formed UTF-8 are
//   refused: UnsupportedFormatException, nothing written. CanHold tells beforehand, so that a
//   caller can choose another form for such data.
// - Element and attribute names are ASCII: a letter or "_", then letters, digits, "_", "-" and
//   ".". Another name, an attribute given twice or after content, content or an end without an
//   open element, a second root: UnsupportedFormatException, nothing written. So every document
//   is well-formed once Finish has run. A caller that writes the same names again and again
//   checks each once (Name) and hands the checked name over.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ByteBuffer.h"

class XmlWriter {
public:
    // A name checked once: UnsupportedFormatException for one this writer does not write. It
    // views its text, which must outlive the name and every element started with it.
    class Name {
    public:
        explicit Name(std::string_view text);
        std::string_view Text() const noexcept { return mText; }

    private:
        std::string_view mText;
    };

    // The output starts with the declaration.
    XmlWriter();

    void StartElement(std::string_view name);
    void StartElement(const Name& name);
    void Attribute(std::string_view name, std::string_view value);
    void Attribute(const Name& name, std::string_view value);
    void Text(std::string_view text);
    // An element with the text as its only content (StartElement, Text, EndElement in one).
    void TextElement(const Name& name, std::string_view text);
    // LineBreak, then TextElement, in one call: the lines most documents are made of. A refused
    // text writes nothing, not even the line break.
    void TextLine(size_t blanks, const Name& name, std::string_view text);
    // The same with one attribute on the element; a refused value writes nothing either.
    void TextLine(size_t blanks, const Name& name, const Name& attribute, std::string_view value,
                  std::string_view text);
    // An element without content whose attributes are integers, "<name a="1" b="-2"/>", in one
    // piece: one value per attribute name, each name once.
    void IntegerElement(const Name& name, std::span<const Name> attributes, std::span<const int64_t> values);
    // A line feed and `blanks` spaces: white space that needs no escaping, as Text would write
    // it (also outside the root element).
    void LineBreak(size_t blanks);
    void EndElement();
    // Closes every open element, then ends the document with a line feed. Nothing more can be
    // written afterwards.
    void Finish();

    // Elements open now, the root included.
    size_t Depth() const noexcept { return mOpen.size(); }
    // What was written since the caller last emptied the buffer (at first: since the start). The
    // caller takes its bytes and empties it whenever it likes; it writes nothing into it.
    ByteBuffer& Output() noexcept { return mOut; }

    // Whether text is well-formed UTF-8 made only of characters XML 1.0 can hold.
    static bool CanHold(std::string_view text);

private:
    // An open element's name: a checked Name's own text, or a copy at `copyStart` in mNames.
    struct OpenElement {
        const char* name;  // nullptr for a copy
        size_t copyStart;
        size_t length;
    };

    // TextElement's blanks: no line break before the element.
    static constexpr size_t NoLine = SIZE_MAX;

    void requireWritable(const char* operation) const {
        if (mFinished) {
            refuseFinished(operation);
        }
    }
    [[noreturn]] void refuseFinished(const char* operation) const;
    void startElement(std::string_view name, bool copyName);
    void attribute(std::string_view name, std::string_view value);
    // A line break (unless `blanks` is NoLine), then an element with the attribute (if given)
    // and the text as its only content.
    void textElement(const char* operation, size_t blanks, const Name& name, const Name* attribute,
                     std::string_view value, std::string_view text);
    // ' name="value"', the value escaped; a refused value leaves what it wrote (see undoable).
    void appendAttribute(std::string_view name, std::string_view value);
    // Runs `write`, which appends to the output; when it throws, the output and the open start
    // tag are taken back to what they were before.
    template <class Write>
    void undoable(Write write);
    // Ends a start tag still open for attributes: its element gets content. The tag's attribute
    // names stay until the next start tag, so that a refused text can open the tag again.
    void closeStartTag() {
        if (mStartTagOpen) {
            *mOut.Extend(1) = '>';
            mStartTagOpen = false;
        }
    }

    ByteBuffer mOut;
    std::vector<OpenElement> mOpen;
    ByteBuffer mNames;           // the copied names of the open elements, one after the other
    ByteBuffer mAttributeNames;  // of the last start tag, each followed by a blank, for the duplicate check
    bool mStartTagOpen = false;
    bool mHadRoot = false;
    bool mFinished = false;
};
