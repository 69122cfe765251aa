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
//   checks each once (Name) and hands the checked name over; one that looks at a text's bytes
//   anyway learns what it needs from the scan that writing it takes (ScannedText), made once.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ByteBuffer.h"
#include "platform/ByteWords.h"

class XmlWriter {
public:
    // A name checked once: UnsupportedFormatException for one this writer does not write. It
    // views its text, which must outlive the name and every element started with it.
    class Name {
    public:
        explicit Name(std::string_view text);
        std::string_view Text() const noexcept { return mText; }

    private:
        friend class XmlWriter;
        // A name's tags made once, "<name>" and "</name>", each in room that one fixed-size copy
        // moves; for names that fit (ShortTags).
        static constexpr size_t TagRoom = 32;
        bool ShortTags() const noexcept { return mText.size() + 3 <= TagRoom; }

        std::string_view mText;
        std::array<char, TagRoom> mStartTag{};
        std::array<char, TagRoom> mEndTag{};
    };

    // A text scanned once for what writing it needs, so that a caller that must know what its
    // bytes are (ASCII? control characters?) learns it from the same scan that spares the writer
    // its own. It views the text, which must outlive it.
    class ScannedText {
    public:
        explicit ScannedText(std::string_view text) : mText(text), mFound(clean(text) ? 0 : found(text)) {}
        std::string_view Text() const noexcept { return mText; }
        // Every byte is written as it stands in an element's text: ASCII from 0x20 on but "&",
        // "<" and ">", or TAB or LF.
        bool Plain() const noexcept { return (mFound & NotPlain) == 0; }
        // The same in an attribute value: ASCII from 0x20 on but "&", "<", ">" and '"'.
        bool PlainInAttribute() const noexcept { return (mFound & NotPlainInAttribute) == 0; }
        // No byte at or above 0x80.
        bool ASCII() const noexcept { return (mFound & BeyondASCII) == 0; }
        // A byte below 0x20 other than TAB.
        bool HoldsControls() const noexcept { return (mFound & Control) != 0; }

    private:
        friend class XmlWriter;
        // A text known to be plain: digits.
        struct KnownPlain {};
        ScannedText(std::string_view text, KnownPlain) : mText(text), mFound(0) {}
        // The integer's decimal digits, made in `room`.
        static ScannedText Decimal(int64_t value, std::array<char, 24>& room);

        // What a byte makes untrue of a text (bits of mFound).
        static constexpr uint8_t NotPlain = 1;
        static constexpr uint8_t NotPlainInAttribute = 2;
        static constexpr uint8_t BeyondASCII = 4;
        static constexpr uint8_t Control = 8;

        // Whether the text is ASCII from 0x20 on without "&", "<", ">" and '"', so that nothing
        // above is untrue of it: most texts are.
        static bool clean(std::string_view text) noexcept;
        // What the text's bytes make untrue, byte by byte.
        static uint8_t found(std::string_view text) noexcept;

        std::string_view mText;
        uint8_t mFound;  // what the text's bytes make untrue, together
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
    void TextLine(size_t blanks, const Name& name, std::string_view text) { TextLine(blanks, name, ScannedText(text)); }
    void TextLine(size_t blanks, const Name& name, const ScannedText& text);
    // The same with one attribute on the element; a refused value writes nothing either.
    void TextLine(size_t blanks, const Name& name, const Name& attribute, std::string_view value,
                  std::string_view text) {
        TextLine(blanks, name, attribute, ScannedText(value), ScannedText(text));
    }
    void TextLine(size_t blanks, const Name& name, const Name& attribute, const ScannedText& value,
                  const ScannedText& text);
    // LineBreak, then an element with the integer in decimal as its text.
    void IntegerLine(size_t blanks, const Name& name, int64_t value);
    // The same with one attribute on the element; a refused value writes nothing.
    void IntegerLine(size_t blanks, const Name& name, const Name& attribute, const ScannedText& value,
                     int64_t integer);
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
    // An element may start: the document has not ended, and its root is open or still to come.
    void requireElementAllowed(const char* operation) const {
        requireWritable(operation);
        if (mOpen.empty() && mHadRoot) {
            refuseSecondRoot();
        }
    }
    [[noreturn]] static void refuseSecondRoot();
    void startElement(std::string_view name, bool copyName);
    void attribute(std::string_view name, std::string_view value);
    // Refuses an attribute name that repeats one given before it in its start tag (`earlier`):
    // the one check of a start tag's names and of an integer element's.
    static void requireDistinctAttribute(std::string_view name, std::string_view earlier);
    // A line break (unless `blanks` is NoLine), then an element with the attribute (if given)
    // and the text as its only content.
    void textElement(const char* operation, size_t blanks, const Name& name, const Name* attribute,
                     const ScannedText& value, const ScannedText& text);
    // ' name="value"', the value escaped; a refused value leaves what it wrote (see undoable).
    void appendAttribute(std::string_view name, const ScannedText& value);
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

inline bool XmlWriter::ScannedText::clean(std::string_view text) noexcept {
    // Item texts are short: a text is read in pieces that may overlap and cover it whole (bytes
    // read twice change nothing), sixteen bytes or a word at a time.
    const char* const data = text.data();
    const size_t size = text.size();
    const auto load = [data]<class Word>(Word, size_t at) {
        Word word;
        std::memcpy(&word, data + at, sizeof word);
        return word;
    };
    // Up to eight bytes as one word: its first and last four bytes, or its one to three bytes
    // repeated.
    const auto shortWord = [&]() -> uint64_t {
        if (size >= 4) {
            return uint64_t{load(uint32_t{}, 0)} | uint64_t{load(uint32_t{}, size - 4)} << 32;
        }
        const auto byte = [&](size_t at) { return uint64_t{static_cast<unsigned char>(data[at])}; };
        return (byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16 | byte(0) << 24) * 0x100000001u;
    };
    if (size == 0) {
        return true;
    }
#if defined(__SSE2__)
    const auto dirty = [](__m128i bytes) {
        // Compared as signed bytes, those from 0x80 on are below 0x20 too. '<' and '>' differ in
        // one bit, as do '"' and '&': each pair is one compare.
        const __m128i low = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
        const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8('<' ^ '>')), _mm_set1_epi8('>'));
        const __m128i markup = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8('"' ^ '&')), _mm_set1_epi8('&'));
        return _mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(angle, markup))) != 0;
    };
    if (size >= 16) {
        for (size_t at = 0;; at += 16) {
            const size_t from = std::min(at, size - 16);
            if (dirty(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)))) {
                return false;
            }
            if (from == size - 16) {
                return true;
            }
        }
    }
    const uint64_t first = size >= 8 ? load(uint64_t{}, 0) : shortWord();
    const uint64_t last = size >= 8 ? load(uint64_t{}, size - 8) : first;
    return !dirty(_mm_set_epi64x(static_cast<int64_t>(last), static_cast<int64_t>(first)));
#else
    const auto dirty = [](uint64_t word) {
        return ByteWords::HoldsHighByte(word) || ByteWords::HoldsByteBelow(word, 0x20) ||
               ByteWords::HoldsByte(word | ByteWords::kOnes * ('<' ^ '>'), '>') ||
               ByteWords::HoldsByte(word | ByteWords::kOnes * ('"' ^ '&'), '&');
    };
    if (size < 8) {
        return !dirty(shortWord());
    }
    for (size_t at = 0;; at += 8) {
        const size_t from = std::min(at, size - 8);
        if (dirty(load(uint64_t{}, from))) {
            return false;
        }
        if (from == size - 8) {
            return true;
        }
    }
#endif
}
