/*
 * Builds an XML document by appending to one output buffer, checking each call before or while it
 * writes. Escaping, scanning and CanHold share the byte tables or the word test defined first, so
 * they agree on which bytes pass unchanged. Open elements form a stack, and one flag says whether
 * the innermost start tag still lacks its closing '>': attributes need that flag set, content
 * clears it. Where a refusal can come after bytes were appended, the work runs inside undoable,
 * which cuts the output back and restores the flag. Finish closes what is open, and the writing
 * calls are refused from then on.
 */
#include "platform/XmlWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ByteWords.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

namespace {

// Every refusal in this code ends here and leaves by exception, so callers need no return path
// after it.
[[noreturn]] void refuse(const std::string& message) { throw UnsupportedFormatException("XmlWriter: " + message); }

// The gaps are the surrogates 0xD800 to 0xDFFF and the two values 0xFFFE and 0xFFFF. The argument
// is signed, and a negative value falls outside every range and is rejected.
bool isXmlChar(int32_t point) {
    return point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
           (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
}

constexpr bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

constexpr bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Covers all 256 byte values, so a lookup needs no range check. Bytes from 0x80 on match none of
// the ASCII ranges, whether char is signed or not, and come out false.
constexpr auto kNameChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = isNameChar(static_cast<char>(c));
    return table;
}();

// The empty test comes first because front() needs at least one character. The loop runs over the
// whole name without an early exit and gathers the verdict in one flag: "-a" fails on its first
// character, "a b" on the blank.
void requireName(std::string_view name) {
    bool valid = !name.empty() && isNameStart(name.front());
    for (const char c : name) {
        valid &= kNameChars[static_cast<unsigned char>(c)];
    }
    if (!valid) {
        refuse("\"" + std::string(name) + "\" is not a name this document writes");
    }
}

// What a byte needs: written as it is, written as an entity or reference, refused, or read as
// the start of a character beyond ASCII.
enum class Byte : unsigned char { Plain, Escaped, Refused, Beyond };

// The ranges are filled first and single characters afterwards, so the later lines override the
// earlier ones: TAB, LF and CR start as Refused with the other control bytes and are then given
// their own class. Whatever is not assigned stays Plain, the enum's zero value.
constexpr std::array<Byte, 256> byteClasses(bool inAttribute) {
    std::array<Byte, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = Byte::Refused;
    for (int c = 0x80; c < 0x100; ++c) table[c] = Byte::Beyond;
    table['\r'] = Byte::Escaped;
    table['\t'] = inAttribute ? Byte::Escaped : Byte::Plain;
    table['\n'] = inAttribute ? Byte::Escaped : Byte::Plain;
    table['&'] = table['<'] = table['>'] = Byte::Escaped;
    table['"'] = inAttribute ? Byte::Escaped : Byte::Plain;
    return table;
}

constexpr auto kTextBytes = byteClasses(false);
constexpr auto kAttributeBytes = byteClasses(true);

// A line end and the blanks of the deepest lines.
constexpr auto kBlankLine = [] {
    std::array<char, ByteBuffer::Slack> line{};
    line.fill(' ');
    line[0] = '\n';
    return line;
}();

// Meant only for bytes classed as Escaped: the default branch answers for CR, so any other byte
// passed here would turn into a carriage return. The quote, TAB and LF cases are reached only
// through the attribute table.
const char* entityOf(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        default: return "&#13;";
    }
}

// Eight bytes at a time: whether none of them is at or above 0x80 or below 0x20, nor one of the
// bytes given (each below 0x80).
template <size_t Count>
bool plainWord(uint64_t word, const char (&special)[Count]) {
    // False does not mean that the word needs escaping. TAB and LF are below 0x20 and fail here
    // although a text holds them as they are, so callers go on to look at single bytes.
    if (ByteWords::HoldsHighByte(word) || ByteWords::HoldsByteBelow(word, 0x20)) {
        return false;
    }
    // Count includes the literal's closing NUL, which the bound leaves out. An empty literal has
    // Count 1 and so adds no byte to test.
    for (size_t index = 0; index + 1 < Count; ++index) {
        if (ByteWords::HoldsByte(word, static_cast<unsigned char>(special[index]))) {
            return false;
        }
    }
    return true;
}

// A line end and the blanks at `at`, which has ByteBuffer::Slack bytes of room beyond them; the
// position after them.
char* putLine(char* at, size_t blanks) {
    // The line takes blanks + 1 bytes, so it fits the fixed block exactly when blanks is below the
    // block's size.
    if (blanks < kBlankLine.size()) {
        // One fixed-size store: the bytes beyond the line are the buffer's slack.
        std::memcpy(at, kBlankLine.data(), kBlankLine.size());
    } else {
        at[0] = '\n';
        std::memset(at + 1, ' ', blanks);
    }
    return at + blanks + 1;
}

// The open start tag "<name" at `at`; the position after it.
char* putStartTag(char* at, std::string_view name) {
    *at = '<';
    return ByteBuffer::Put(at + 1, name);
}

// An end tag "</name>" at `at`.
void putEndTag(char* at, std::string_view name) {
    std::memcpy(at, "</", 2);
    *ByteBuffer::Put(at + 2, name) = '>';
}

// Appends the escaped text in one pass, runs of plain bytes at once; refuses a character XML
// cannot hold, leaving what it appended (the caller takes it back).
void appendEscaped(ByteBuffer& out, std::string_view text, const std::array<Byte, 256>& bytes, const char* what) {
    const auto refused = [&] {
        refuse(std::string(what) + " holds bytes that are not UTF-8 or characters XML 1.0 cannot hold");
    };
    // Bytes from run up to at are accepted but not yet copied. For "a&b" the scan stops at 1,
    // appends "a" and "&amp;", sets run and at to 2, and the final "b" goes out when the end is
    // reached.
    size_t run = 0;  // start of the bytes not appended yet
    // The table is recognised by its address, so callers must pass kAttributeBytes itself; a copy
    // would be scanned with the text's list and let a quote through.
    const bool inAttribute = &bytes == &kAttributeBytes;
    for (size_t at = 0; at < text.size();) {
        while (at + 8 <= text.size()) {
            const uint64_t word = ByteWords::Load(text.data() + at);
            if (!(inAttribute ? plainWord(word, "&<>\"") : plainWord(word, "&<>"))) {
                break;
            }
            at += 8;
        }
        if (at == text.size()) {
            break;
        }
        Byte kind;
        // Needs no bounds check in its condition: at is below the size on entry, and the loop
        // returns as soon as it reaches the end.
        while ((kind = bytes[static_cast<unsigned char>(text[at])]) == Byte::Plain) {
            if (++at == text.size()) {
                out.Append(text.substr(run));
                return;
            }
        }
        switch (kind) {
            case Byte::Escaped:
                out.Append(text.substr(run, at - run));
                out.Append(entityOf(text[at]));
                run = ++at;
                break;
            case Byte::Beyond:
                // NextCodePoint moves at past the character, while run stays put. An accepted
                // character thus remains part of the pending run and is copied with it, bytes
                // unchanged.
                if (!isXmlChar(Strings::NextCodePoint(text, at))) {
                    refused();
                }
                break;
            case Byte::Refused:
            case Byte::Plain:
                refused();
        }
    }
    out.Append(text.substr(run));
}

}  // namespace

XmlWriter::Name::Name(std::string_view text) : mText(text) {
    requireName(text);
    // The longer tag, "</name>", takes the name plus three characters, so names of up to 29
    // characters fit the 32 bytes. For longer ones both arrays stay zeroed and must not be used,
    // which is why textElement asks ShortTags first.
    if (ShortTags()) {
        mStartTag[0] = '<';
        *ByteBuffer::Put(mStartTag.data() + 1, text) = '>';
        std::memcpy(mEndTag.data(), "</", 2);
        *ByteBuffer::Put(mEndTag.data() + 2, text) = '>';
    }
}

uint8_t XmlWriter::ScannedText::found(std::string_view text) noexcept {
    // From the bytes' classes in a text and in an attribute; control bytes are those below 0x20
    // but TAB.
    static constexpr auto kFound = [] {
        std::array<uint8_t, 256> found{};
        for (int c = 0; c < 0x100; ++c) {
            // Each byte sets the bits for what it makes untrue. A quote or TAB gives 2, LF gives 2
            // + 8 = 10, CR gives 1 + 2 + 8 = 11, and a byte from 0x80 on gives 1 + 2 + 4 = 7.
            found[c] = static_cast<uint8_t>((kTextBytes[c] != Byte::Plain ? NotPlain : 0) |
                                            (kAttributeBytes[c] != Byte::Plain ? NotPlainInAttribute : 0) |
                                            (c < 0x20 && c != '\t' ? Control : 0) |
                                            (kTextBytes[c] == Byte::Beyond ? BeyondASCII : 0));
        }
        return found;
    }();
    uint8_t all = 0;
    for (const char c : text) {
        // Bits only accumulate, so one offending byte anywhere settles a property for the whole
        // text.
        all |= kFound[static_cast<unsigned char>(c)];
    }
    return all;
}

template <class Write>
void XmlWriter::undoable(Write write) {
    // Only the output's size and the start tag flag are saved. Code run through here must not
    // change the element stack or the name buffers, and must not empty the output, or the saved
    // size would no longer fit.
    const size_t start = mOut.Size();
    const bool startTagWasOpen = mStartTagOpen;
    try {
        write();
    } catch (...) {
        mOut.Truncate(start);
        mStartTagOpen = startTagWasOpen;
        throw;
    }
}

XmlWriter::XmlWriter() { mOut.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }

void XmlWriter::refuseFinished(const char* operation) const {
    refuse(std::string(operation) + " after the document's end");
}

void XmlWriter::refuseSecondRoot() { refuse("the document already has its root element"); }

void XmlWriter::StartElement(std::string_view name) {
    requireName(name);
    startElement(name, true);
}

void XmlWriter::StartElement(const Name& name) { startElement(name.Text(), false); }

void XmlWriter::startElement(std::string_view name, bool copyName) {
    // Checked before the parent's start tag is closed, so a refused element leaves the output and
    // the parent as they were.
    requireElementAllowed("StartElement");
    closeStartTag();
    // The names collected so far belong to the previous start tag; the new element may use them
    // again.
    mAttributeNames.Truncate(0);
    putStartTag(mOut.Extend(name.size() + 1), name);
    if (copyName) {
        // The copy's position is taken before the append, which makes it the start of this name.
        // It is kept as an offset, and EndElement adds it to the buffer's data at that time.
        mOpen.push_back({nullptr, mNames.Size(), name.size()});
        mNames.Append(name);
    } else {
        mOpen.push_back({name.data(), 0, name.size()});
    }
    mStartTagOpen = true;
    mHadRoot = true;
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
    requireWritable("Attribute");
    requireName(name);
    attribute(name, value);
}

void XmlWriter::Attribute(const Name& name, std::string_view value) {
    requireWritable("Attribute");
    attribute(name.Text(), value);
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
    if (!mStartTagOpen) {
        refuse("an attribute needs a start tag without content yet");
    }
    const std::string_view given = mAttributeNames.View();
    // Names cannot contain a blank, so the blanks split the list without doubt and find always
    // succeeds. With "id ref " the pieces are 0 to 2 and 3 to 6, and the loop ends at 7.
    for (size_t at = 0; at < given.size();) {
        const size_t end = given.find(' ', at);
        requireDistinctAttribute(name, given.substr(at, end - at));
        at = end + 1;
    }
    // The name is recorded only after the value was accepted, so a caller whose value was refused
    // can give the same attribute again with another one.
    undoable([&] { appendAttribute(name, ScannedText(value)); });
    mAttributeNames.Append(name);
    *mAttributeNames.Extend(1) = ' ';
}

void XmlWriter::requireDistinctAttribute(std::string_view name, std::string_view earlier) {
    if (earlier == name) {
        refuse("the attribute \"" + std::string(name) + "\" is given twice");
    }
}

void XmlWriter::appendAttribute(std::string_view name, const ScannedText& value) {
    // A value without bytes to escape (most are) goes with its name in one piece.
    const bool plain = value.PlainInAttribute();
    // The three extra bytes are the blank, the equals sign and the opening quote; a plain value
    // adds its own size and the closing quote. Otherwise the closing quote must wait until the
    // escaped value is appended.
    char* at = mOut.Extend(name.size() + 3 + (plain ? value.Text().size() + 1 : 0));
    *at++ = ' ';
    at = ByteBuffer::Put(at, name);
    std::memcpy(at, "=\"", 2);
    if (plain) {
        *ByteBuffer::Put(at + 2, value.Text()) = '"';
        return;
    }
    appendEscaped(mOut, value.Text(), kAttributeBytes, "an attribute value");
    *mOut.Extend(1) = '"';
}

void XmlWriter::Text(std::string_view text) {
    requireWritable("Text");
    if (mOpen.empty()) {
        // XML allows no character references outside the root element, so accepted white space
        // goes out raw, CR included.
        if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            refuse("text outside the root element must be white space");
        }
        mOut.Append(text);
        return;
    }
    if (text.empty()) {
        // Closing the tag is what makes an empty text count as content: EndElement then finds no
        // open start tag and writes "</a>" instead of "/>".
        closeStartTag();
        return;
    }
    undoable([&] {
        closeStartTag();
        appendEscaped(mOut, text, kTextBytes, "a text");
    });
}

// Inlined into its three entries: the writers' most frequent call.
[[gnu::always_inline]] inline void XmlWriter::textElement(const char* operation, size_t blanks, const Name& name,
                                                          const Name* attribute, const ScannedText& scannedValue,
                                                          const ScannedText& scannedText) {
    requireElementAllowed(operation);
    const std::string_view tag = name.Text();
    // Zero stands for no line at all, whereas blanks of 0 gives a size of 1, the line feed alone.
    const size_t lineSize = blanks == NoLine ? 0 : blanks + 1;
    const std::string_view value = scannedValue.Text();
    const std::string_view text = scannedText.Text();
    // In this branch no byte can be refused, so it works without undoable. The value matters only
    // when there is an attribute.
    if (scannedText.Plain() && (!attribute || scannedValue.PlainInAttribute())) {
        // Nothing to escape (most texts): the whole element in one piece.
        const size_t attributeSize = attribute ? attribute->Text().size() + value.size() + 4 : 0;
        // The 5 counts the brackets and slash of both tags, the attribute's 4 its blank, equals
        // sign and quotes. Two blanks, the name "a" and the text "hi" need 3 + 2 + 2 + 5 = 12
        // bytes when no start tag is open.
        char* at = mOut.Extend(size_t{mStartTagOpen} + lineSize + 2 * tag.size() + attributeSize + text.size() + 5);
        if (mStartTagOpen) {
            *at++ = '>';
            mStartTagOpen = false;
        }
        if (lineSize > 0) {
            at = putLine(at, blanks);
        }
        // A short name's tags go in one fixed-size copy each (the buffer's slack takes what lies
        // beyond them); the start tag's '>' is written again after an attribute.
        const bool shortTags = name.ShortTags();
        if (shortTags) {
            // The copy spills over the bytes that follow, so the parts must be written from left
            // to right, each covering the spill of the one before. Advancing by the name's size
            // plus one stops on the tag's '>', where an attribute's blank may go instead.
            std::memcpy(at, name.mStartTag.data(), Name::TagRoom);
            at += tag.size() + 1;
        } else {
            at = putStartTag(at, tag);
        }
        if (attribute) {
            *at++ = ' ';
            at = ByteBuffer::Put(at, attribute->Text());
            std::memcpy(at, "=\"", 2);
            at = ByteBuffer::Put(at + 2, value);
            *at++ = '"';
        }
        *at++ = '>';
        at = ByteBuffer::Put(at, text);
        if (shortTags) {
            std::memcpy(at, name.mEndTag.data(), Name::TagRoom);
        } else {
            putEndTag(at, tag);
        }
    } else {
        undoable([&] {
            // Done inside the undoable call so that a refused text or value also takes back this
            // '>' and leaves the parent open for attributes.
            closeStartTag();
            if (lineSize > 0) {
                putLine(mOut.Extend(lineSize), blanks);
            }
            putStartTag(mOut.Extend(tag.size() + 1), tag);
            if (attribute) {
                appendAttribute(attribute->Text(), scannedValue);
            }
            *mOut.Extend(1) = '>';
            appendEscaped(mOut, text, kTextBytes, "a text");
            putEndTag(mOut.Extend(tag.size() + 3), tag);
        });
    }
    // Set only once the element is written: a refused root element leaves the document free to
    // start another. The element is already complete, so it never enters the stack.
    mHadRoot = true;
}

void XmlWriter::TextElement(const Name& name, std::string_view text) {
    textElement("TextElement", NoLine, name, nullptr, ScannedText({}), ScannedText(text));
}

void XmlWriter::TextLine(size_t blanks, const Name& name, const ScannedText& text) {
    textElement("TextLine", blanks, name, nullptr, ScannedText({}), text);
}

void XmlWriter::TextLine(size_t blanks, const Name& name, const Name& attribute, const ScannedText& value,
                         const ScannedText& text) {
    textElement("TextLine", blanks, name, &attribute, value, text);
}

XmlWriter::ScannedText XmlWriter::ScannedText::Decimal(int64_t value, std::array<char, 24>& room) {
    // The longest result, the smallest int64_t, has 20 characters with its sign, so the 24 bytes
    // always suffice and the conversion's error code needs no look. The returned text views room,
    // which must stay alive as long as it is used.
    const char* const end = std::to_chars(room.data(), room.data() + room.size(), value).ptr;
    return {std::string_view(room.data(), static_cast<size_t>(end - room.data())), KnownPlain{}};
}

void XmlWriter::IntegerLine(size_t blanks, const Name& name, int64_t value) {
    // Holds the digits that the scanned text views, so it has to live until textElement has copied
    // them.
    std::array<char, 24> room;
    textElement("IntegerLine", blanks, name, nullptr, ScannedText({}), ScannedText::Decimal(value, room));
}

void XmlWriter::IntegerLine(size_t blanks, const Name& name, const Name& attribute, const ScannedText& value,
                            int64_t integer) {
    std::array<char, 24> room;
    textElement("IntegerLine", blanks, name, &attribute, value, ScannedText::Decimal(integer, room));
}

void XmlWriter::IntegerElement(const Name& name, std::span<const Name> attributes, std::span<const int64_t> values) {
    requireElementAllowed("IntegerElement");
    if (attributes.size() != values.size()) {
        refuse("an integer element needs one value per attribute");
    }
    // An upper bound for the whole element, starting with '<' and "/>" around the name.
    size_t room = name.Text().size() + 3;
    for (size_t index = 0; index < attributes.size(); ++index) {
        const std::string_view attribute = attributes[index].Text();
        for (size_t earlier = 0; earlier < index; ++earlier) {
            requireDistinctAttribute(attribute, attributes[earlier].Text());
        }
        // digits10 is 18 for int64_t; the 2 adds the nineteenth digit and a sign.
        room += attribute.size() + 4 + std::numeric_limits<int64_t>::digits10 + 2;  // ' name="-digits"'
    }
    // Comes after all checks, so a refusal above needs nothing undone.
    closeStartTag();
    const size_t start = mOut.Size();
    char* const first = mOut.Extend(room);
    char* at = putStartTag(first, name.Text());
    for (size_t index = 0; index < attributes.size(); ++index) {
        *at++ = ' ';
        at = ByteBuffer::Put(at, attributes[index].Text());
        std::memcpy(at, "=\"", 2);
        at = std::to_chars(at + 2, first + room, values[index]).ptr;
        *at++ = '"';
    }
    std::memcpy(at, "/>", 2);
    // Gives back the room that shorter numbers left. For the name "p" with a="5" the bound is 4 +
    // 25 = 29 bytes, while <p a="5"/> takes 10.
    mOut.Truncate(start + static_cast<size_t>(at + 2 - first));
    mHadRoot = true;
}

void XmlWriter::LineBreak(size_t blanks) {
    requireWritable("LineBreak");
    // The line break is content: an element holding nothing else ends with a full end tag, and
    // takes no more attributes.
    closeStartTag();
    putLine(mOut.Extend(blanks + 1), blanks);
}

void XmlWriter::EndElement() {
    requireWritable("EndElement");
    if (mOpen.empty()) {
        refuse("no element is open");
    }
    const OpenElement element = mOpen.back();
    mOpen.pop_back();
    // An open start tag belongs to the element just popped, because starting a child closes its
    // parent's tag first.
    if (mStartTagOpen) {
        std::memcpy(mOut.Extend(2), "/>", 2);
        mStartTagOpen = false;
    } else {
        const char* const name = element.name ? element.name : mNames.View().data() + element.copyStart;
        putEndTag(mOut.Extend(element.length + 3), {name, element.length});
    }
    if (!element.name) {
        // Elements close in the reverse order of their start, so the copied name is the last in
        // the buffer and cutting at its start leaves the outer names intact. This must follow the
        // end tag, which still reads the name.
        mNames.Truncate(element.copyStart);
    }
}

void XmlWriter::Finish() {
    requireWritable("Finish");
    // EndElement makes its own check for a finished document, so the flag may be set only after
    // this loop.
    while (!mOpen.empty()) {
        EndElement();
    }
    *mOut.Extend(1) = '\n';
    mFinished = true;
}

// Accepts what appendEscaped would write without refusing, markup characters included, since those
// can be escaped. Each pass skips plain words, then takes a single character, so the word steps
// resume right behind a TAB or a character beyond ASCII.
bool XmlWriter::CanHold(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        while (at + 8 <= text.size() && plainWord(ByteWords::Load(text.data() + at), "")) {
            at += 8;
        }
        if (at == text.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
                return false;
            }
            ++at;
        } else if (!isXmlChar(Strings::NextCodePoint(text, at))) {
            return false;
        }
    }
    return true;
}
