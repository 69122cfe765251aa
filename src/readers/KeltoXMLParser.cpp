#include "readers/KeltoXMLParser.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "readers/KeltoXMLParsing.h"

// --- attribute lists ---

XmlAttributeList::XmlAttributeList(const char* const* attributes) : mAttributes(attributes) {
    while (mAttributes[2 * mCount]) {
        ++mCount;
    }
}

std::string_view XmlAttributeList::Name(size_t index) const {
    if (index >= mCount) {
        throw OutOfBoundsException("XmlAttributeList.Name: index " + std::to_string(index) + " out of bounds");
    }
    return mAttributes[2 * index];
}

std::string_view XmlAttributeList::Value(size_t index) const {
    if (index >= mCount) {
        throw OutOfBoundsException("XmlAttributeList.Value: index " + std::to_string(index) + " out of bounds");
    }
    return mAttributes[2 * index + 1];
}

std::optional<std::string_view> XmlAttributeList::Value(std::string_view name) const {
    for (size_t index = 0; index < mCount; ++index) {
        if (name == mAttributes[2 * index]) {
            return mAttributes[2 * index + 1];
        }
    }
    return std::nullopt;
}

// --- the parser ---

namespace {

const char* const kDoctypeRefused = "document type declarations are not accepted";

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

// expat's handlers: each forwards one event unless an earlier one failed, and keeps every
// exception on this side of the C frames.
struct KeltoXMLParser::Callbacks {
    template <class Forward>
    static void guarded(void* userData, Forward forward) {
        auto& self = *static_cast<KeltoXMLParser*>(userData);
        if (self.mHadExc) {
            return;
        }
        try {
            forward(self.mCallback);
        } catch (...) {
            self.fail(std::current_exception());
        }
    }

    static void startElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
        guarded(userData, [&](KeltoXMLParsing& callback) { callback.xmlStartElement(name, XmlAttributeList(attributes)); });
    }

    static void endElement(void* userData, const XML_Char* name) {
        guarded(userData, [&](KeltoXMLParsing& callback) { callback.xmlEndElement(name); });
    }

    static void characters(void* userData, const XML_Char* text, int length) {
        guarded(userData, [&](KeltoXMLParsing& callback) {
            callback.xmlCharacters(std::string_view(text, static_cast<size_t>(length)));
        });
    }

    static void startDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto& self = *static_cast<KeltoXMLParser*>(userData);
        if (!self.mHadExc) {
            const auto line = XML_GetCurrentLineNumber(self.mParser);
            const auto column = XML_GetCurrentColumnNumber(self.mParser) + 1;
            self.fail(std::make_exception_ptr(XMLSyntaxError(kDoctypeRefused, line, column)));
        }
    }
};

void KeltoXMLParser::fail(std::exception_ptr error) {
    mHadExc = std::move(error);
    XML_StopParser(mParser, XML_FALSE);
}

void KeltoXMLParser::Parse(std::string_view text) {
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        throw std::bad_alloc();
    }
    mParser = parser.get();
    mHadExc = nullptr;
    struct Detach {
        KeltoXMLParser& self;
        ~Detach() { self.mParser = nullptr; }
    } detach{*this};

    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, &Callbacks::startElement, &Callbacks::endElement);
    XML_SetCharacterDataHandler(mParser, &Callbacks::characters);
    XML_SetStartDoctypeDeclHandler(mParser, &Callbacks::startDoctype);

    // XML_Parse takes an int length; longer texts go in pieces.
    constexpr size_t maxPiece = INT_MAX;
    XML_Status status = XML_STATUS_OK;
    do {
        const size_t length = std::min(text.size(), maxPiece);
        const bool last = length == text.size();
        status = XML_Parse(mParser, text.data(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
        text.remove_prefix(length);
    } while (status == XML_STATUS_OK && !text.empty());

    if (mHadExc) {
        std::rethrow_exception(mHadExc);
    }
    if (status != XML_STATUS_OK) {
        throw XMLSyntaxError(XML_ErrorString(XML_GetErrorCode(mParser)), XML_GetErrorLineNumber(mParser),
                             XML_GetErrorColumnNumber(mParser) + 1);
    }
}

std::optional<uint64_t> KeltoXMLParser::CurrentByteIndex() const {
    if (!mParser) {
        return std::nullopt;
    }
    const XML_Index index = XML_GetCurrentByteIndex(mParser);
    return index < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(index));
}

std::string KeltoXMLParser::Position() const {
    if (!mParser) {
        return "";
    }
    return "line " + std::to_string(XML_GetCurrentLineNumber(mParser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(mParser) + 1);
}
