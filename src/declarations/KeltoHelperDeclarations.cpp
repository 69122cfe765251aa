/*
 * Reads declaration text from its front with a few cutting steps. RemovedLeft drops an expected
 * keyword, ExtractLeftToken cuts the next word or quoted string, and the larger readers for
 * bounds, parameters and attributes are built mainly from these two. No state is kept between
 * calls: the caller's view is the only cursor, so the steps must be called in the order in which
 * the text is written. Searches work in byte offsets, which InStr2 and InStr3 turn into character
 * positions.
 */
#include "declarations/KeltoHelperDeclarations.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "foundation/Exceptions.h"
#include "platform/Text.h"

namespace KeltoHelper {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
constexpr char kQuote = '"';
constexpr size_t kNotFound = std::string_view::npos;

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t characterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isUtf8Continuation(c); }));
}

// The byte length of the first `count` characters of text (all of it when it is shorter).
size_t byteLengthOfCharacters(std::string_view text, size_t count) {
    size_t offset = 0;
    for (size_t seen = 0; offset < text.size() && seen < count; ++seen) {
        ++offset;
        while (offset < text.size() && isUtf8Continuation(text[offset])) ++offset;
    }
    return offset;
}

int32_t saturatedInt32(size_t value) {
    return static_cast<int32_t>(std::min<size_t>(value, std::numeric_limits<int32_t>::max()));
}

// No character folds to an ASCII character other than a letter, so a needle without letters is
// found case-insensitively by a plain byte search.
bool isCaseless(std::string_view needle) {
    return std::all_of(needle.begin(), needle.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up count as cased and send the needle to the slower search. OR with 0x20
        // maps 'A' (0x41) to 'a' (0x61), so one range test covers both cases.
        return byte < 0x80 && !((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
    });
}

// Byte offset where the first of the needles begins, the earlier needle at a tie; kNotFound when
// none occurs. The caseless needles that the readers pass (blanks and punctuation) are looked for in
// one scan that stops at the first hit, so consuming a long line token by token stays linear.
size_t firstOccurrence(std::string_view text, std::initializer_list<std::string_view> needles) {
    const bool allCaseless = std::all_of(needles.begin(), needles.end(), isCaseless);
    if (allCaseless) {
        for (size_t offset = 0; offset < text.size(); ++offset) {
            const std::string_view rest = text.substr(offset);
            for (std::string_view needle : needles) {
                if (!needle.empty() && rest.starts_with(needle)) return offset;
            }
        }
        return kNotFound;
    }
    size_t first = kNotFound;
    for (std::string_view needle : needles) {
        if (needle.empty()) continue;
        const size_t offset = Strings::FindIgnoringCase(text, needle);
        if (offset < first) first = offset;  // strictly before: the earlier needle keeps a tie
    }
    return first;
}

int32_t characterPosition(std::string_view text, size_t byteOffset) {
    // A miss counts the whole text, so "ab" without a hit gives 3, while a hit at byte 0 gives 1.
    const size_t offset = byteOffset == kNotFound ? text.size() : byteOffset;
    return saturatedInt32(characterCount(text.substr(0, offset)) + 1);
}

// The leading whole number of text, with an optional sign; 0 when it does not start with one.
// Sizes beyond the 32-bit range saturate.
int32_t leadingNumber(std::string_view text) {
    size_t offset = 0;
    bool negative = false;
    if (offset < text.size() && (text[offset] == '-' || text[offset] == '+')) {
        negative = text[offset] == '-';
        ++offset;
    }
    int64_t value = 0;
    // One above the int32 maximum, so that "-2147483648" can still be reached. Clamping at each
    // digit keeps value * 10 far inside int64 however many digits follow; a positive value is cut
    // to 2147483647 at the end.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; offset < text.size() && text[offset] >= '0' && text[offset] <= '9'; ++offset) {
        value = std::min(value * 10 + (text[offset] - '0'), kLimit);
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Takes the quoted string at the front of text ('"' there), doubled quotes inside it.
std::string extractQuotedToken(std::string_view& text) {
    size_t from = 1;
    while (true) {
        const size_t close = text.find(kQuote, from);
        if (close == kNotFound) return {};
        // For "a""b" x the quote at offset 2 is followed by another, so the search resumes at 4
        // and closes at 5; the token is "a""b" and text becomes x.
        if (close + 1 < text.size() && text[close + 1] == kQuote) {
            from = close + 2;
            continue;
        }
        std::string token(text.substr(0, close + 1));
        text = Trimmed(text.substr(close + 1));
        return token;
    }
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    // An empty view at the end of the same buffer, not a default one: MethodDeclaration::readLine
    // subtracts the data pointers of two such views and needs both in one buffer.
    if (first == kNotFound) return text.substr(text.size());
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

bool RemovedLeft(std::string_view& text, std::string_view prefix) {
    // Cut by characters, not bytes, because the other case of a letter can take a different number
    // of bytes in UTF-8. In trimmed text, an "as" at the very end does not match "as ".
    const size_t length = byteLengthOfCharacters(text, characterCount(prefix));
    if (!Strings::EqualsIgnoringCase(text.substr(0, length), prefix)) return false;
    text = Trimmed(text.substr(length));
    return true;
}

int32_t InStr2(std::string_view text, std::string_view a, std::string_view b) {
    return characterPosition(text, firstOccurrence(text, {a, b}));
}

int32_t InStr3(std::string_view text, std::string_view a, std::string_view b, std::string_view c) {
    return characterPosition(text, firstOccurrence(text, {a, b, c}));
}

std::string ExtractLeftToken(std::string_view& text, std::string_view delimiter, std::string_view delimiter2,
                             bool stopAtBlank) {
    if (!text.empty() && text.front() == kQuote) return extractQuotedToken(text);

    constexpr std::string_view kBlank = " ";
    size_t end = kNotFound;
    bool wholeTextWhenNotFound = true;
    // Without a delimiter only a blank ends the token, whatever stopAtBlank says, so a lone last
    // word is not taken.
    if (delimiter.empty()) {
        end = firstOccurrence(text, {kBlank});
        wholeTextWhenNotFound = false;
    } else if (delimiter2.empty()) {
        end = stopAtBlank ? firstOccurrence(text, {kBlank, delimiter}) : firstOccurrence(text, {delimiter});
        wholeTextWhenNotFound = stopAtBlank;
    } else {
        end = stopAtBlank ? firstOccurrence(text, {kBlank, delimiter, delimiter2})
                          : firstOccurrence(text, {delimiter, delimiter2});
    }
    if (end == kNotFound) {
        if (!wholeTextWhenNotFound) return {};
        end = text.size();
    }
    // A delimiter at the very front also gives an empty token, and text still begins with it; a
    // caller can tell this from a missing token only by looking at text.
    std::string token(Trimmed(text.substr(0, end)));
    text = Trimmed(text.substr(end));
    return token;
}

bool extractNameWithBounds(std::string_view& text, std::string& name, std::vector<int32_t>& bounds) {
    name = ExtractLeftToken(text, "(", "", true);
    bounds.clear();
    if (!RemovedLeft(text, "(")) return true;
    do {
        const size_t end = firstOccurrence(text, {",", ")"});
        const size_t sizeLength = end == kNotFound ? text.size() : end;
        // Stays -1 when nothing is written before the "," or ")": "a(,)" gives {-1, -1} and
        // "a(3,5)" gives {3, 5}. A size that does not start with a number reads as 0.
        int32_t size = -1;
        if (sizeLength > 0) {
            size = leadingNumber(text.substr(0, sizeLength));
            text = Trimmed(text.substr(sizeLength));
        }
        bounds.push_back(size);
    } while (RemovedLeft(text, ","));
    return RemovedLeft(text, ")");
}

bool ExtractParmOrVarDecl(std::string_view& text, std::string& name, std::vector<int32_t>& bounds,
                          std::string& type, std::string& defaultValue) {
    const auto removedModifier = [&text] {
        for (std::string_view modifier : {"assigns ", "byref ", "byval ", "ParamArray ", "Optional "}) {
            if (RemovedLeft(text, modifier)) return true;
        }
        return false;
    };
    while (removedModifier()) {
    }

    bool ok = extractNameWithBounds(text, name, bounds);
    if (RemovedLeft(text, "as ")) {
        type = ExtractLeftToken(text, ",", ")", true);
    } else {
        ok = false;
    }
    // Blanks do not end a default value, so "= a + b" is kept whole; a quoted one runs to its
    // closing quote, so a comma inside it does not end it.
    if (RemovedLeft(text, "=")) defaultValue = ExtractLeftToken(text, ")", ",", false);
    return ok;
}

std::string TypeWithDimension(std::string_view type, int32_t dimensions) {
    Exceptions::Assert(dimensions >= 0, "dimension is 0-based");
    std::string result(type);
    if (dimensions > 0) {
        result += '(';
        result.append(static_cast<size_t>(dimensions) - 1, ',');
        result += ')';
    }
    return result;
}

bool ExtractAttributes(std::string_view& text, std::string& attributes) {
    do {
        const std::string token = ExtractLeftToken(text, ")", "", true);
        // An empty token is accepted for "Attributes()", where ")" is at the front. Otherwise the
        // text has run out or a quote is unclosed, and without this exit the loop would never end.
        if (token.empty() && !text.starts_with(')')) return false;
        if (!attributes.empty()) attributes += ',';
        attributes += token;
    } while (!text.starts_with(')'));
    return true;
}

int32_t FlagsToScope(int32_t flags) {
    // Tested first because -1 has all bits set and would otherwise count as private.
    if (flags == kMethodFlagsNone) return kScopeNone;
    if (flags == 0) return kScopePublic;
    // Stored private flags are 0x21, which holds the protected bit as well; testing 0x01 first
    // would make them protected.
    constexpr int32_t kPrivateBits = 0x20 | 0x02;  // tested before the protected bit
    if ((flags & kPrivateBits) != 0) return kScopePrivate;
    if ((flags & kMethodFlagsProtected) != 0) return kScopeProtected;
    return kScopePublic;
}

}  // namespace KeltoHelper
