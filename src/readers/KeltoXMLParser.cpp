#include "readers/KeltoXMLParser.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/MemoryBlock.h"
#include "readers/KeltoXMLParsing.h"

// --- attribute lists ---

void XmlAttributeList::outOfBounds(const char* accessor, size_t index) {
    throw OutOfBoundsException(std::string("XmlAttributeList.") + accessor + ": index " + std::to_string(index) +
                               " out of bounds");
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

// The most expat is handed at a time. Expat doubles its buffer's int size until a piece, the
// unparsed end of the piece before (one token, of any length) and its context fit: half of the
// largest buffer it can reach leaves the other half for that end.
constexpr size_t MaxPieceBytes = size_t{1} << 29;
static_assert(MaxPieceBytes <= INT_MAX);

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

void KeltoXMLParser::startDoctype(void* parser, const char*, const char*, const char*, int) {
    auto& self = *static_cast<KeltoXMLParser*>(parser);
    if (!self.mHadExc) {
        const auto line = XML_GetCurrentLineNumber(self.mParser);
        const auto column = XML_GetCurrentColumnNumber(self.mParser) + 1;
        self.fail(std::make_exception_ptr(XMLSyntaxError(kDoctypeRefused, line, column)));
    }
}

void KeltoXMLParser::fail(std::exception_ptr error) {
    mHadExc = std::move(error);
    XML_SetElementHandler(mParser, nullptr, nullptr);
    XML_SetCharacterDataHandler(mParser, nullptr);
    XML_StopParser(mParser, XML_FALSE);
}

void KeltoXMLParser::Parse(std::string_view text) {
    // The handlers' forms are expat's own.
    static_assert(std::is_same_v<StartElementHandler, XML_StartElementHandler> &&
                  std::is_same_v<EndElementHandler, XML_EndElementHandler> &&
                  std::is_same_v<CharactersHandler, XML_CharacterDataHandler>);
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        throw std::bad_alloc();
    }
    mParser = parser.get();
    mText = text;
    mHadExc = nullptr;
    mForwardsCharacters = true;
    struct Detach {
        KeltoXMLParser& self;
        ~Detach() {
            self.mParser = nullptr;
            self.mText = {};
            self.mPieceCopy = {};
        }
    } detach{*this};

    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, mStartElement, mEndElement);
    XML_SetCharacterDataHandler(mParser, mCharacters);
    XML_SetStartDoctypeDeclHandler(mParser, &startDoctype);

    // As few pieces as will do, the largest one last: expat counts lines and columns over
    // every piece but the last as it ends (about ten instructions a byte), while over the last one
    // only as far as a position is asked for (an error, a warning).
    XML_Status status = XML_STATUS_OK;
    do {
        const size_t length = text.empty() ? 0 : (text.size() - 1) % MaxPieceBytes + 1;
        const bool last = length == text.size();
        mPieceCopy = {};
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

bool KeltoXMLParser::textOffsetBeyondCopy(std::string_view characters, uint64_t& offset) {
    if (!mParser) {
        return false;
    }
    // Characters that expat hands over from its copy of the input are the input's bytes there
    // (expat hands over character data from where the event stands, and changes no byte of its
    // copy); any others are compared with the text where the event stands.
    if (mPieceCopy.empty()) {
        int eventInCopy = 0;
        int copyLength = 0;
        const char* copy = XML_GetInputContext(mParser, &eventInCopy, &copyLength);
        const XML_Index index = XML_GetCurrentByteIndex(mParser);
        if (copy && index >= eventInCopy) {
            mPieceCopy = std::string_view(copy, static_cast<size_t>(copyLength));
            mPieceCopyOffset = static_cast<uint64_t>(index - eventInCopy);
            if (TextOffsetInCopy(characters, offset)) {
                return true;
            }
        }
    }
    const XML_Index index = XML_GetCurrentByteIndex(mParser);
    if (index < 0) {
        return false;
    }
    offset = static_cast<uint64_t>(index);
    return MemoryBlock::RangeInside(mText.size(), offset, characters.size()) &&
           mText.substr(offset, characters.size()) == characters;
}

std::string KeltoXMLParser::Position() const {
    if (!mParser) {
        return "";
    }
    return "line " + std::to_string(XML_GetCurrentLineNumber(mParser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(mParser) + 1);
}
