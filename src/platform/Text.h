#pragma once
// Texts with a declared encoding. Inside the system texts are UTF-8 `std::string`s; where the
// framework's texts carry their bytes together with a declared encoding (a value read from a
// project, the raw bytes of a tag), a `Text` holds both. nullptr as encoding means "none declared".

#include <string>
#include <string_view>

#include "platform/TextEncoding.h"

struct Text {
    std::string bytes;
    const TextEncoding* encoding = nullptr;

    // The text as UTF-8: converted from its declared encoding, or the bytes as they are when none
    // is declared.
    std::string ToUTF8() const;
    // Appends what ToUTF8 gives to `out`, without a copy of its own where nothing is converted.
    void AppendUTF8(std::string& out) const;
    // The text converted to `to` (declared as `to`). A text without declared encoding is taken as
    // it is and only declared; `to` == nullptr gives the bytes without declared encoding.
    Text ConvertTo(const TextEncoding* to) const;
};

namespace Strings {

// ICU's charset detection restricted to Shift-JIS, EUC-JP and ISO-2022-JP, accepted only at a
// confidence of 50 or more and only when valid UTF-8 does not score higher; nullptr when no
// Japanese encoding is likely. Plain ASCII gives nullptr, and so do short texts (ten double-byte
// characters or fewer): ICU cannot tell them from Latin text, and a wrong guess would garble it.
const TextEncoding* GuessJapaneseEncoding(std::string_view bytes);

// Unicode case folding of UTF-8 text (ICU full folding: "ß" folds to "ss"). Bytes that are not
// valid UTF-8 are kept as they are (ASCII letters among them are still folded).
std::string FoldCase(std::string_view text);
// The same into `folded`, replacing what it held (its room is kept: for folding many texts).
void FoldCase(std::string_view text, std::string& folded);
// The same for a text the caller knows to be ASCII: letter by letter.
void FoldASCII(std::string_view ascii, std::string& folded);
// Three-way comparison ignoring case (on the folded forms): <0, 0 or >0. Texts of ASCII
// characters alone are compared as they stand, without folded copies.
int CompareIgnoringCase(std::string_view a, std::string_view b);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);
// Byte offset of the first occurrence of `needle` in `text` ignoring case, at or after byte offset
// `from`, or npos. The offset is that of the character where the match starts.
size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from = 0);

// The code point of the well-formed UTF-8 sequence at text[at], advancing `at` past it; -1, `at`
// unchanged, for a sequence that is cut short, overlong, a surrogate or beyond U+10FFFF.
int32_t NextCodePoint(std::string_view text, size_t& at);
// Whether every byte is below 0x80.
bool IsASCII(std::string_view bytes);
// Whether the whole text is well-formed UTF-8 (ASCII is).
bool IsWellFormedUTF8(std::string_view text);

// The platform's line end ("\n" here).
const std::string& EndOfLine();

}  // namespace Strings
