#include "readers/KeltoXMLParser.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "readers/KeltoXMLParsing.h"

// --- attribute lists ---

std::string_view XmlAttributeList::Name(size_t index) const {
    if (index >= mAttributes.size()) {
        throw OutOfBoundsException("XmlAttributeList.Name: index " + std::to_string(index) + " out of bounds");
    }
    return mAttributes[index].first;
}

std::string_view XmlAttributeList::Value(size_t index) const {
    if (index >= mAttributes.size()) {
        throw OutOfBoundsException("XmlAttributeList.Value: index " + std::to_string(index) + " out of bounds");
    }
    return mAttributes[index].second;
}

std::optional<std::string_view> XmlAttributeList::Value(std::string_view name) const {
    const auto found = std::ranges::find(mAttributes, name, &Attribute::first);
    if (found == mAttributes.end()) {
        return std::nullopt;
    }
    return found->second;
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
        guarded(userData, [&](KeltoXMLParsing& callback) {
            std::vector<XmlAttributeList::Attribute> list;
            for (const XML_Char** pair = attributes; *pair; pair += 2) {
                list.emplace_back(pair[0], pair[1]);
            }
            callback.xmlStartElement(name, XmlAttributeList(std::move(list)));
        });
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

std::string KeltoXMLParser::Position() const {
    if (!mParser) {
        return "";
    }
    return "line " + std::to_string(XML_GetCurrentLineNumber(mParser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(mParser) + 1);
}
