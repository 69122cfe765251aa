#pragma once
// The XML parser under the XML project reader: expat, non-validating, forwarding element starts,
// ends and character data to a KeltoXMLParsing receiver as they are read. Expat calls the
// receiver's handlers through small functions made for the receiver's own class, which call them
// directly: an event costs no call through the interface's table and no frame between.
//
// Hostile input: a document type declaration is refused at its start, so no entity can be
// declared (only the five predefined ones and character references exist, and nothing expands
// beyond the text's own size); expat's protection against entity amplification stays on as a
// second guard. External entities are never loaded. Nesting depth is the receiver's to bound.
//
// No exception unwinds through expat's C frames: the first exception that a receiver's call
// raises is kept, the parser is stopped, its handlers are taken from expat so that later events
// are not forwarded, and Parse raises it once expat has returned.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "readers/KeltoXMLParsing.h"

struct XML_ParserStruct;  // expat's parser

// Text that is not well-formed XML, or that holds a document type declaration.
class XMLSyntaxError : public RuntimeException {
public:
    XMLSyntaxError(const std::string& reason, uint64_t line, uint64_t column)
        : RuntimeException(reason), mLine(line), mColumn(column) {}

    // Where the error was found, both counted from 1.
    uint64_t Line() const noexcept { return mLine; }
    uint64_t Column() const noexcept { return mColumn; }

private:
    uint64_t mLine;
    uint64_t mColumn;
};

class KeltoXMLParser {
public:
    // Receiver: the receiver's own class, a KeltoXMLParsing whose handlers are final and which
    // lets the parser call them (a friend where they are private). Constructed where the handlers
    // are defined, the calls can be inlined into the functions expat calls. The receiver must
    // outlive the parser.
    template <class Receiver>
    explicit KeltoXMLParser(Receiver& receiver)
        : mReceiver(&receiver),
          mStartElement(&startElement<Receiver>),
          mEndElement(&endElement<Receiver>),
          mCharacters(&characters<Receiver>) {
        static_assert(std::is_base_of_v<KeltoXMLParsing, Receiver>);
    }
    KeltoXMLParser(const KeltoXMLParser&) = delete;
    KeltoXMLParser& operator=(const KeltoXMLParser&) = delete;

    // Reads the whole text, in the encoding its XML declaration names (UTF-8 without one; expat
    // knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII), and forwards its events synchronously.
    // Raises the first exception a forwarded call raised, else XMLSyntaxError for a text that is
    // not well-formed or declares a document type. One Parse at a time per parser.
    void Parse(std::string_view text);

    // "line L, column C" (both from 1) of the event being forwarded; "" outside Parse.
    std::string Position() const;
    // Whether the characters being forwarded are the text's own bytes where the event stands,
    // and if so where (in bytes, into `offset`). False when they are not (a reference resolved, a
    // line end normalised, the text converted from its encoding), and outside Parse.
    // Inline: asked for nearly every value's character data, which mostly lies in the copy.
    bool TextOffsetOf(std::string_view characters, uint64_t& offset) {
        return TextOffsetInCopy(characters, offset) || textOffsetBeyondCopy(characters, offset);
    }
    // The same as far as expat's copy of the piece being parsed is known; false for characters
    // elsewhere, which TextOffsetOf may still find.
    bool TextOffsetInCopy(std::string_view characters, uint64_t& offset) const {
        // Past the copy's end, or before its start (where the difference wraps around).
        const size_t inCopy = reinterpret_cast<uintptr_t>(characters.data()) - reinterpret_cast<uintptr_t>(mPieceCopy.data());
        if (mPieceCopy.empty() || !MemoryBlock::RangeInside(mPieceCopy.size(), inCopy, characters.size())) {
            return false;
        }
        offset = mPieceCopyOffset + inCopy;
        return true;
    }
    // Whether character data is forwarded; on at the start of every Parse. A receiver that has
    // no use for the character data coming next (white space between elements) saves its calls.
    // A flag that expat's handler reads: told after every element's start and end, it changes
    // about twice a value, where setting expat's handler each time cost more than the white space
    // it skipped.
    void ForwardCharacters(bool forward) { mForwardsCharacters = forward; }

private:
    // expat's handlers (with its XML_Char being char), in the forms expat calls them.
    using StartElementHandler = void (*)(void* parser, const char* name, const char** attributes);
    using EndElementHandler = void (*)(void* parser, const char* name);
    using CharactersHandler = void (*)(void* parser, const char* text, int length);

    // Each forwards one event to the receiver.
    template <class Receiver>
    static void startElement(void* parser, const char* name, const char** attributes) {
        auto& self = *static_cast<KeltoXMLParser*>(parser);
        self.guarded([&] { self.receiver<Receiver>().xmlStartElement(name, XmlAttributeList(attributes)); });
    }
    template <class Receiver>
    static void endElement(void* parser, const char*) {
        auto& self = *static_cast<KeltoXMLParser*>(parser);
        self.guarded([&] { self.receiver<Receiver>().xmlEndElement(); });
    }
    template <class Receiver>
    static void characters(void* parser, const char* text, int length) {
        auto& self = *static_cast<KeltoXMLParser*>(parser);
        if (self.mForwardsCharacters) {
            self.guarded([&] { self.receiver<Receiver>().xmlCharacters(std::string_view(text, static_cast<size_t>(length))); });
        }
    }
    template <class Receiver>
    Receiver& receiver() const {
        return *static_cast<Receiver*>(mReceiver);
    }
    // Runs one forwarded call: an exception it raises stays on this side of the C frames.
    template <class Call>
    void guarded(const Call& call) {
        try {
            call();
        } catch (...) {
            fail(std::current_exception());
        }
    }
    static void startDoctype(void* parser, const char* name, const char* systemID, const char* publicID,
                             int hasInternalSubset);

    // Keeps the first exception, stops the parser and takes the element and character handlers
    // from it: the events that expat still reports after a stop are dropped.
    void fail(std::exception_ptr error);
    // TextOffsetOf for characters that are not in the copy as known: finds the copy when it is
    // not known yet, else compares them with the text where the event stands.
    bool textOffsetBeyondCopy(std::string_view characters, uint64_t& offset);

    void* mReceiver;  // a Receiver, as the handlers below take it
    StartElementHandler mStartElement;
    EndElementHandler mEndElement;
    CharactersHandler mCharacters;
    XML_ParserStruct* mParser = nullptr;  // during Parse
    std::string_view mText;               // during Parse
    // expat's copy of the piece being parsed, which stays where it is until the next piece, and
    // the offset in the text of its first byte; no copy before TextOffsetOf asks for it.
    std::string_view mPieceCopy;
    uint64_t mPieceCopyOffset = 0;
    bool mForwardsCharacters = true;
    std::exception_ptr mHadExc;
};
