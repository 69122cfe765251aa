#include "platform/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/RuntimeException.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t unicodeCode(uint32_t format) { return 0x100u | format << 26; }

struct KnownEncoding {
    uint32_t code;
    const char* icuName;
};

// The Mac OS text-encoding values the system meets in projects, with the ICU converter for each.
// ICU has no converter of its own for Mac Japanese; Shift-JIS (Microsoft's superset as ICU ships
// it) covers the characters that projects hold.
constexpr KnownEncoding kKnownEncodings[] = {
    {0, "macintosh"},                  // Mac Roman
    {1, "Shift_JIS"},                  // Mac Japanese
    {6, "x-mac-greek"},                // Mac Greek
    {7, "x-mac-cyrillic"},             // Mac Cyrillic
    {29, "x-mac-centraleurroman"},     // Mac Central European Roman
    {35, "x-mac-turkish"},             // Mac Turkish
    {unicodeCode(0), "UTF-16BE"},               // Unicode, UTF-16 format
    {unicodeCode(2), "UTF-8"},                  // Unicode, UTF-8 format
    {unicodeCode(3), "UTF-32BE"},               // Unicode, UTF-32 format
    {unicodeCode(4), "UTF-16BE"},               // Unicode, UTF-16 big-endian format
    {unicodeCode(5), "UTF-16LE"},               // Unicode, UTF-16 little-endian format
    {0x0201, "ISO-8859-1"},                     // ISO Latin 1
    {0x0202, "ISO-8859-2"},                     // ISO Latin 2
    {0x0500, "windows-1252"},                   // Windows Latin 1
    {0x0501, "windows-1250"},                   // Windows Latin 2
    {0x0502, "windows-1251"},                   // Windows Cyrillic
    {0x0600, "US-ASCII"},                       // US-ASCII
    {0x0820, "ISO-2022-JP"},                    // ISO-2022-JP
    {0x0920, "EUC-JP"},                         // EUC-JP
    {0x0A01, "Shift_JIS"},                      // Shift-JIS
};

constexpr uint32_t kUTF8Code = unicodeCode(2);
constexpr uint32_t kUTF16Code = unicodeCode(0);

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        throw UnsupportedFormatException("no converter for text encoding " + name);
    }
    return converter;
}

// Converters keep conversion state, so one serves one conversion at a time: each thread keeps one
// per encoding and resets it before use. Opening one costs far more than most conversions.
UConverter* threadConverter(const std::string& name) {
    thread_local std::map<std::string, Converter> converters;
    auto found = converters.find(name);
    if (found == converters.end()) {
        found = converters.emplace(name, openConverter(name)).first;
    }
    ucnv_reset(found->second.get());
    return found->second.get();
}

// Whether ICU reads every text of ASCII bytes in the encoding as those very characters and writes
// them back as the same bytes: stateless converters (no escape sequences switch their meaning)
// that map each of the 128 ASCII bytes to itself, both ways. Mac Japanese and Shift-JIS variants
// that read 0x5C as the yen sign fail the test, and so do UTF-16 and ISO-2022-JP.
bool keepsASCII(const std::string& name) {
    const Converter converter = openConverter(name);
    switch (ucnv_getType(converter.get())) {
        case UCNV_SBCS:
        case UCNV_DBCS:
        case UCNV_MBCS:
        case UCNV_LATIN_1:
        case UCNV_UTF8:
        case UCNV_US_ASCII:
            break;
        default:
            return false;
    }
    char bytes[128];
    UChar units[128];
    for (int i = 0; i < 128; ++i) {
        bytes[i] = static_cast<char>(i);
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t unitCount = ucnv_toUChars(converter.get(), units, 128, bytes, 128, &status);
    if (U_FAILURE(status) || unitCount != 128) {
        return false;
    }
    for (int i = 0; i < 128; ++i) {
        if (units[i] != static_cast<UChar>(i)) {
            return false;
        }
    }
    char back[256];
    ucnv_reset(converter.get());
    const int32_t byteCount = ucnv_fromUChars(converter.get(), back, sizeof back, units, 128, &status);
    return U_SUCCESS(status) && byteCount == 128 && std::memcmp(back, bytes, 128) == 0;
}

void checkStatus(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw UnsupportedFormatException(std::string(what) + " failed: " + u_errorName(status));
    }
}

int32_t checkedLength(size_t length) {
    if (length > static_cast<size_t>(INT32_MAX / 4)) {
        throw OutOfBoundsException("text too long to convert");
    }
    return static_cast<int32_t>(length);
}

std::string utf16ToUTF8(const std::u16string& utf16) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, utf16.data(), checkedLength(utf16.size()), 0xFFFD, nullptr,
                       &status);
    if (status != U_BUFFER_OVERFLOW_ERROR) {
        checkStatus(status, "UTF-16 to UTF-8");
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), length, &length, utf16.data(), checkedLength(utf16.size()), 0xFFFD, nullptr,
                       &status);
    checkStatus(status, "UTF-16 to UTF-8");
    return utf8;
}

std::u16string utf8ToUTF16(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), checkedLength(utf8.size()), 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR) {
        checkStatus(status, "UTF-8 to UTF-16");
    }
    std::u16string utf16(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), length, &length, utf8.data(), checkedLength(utf8.size()), 0xFFFD, nullptr,
                         &status);
    checkStatus(status, "UTF-8 to UTF-16");
    return utf16;
}

// Runs one whole-text conversion into a buffer of `guess` units, once more with the exact size
// when the guess was too small (a byte may give several units, escapes need room).
template <typename Buffer, typename Convert>
Buffer convertGrowing(UConverter* converter, size_t guess, Convert convert) {
    Buffer out(guess, typename Buffer::value_type{});
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = convert(out.data(), checkedLength(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        ucnv_reset(converter);
        out.assign(static_cast<size_t>(written), typename Buffer::value_type{});
        status = U_ZERO_ERROR;
        written = convert(out.data(), written, &status);
    }
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    checkStatus(status, "text conversion");
    out.resize(static_cast<size_t>(written));
    return out;
}

}  // namespace

// Owns the interned encodings: one instance per known code, created on first use and kept for
// the whole run.
class TextEncodingRegistry {
public:
    static const TextEncoding* Find(uint32_t code) {
        static TextEncodingRegistry registry;
        return registry.find(code);
    }

private:
    const TextEncoding* find(uint32_t code) {
        std::lock_guard lock(mMutex);
        if (auto found = mInterned.find(code); found != mInterned.end()) {
            return found->second.get();
        }
        for (const auto& known : kKnownEncodings) {
            if (known.code == code) {
                auto& slot = mInterned[code];
                slot.reset(new TextEncoding(code, known.icuName, keepsASCII(known.icuName)));
                return slot.get();
            }
        }
        return nullptr;
    }

    std::mutex mMutex;
    std::map<uint32_t, std::unique_ptr<TextEncoding>> mInterned;
};

const TextEncoding* TextEncoding::Get(uint32_t base, uint32_t variant, uint32_t format) {
    if (base > 0xFFFFu || variant > 0x3FFu || format > 0x3Fu) {
        return nullptr;
    }
    return TextEncodingRegistry::Find(base | variant << 16 | format << 26);
}

const TextEncoding* TextEncoding::FromCode(uint32_t code) {
    if (code == 0) {
        return nullptr;  // 0 stands for "no encoding given", not for Mac Roman
    }
    code &= 0x3FFFFFFFu;
    return Get(code & 0xFFFFu, (code >> 16) & 0x3FFu, (code >> 26) & 0x3Fu);
}

// The named encodings are interned for the whole run: each is looked up once.
const TextEncoding* TextEncoding::UTF8() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(kUTF8Code);
    return encoding;
}
const TextEncoding* TextEncoding::UTF16() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(kUTF16Code);
    return encoding;
}
const TextEncoding* TextEncoding::ASCII() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0x0600);
    return encoding;
}
const TextEncoding* TextEncoding::MacRoman() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0);
    return encoding;
}
const TextEncoding* TextEncoding::ISOLatin1() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0x0201);
    return encoding;
}
const TextEncoding* TextEncoding::WindowsLatin1() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0x0500);
    return encoding;
}
const TextEncoding* TextEncoding::ShiftJIS() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0x0A01);
    return encoding;
}
const TextEncoding* TextEncoding::MacJapanese() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(1);
    return encoding;
}
const TextEncoding* TextEncoding::EUCJP() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0x0920);
    return encoding;
}
const TextEncoding* TextEncoding::ISO2022JP() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(0x0820);
    return encoding;
}
const TextEncoding* TextEncoding::MacCentralEurRoman() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(29);
    return encoding;
}
const TextEncoding* TextEncoding::MacCyrillic() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(7);
    return encoding;
}
const TextEncoding* TextEncoding::MacGreek() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(6);
    return encoding;
}
const TextEncoding* TextEncoding::MacTurkish() {
    static const TextEncoding* const encoding = TextEncodingRegistry::Find(35);
    return encoding;
}

// Most texts of a project are plain ASCII, and a UTF-8 text that is well-formed is its own
// UTF-8: ICU would give back the same bytes.
bool TextEncoding::needsNoConversion(std::string_view text) const {
    return (mKeepsASCII && Strings::IsASCII(text)) || (mCode == kUTF8Code && Strings::IsWellFormedUTF8(text));
}

std::string TextEncoding::ToUTF8(std::string_view bytes) const {
    const int32_t length = checkedLength(bytes.size());
    if (needsNoConversion(bytes)) {
        return std::string(bytes);
    }
    return convertedToUTF8(bytes, length);
}

void TextEncoding::AppendUTF8(std::string& out, std::string_view bytes) const {
    const int32_t length = checkedLength(bytes.size());
    if (needsNoConversion(bytes)) {
        out += bytes;
    } else {
        out += convertedToUTF8(bytes, length);
    }
}

std::string TextEncoding::convertedToUTF8(std::string_view bytes, int32_t length) const {
    if (mCode == kUTF8Code) {
        return utf16ToUTF8(utf8ToUTF16(bytes));  // replaces malformed sequences
    }
    UConverter* const converter = threadConverter(mIcuName);
    return utf16ToUTF8(convertGrowing<std::u16string>(converter, static_cast<size_t>(length) + 1,
                                                      [&](char16_t* out, int32_t capacity, UErrorCode* status) {
                                                          return ucnv_toUChars(converter, out, capacity,
                                                                               bytes.data(), length, status);
                                                      }));
}

std::string TextEncoding::FromUTF8(std::string_view utf8) const {
    checkedLength(utf8.size());
    if (needsNoConversion(utf8)) {
        return std::string(utf8);
    }
    const std::u16string utf16 = utf8ToUTF16(utf8);
    if (mCode == kUTF8Code) {
        return utf16ToUTF8(utf16);
    }
    UConverter* const converter = threadConverter(mIcuName);
    const int32_t units = checkedLength(utf16.size());
    return convertGrowing<std::string>(converter, static_cast<size_t>(units) * 2 + 16,
                                       [&](char* out, int32_t capacity, UErrorCode* status) {
                                           return ucnv_fromUChars(converter, out, capacity, utf16.data(),
                                                                  units, status);
                                       });
}
