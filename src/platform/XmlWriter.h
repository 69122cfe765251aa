#pragma once
// Writes an XML 1.0 document in UTF-8 as it goes: elements with attributes and text, appended to
// an output buffer that the caller drains (Output, ClearOutput) whenever it likes, so a document of any
// size needs only the memory of what has not been drained. It is what the XML project writer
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
//   is well-formed once Finish has run.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class XmlWriter {
public:
    // The output starts with the declaration.
    XmlWriter();

    void StartElement(std::string_view name);
    void Attribute(std::string_view name, std::string_view value);
    void Text(std::string_view text);
    // A line feed and `blanks` spaces: white space that needs no escaping, as Text would write
    // it (also outside the root element).
    void LineBreak(size_t blanks);
    void EndElement();
    // Closes every open element, then ends the document with a line feed. Nothing more can be
    // written afterwards.
    void Finish();

    // Elements open now, the root included.
    size_t Depth() const noexcept { return mOpen.size(); }
    // What was written since the last ClearOutput (at first: since the start).
    const std::string& Output() const noexcept { return mOut; }
    void ClearOutput() noexcept { mOut.clear(); }

    // Whether text is well-formed UTF-8 made only of characters XML 1.0 can hold.
    static bool CanHold(std::string_view text);

private:
    struct OpenElement {
        size_t nameStart;  // in mNames
        size_t nameLength;
    };

    void requireWritable(const char* operation) const;
    // Ends a start tag still open for attributes: its element gets content.
    void closeStartTag();

    std::string mOut;
    std::vector<OpenElement> mOpen;
    std::string mNames;  // the names of the open elements, one after the other
    std::vector<std::string> mAttributeNames;  // of the start tag still open, for the duplicate check
    bool mStartTagOpen = false;
    bool mHadRoot = false;
    bool mFinished = false;
};
