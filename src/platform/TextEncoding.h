#pragma once
// Text encodings named by the framework's 32-bit codes, mapped onto ICU converters.
//
// A code names base (bits 0-15), variant (bits 16-25) and format (bits 26-31) after its top two
// bits are cleared; UTF-8 is 0x08000100. An encoding is handed around as `const TextEncoding*`:
// instances are interned (one per code, alive for the whole run), so two pointers are the same
// encoding exactly when they are equal, and nullptr is "no encoding".
//
// The codes are the Mac OS text-encoding values: Mac Roman 0, Mac Japanese 1, Mac Greek 6,
// Mac Cyrillic 7, Mac Central European Roman 29, Mac Turkish 35, ISO Latin 1 0x0201, ISO Latin 2
// 0x0202, Windows Latin 1 0x0500, Windows Latin 2 0x0501, Windows Cyrillic 0x0502, US-ASCII 0x0600,
// ISO-2022-JP 0x0820, EUC-JP 0x0920, Shift-JIS 0x0A01, and Unicode (base 0x0100) in the formats
// UTF-16 (0, big-endian), UTF-8 (2), UTF-32 (3, big-endian), UTF-16BE (4) and UTF-16LE (5).
//
// Mac Roman's code is 0, which as a stored code means "no encoding": FromCode(0) is nullptr while
// MacRoman()->Code() is 0; Get(0) gives Mac Roman.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class TextEncoding {
public:
    // The interned encoding for base, variant and format; nullptr when ICU has no converter for it.
    static const TextEncoding* Get(uint32_t base, uint32_t variant = 0, uint32_t format = 0);
    // The interned encoding for a full 32-bit code (top two bits ignored); nullptr for 0 or unknown.
    // Any other unknown base, variant or format also gives nullptr.
    static const TextEncoding* FromCode(uint32_t code);

    static const TextEncoding* UTF8();
    static const TextEncoding* UTF16();       // big-endian, no byte-order mark
    static const TextEncoding* ASCII();
    static const TextEncoding* MacRoman();
    static const TextEncoding* ISOLatin1();
    static const TextEncoding* WindowsLatin1();
    static const TextEncoding* ShiftJIS();
    static const TextEncoding* MacJapanese();
    static const TextEncoding* EUCJP();
    static const TextEncoding* ISO2022JP();
    static const TextEncoding* MacCentralEurRoman();
    static const TextEncoding* MacCyrillic();
    static const TextEncoding* MacGreek();
    static const TextEncoding* MacTurkish();

    uint32_t Code() const noexcept { return mCode; }  // base | variant << 16 | format << 26
    uint32_t Base() const noexcept { return mCode & 0xFFFFu; }
    uint32_t Variant() const noexcept { return (mCode >> 16) & 0x3FFu; }
    uint32_t Format() const noexcept { return (mCode >> 26) & 0x3Fu; }
    const std::string& InternetName() const noexcept { return mIcuName; }  // the ICU converter name
    // Whether a text of ASCII bytes in this encoding is those very characters, both ways (no
    // escape sequences, no other meanings for them): then it needs no conversion.
    bool KeepsASCII() const noexcept { return mKeepsASCII; }

    // Bytes in this encoding to UTF-8. Unconvertible bytes become U+FFFD, as ICU substitutes.
    // Texts that need no conversion (ASCII in an encoding that reads ASCII as ASCII, well-formed
    // UTF-8 in UTF-8) come back as they are without ICU.
    // Raises OutOfBoundsException for a text beyond ICU's length limit (hundreds of megabytes).
    std::string ToUTF8(std::string_view bytes) const;
    // Appends what ToUTF8 gives to `out`, without a copy of its own for a text that needs no
    // conversion.
    void AppendUTF8(std::string& out, std::string_view bytes) const;
    // UTF-8 to bytes in this encoding. Unrepresentable characters become the converter's
    // substitution character.
    std::string FromUTF8(std::string_view utf8) const;

    TextEncoding(const TextEncoding&) = delete;
    TextEncoding& operator=(const TextEncoding&) = delete;

private:
    TextEncoding(uint32_t code, std::string icuName, bool keepsASCII)
        : mCode(code), mIcuName(std::move(icuName)), mKeepsASCII(keepsASCII) {}
    friend class TextEncodingRegistry;
    // Whether the text stands for the same characters here and in UTF-8 (ASCII in an encoding
    // that reads ASCII as ASCII, well-formed UTF-8 in UTF-8): it needs no conversion either way.
    bool needsNoConversion(std::string_view text) const;
    // The bytes (checked: `length` of them) converted to UTF-8, for those that need it.
    std::string convertedToUTF8(std::string_view bytes, int32_t length) const;

    uint32_t mCode;
    std::string mIcuName;
    bool mKeepsASCII;  // a text of ASCII bytes is those very characters, both ways
};
