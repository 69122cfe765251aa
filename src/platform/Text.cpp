#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ByteWords.h"
#include "platform/RuntimeException.h"

std::string Text::ToUTF8() const { return encoding ? encoding->ToUTF8(bytes) : bytes; }

void Text::AppendUTF8(std::string& out) const {
    if (encoding) {
        encoding->AppendUTF8(out, bytes);
    } else {
        out += bytes;
    }
}

Text Text::ConvertTo(const TextEncoding* to) const {
    if (to == nullptr || encoding == nullptr || encoding == to) {
        return Text{bytes, to};
    }
    return Text{to->FromUTF8(encoding->ToUTF8(bytes)), to};
}

namespace {

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

bool isSevenBitWithoutEscapes(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || byte == 0x1B;
    });
}

const TextEncoding* japaneseEncodingNamed(const char* name) {
    const std::string_view detected(name);
    if (detected == "Shift_JIS") return TextEncoding::ShiftJIS();
    if (detected == "EUC-JP") return TextEncoding::EUCJP();
    if (detected == "ISO-2022-JP") return TextEncoding::ISO2022JP();
    return nullptr;
}

// The full case folding of one character; the character itself should ICU fail.
std::string foldCharacter(UChar32 c, std::string_view original) {
    UChar source[2];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, c);
    UChar target[8];  // full folding gives at most three characters
    UErrorCode status = U_ZERO_ERROR;
    const int32_t targetLength = u_strFoldCase(target, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
    char utf8[32];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, target, targetLength, &status);
    return U_SUCCESS(status) ? std::string(utf8, static_cast<size_t>(utf8Length)) : std::string(original);
}

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The case folding of one text into `folded` (what it held is replaced), optionally with, for
// every folded byte, the offset in `text` of the character it came from. Full folding is defined
// character by character, so folding each character alone gives the folding of the whole text.
// Bytes that are not valid UTF-8 are kept.
void fold(std::string_view text, std::string& folded, std::vector<size_t>* origins) {
    if (!origins && Strings::IsASCII(text)) {
        Strings::FoldASCII(text, folded);
        return;
    }
    folded.clear();
    folded.reserve(text.size());
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    int64_t i = 0;
    while (i < length) {
        const int64_t start = i;
        if (data[i] < 0x80) {
            const auto byte = static_cast<char>(data[i]);
            folded += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
            ++i;
        } else {
            // U8_NEXT takes int32_t offsets; a window of the next four bytes holds one character.
            const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
            int32_t next = 0;
            UChar32 c = 0;
            U8_NEXT(data + i, next, window, c);
            i += next;
            const std::string_view original = text.substr(static_cast<size_t>(start), static_cast<size_t>(next));
            if (c < 0) {
                folded += original;
            } else {
                folded += foldCharacter(c, original);
            }
        }
        if (origins) {
            origins->resize(folded.size(), static_cast<size_t>(start));
        }
    }
}

// The order of the folded forms of two ASCII texts, or nullopt when either holds another byte.
std::optional<int> compareASCIIIgnoringCase(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    std::optional<int> order;
    for (size_t i = 0; i < common; ++i) {
        if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80) {
            return std::nullopt;
        }
        if (!order && asciiLower(a[i]) != asciiLower(b[i])) {
            order = asciiLower(a[i]) < asciiLower(b[i]) ? -1 : 1;
        }
    }
    const auto isASCII = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::all_of(a.begin() + static_cast<std::ptrdiff_t>(common), a.end(), isASCII) ||
        !std::all_of(b.begin() + static_cast<std::ptrdiff_t>(common), b.end(), isASCII)) {
        return std::nullopt;
    }
    if (order) {
        return order;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

namespace Strings {

const TextEncoding* GuessJapaneseEncoding(std::string_view bytes) {
    constexpr int32_t kConfidenceFloor = 50;
    if (isSevenBitWithoutEscapes(bytes)) {
        return nullptr;  // plain ASCII reads the same in every candidate
    }
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        throw OutOfBoundsException("text too long for encoding detection");
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Matches come best first. Valid UTF-8 that scores above every Japanese candidate is no
    // Japanese legacy text.
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status) || confidence < kConfidenceFloor) {
            return nullptr;
        }
        if (const TextEncoding* japanese = japaneseEncodingNamed(name)) {
            return japanese;
        }
        if (std::string_view(name) == "UTF-8") {
            return nullptr;
        }
    }
    return nullptr;
}

std::string FoldCase(std::string_view text) {
    // Most texts folded one by one are short ASCII names and keys: those are folded into their
    // copy in one pass, without the general fold's scan and calls.
    constexpr size_t kShortText = 15;  // what our std::string holds without an allocation
    if (text.size() <= kShortText) {
        char folded[kShortText];
        size_t at = 0;
        for (; at < text.size() && static_cast<unsigned char>(text[at]) < 0x80; ++at) folded[at] = asciiLower(text[at]);
        if (at == text.size()) return std::string(folded, at);
    }
    std::string folded;
    fold(text, folded, nullptr);
    return folded;
}

void FoldCase(std::string_view text, std::string& folded) { fold(text, folded, nullptr); }

void FoldASCII(std::string_view ascii, std::string& folded) {
    folded.assign(ascii);
    char* const data = folded.data();
    const size_t size = folded.size();
    // Eight bytes at a time, the last word overlapping the one before (lowering twice changes
    // nothing); shorter texts four at a time, the same way.
    const auto lowerWords = [&]<class Word>(Word) {
        for (size_t at = 0;; at += sizeof(Word)) {
            at = std::min(at, size - sizeof(Word));
            Word word;
            std::memcpy(&word, data + at, sizeof word);
            word = ByteWords::LowerASCII(word);
            std::memcpy(data + at, &word, sizeof word);
            if (at + sizeof(Word) == size) {
                return;
            }
        }
    };
    if (size >= sizeof(uint64_t)) {
        lowerWords(uint64_t{});
    } else if (size >= sizeof(uint32_t)) {
        lowerWords(uint32_t{});
    } else {
        std::transform(folded.begin(), folded.end(), folded.begin(), asciiLower);
    }
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    if (const auto order = compareASCIIIgnoringCase(a, b)) {
        return *order;
    }
    // UTF-8 byte order is code point order.
    const int order = FoldCase(a).compare(FoldCase(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (const auto order = compareASCIIIgnoringCase(a, b)) {
        return *order == 0;
    }
    return FoldCase(a) == FoldCase(b);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return FoldCase(text).starts_with(FoldCase(prefix));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return FoldCase(text).ends_with(FoldCase(suffix));
}

size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from) {
    if (from > text.size()) {
        return std::string_view::npos;
    }
    std::vector<size_t> origins;
    std::string folded;
    fold(text, folded, &origins);
    const std::string foldedNeedle = FoldCase(needle);
    // Start where the folded text reaches `from`, and accept matches only at the first folded byte
    // of a character, so the result is a character offset in `text`.
    size_t position = static_cast<size_t>(std::lower_bound(origins.begin(), origins.end(), from) - origins.begin());
    while ((position = folded.find(foldedNeedle, position)) != std::string::npos) {
        if (position == folded.size()) {
            return text.size();  // an empty needle at the end
        }
        if (position == 0 || origins[position - 1] != origins[position]) {
            return origins[position];
        }
        ++position;
    }
    return std::string_view::npos;
}

int32_t NextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    int32_t point = 0;
    int32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (text.size() - at < length) {
        return -1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return -1;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return -1;
    }
    at += length;
    return point;
}

bool IsASCII(std::string_view bytes) {
    const char* const data = bytes.data();
    const size_t size = bytes.size();
    // Eight bytes at a time, the last word overlapping the one before when the size is no multiple
    // of eight; a short text in two four-byte halves that may overlap. Most texts are short.
    if (size >= sizeof(uint64_t)) {
        for (size_t at = 0; at + sizeof(uint64_t) < size; at += sizeof(uint64_t)) {
            if (ByteWords::HoldsHighByte(ByteWords::Load(data + at))) {
                return false;
            }
        }
        return !ByteWords::HoldsHighByte(ByteWords::Load(data + size - sizeof(uint64_t)));
    }
    if (size >= sizeof(uint32_t)) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, data, sizeof first);
        std::memcpy(&last, data + size - sizeof last, sizeof last);
        return ((first | last) & 0x80808080u) == 0;
    }
    for (size_t at = 0; at < size; ++at) {
        if (static_cast<unsigned char>(data[at]) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool IsWellFormedUTF8(std::string_view text) {
    if (IsASCII(text)) {
        return true;
    }
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
        } else if (NextCodePoint(text, at) < 0) {
            return false;
        }
    }
    return true;
}

const std::string& EndOfLine() {
    static const std::string lineEnd = "\n";
    return lineEnd;
}

}  // namespace Strings
