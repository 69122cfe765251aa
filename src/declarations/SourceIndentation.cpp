/*
 * Computes a tab level for every source line in one forward pass, with a single integer, the
 * state, handed from line to line. IndentSource has GetIndentations fill in all levels before it
 * rewrites a line; GetIndentations adds up what SourceIndentChange returns. SourceIndentChange
 * returns the change that applies to its own line and leaves in state the change due on the next
 * one, so lines must come in order, beginning with state 0.
 */
#include "declarations/SourceIndentation.h"

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/StringUtils.h"

namespace RBSourceReformatting {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// The state ranges (see SourceIndentChange).
constexpr int32_t kFirstContinuationState = 2;
constexpr int32_t kLastContinuationState = 90;
// A first "_" leaves state at 2 or 3 and a later one at 100 or 101 (the higher value when the line
// also opens a block), so the two ranges stay apart.
constexpr int32_t kContinuedContinuationOffset = 100;
// The lines after the first of a continued statement stand two levels in.
constexpr int32_t kContinuationIndent = 2;

constexpr std::array<std::string_view, 10> kOpeners = {"function", "sub",    "select", "for",       "do",
                                                       "while",    "try",    "#if",    "protected", "private"};
constexpr std::array<std::string_view, 5> kClosers = {"end", "next", "loop", "wend", "#endif"};
constexpr std::array<std::string_view, 7> kMiddles = {"case",  "else",    "exception", "finally",
                                                      "#else", "#elseif", "catch"};

std::string_view withoutLeadingBlanks(std::string_view line) {
    const size_t first = line.find_first_not_of(kWhiteSpace);
    // A blank line gives an empty view at its end, still within the caller's text.
    return first == std::string_view::npos ? line.substr(line.size()) : line.substr(first);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// With "_" and "." included, "name_" does not pass for a lone "_", nor "x.then" for "then".
bool isIdentifierCharacter(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

// The leading letters of the line, a "#" allowed first, in lower case.
std::string firstWord(std::string_view line) {
    std::string word;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Stops at the first other character: "if(a)" gives "if", "#If x" gives "#if", and a line
        // starting with a digit gives the empty text.
        if (!isAsciiLetter(c) && !(i == 0 && c == '#')) break;
        word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return word;
}

template <size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The form with both ends given also answers false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Every string literal collapsed to a single '"', so that comment characters inside do not count.
std::string withoutStringLiterals(std::string_view line) {
    std::string text;
    size_t offset = 0;
    while (offset < line.size()) {
        const size_t open = line.find('"', offset);
        const size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        // An unclosed quote ends the search; the rest of the line is kept as it is, so a comment
        // sign in it still counts.
        if (close == std::string_view::npos) break;
        text += line.substr(offset, open - offset);
        text += '"';
        offset = close + 1;
    }
    text += line.substr(offset);
    return text;
}

std::string indent(int32_t level) { return Strings::Repeat("\t", level); }

}  // namespace

bool IndentSource(std::vector<std::string>& lines, bool trim, std::string_view prefix) {
    std::vector<int32_t> levels;
    const bool balanced = GetIndentations(lines, levels);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim ? withoutLeadingBlanks(lines[i]) : std::string_view(lines[i]);
        // The right side is built completely before the assignment, which matters because line
        // views the very string being replaced.
        lines[i] = std::string(prefix) + indent(levels[i]) + std::string(line);
    }
    return balanced;
}

bool GetIndentations(const std::vector<std::string>& lines, std::vector<int32_t>& levels) {
    levels.resize(lines.size());
    // Each line changes the level by a few steps at most; the sum is kept wide and clamped so that
    // no number of lines can overflow it.
    int64_t level = 0;
    int32_t state = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // "sub a", "x = 1", "end sub" get levels 0, 1, 0: the first leaves state 1, the second
        // returns it, the third returns -1.
        level += SourceIndentChange(withoutLeadingBlanks(lines[i]), state);
        levels[i] = static_cast<int32_t>(std::clamp<int64_t>(level, std::numeric_limits<int32_t>::min(),
                                                             std::numeric_limits<int32_t>::max()));
    }
    return level == 0 && state == 0;
}

int32_t SourceIndentChange(std::string_view line, int32_t& state) {
    // A continuation line hands on only the taking back of the continuation's own levels, so that a
    // block opened by a continued line (a declaration over two lines) keeps its level.
    int32_t change = state;
    bool continuation = false;
    bool afterContinuation = false;
    if (state < kFirstContinuationState) {
        state = 0;
    } else if (state <= kLastContinuationState) {
        // The line after this one steps back by two, unless this line ends in "_" as well and the
        // offset added below cancels that.
        state = -kContinuationIndent;
        continuation = true;
    } else {
        change = state - kContinuedContinuationOffset;
        state = 0;
        continuation = true;
        afterContinuation = true;
    }

    const std::string word = firstWord(line);
    bool thenRule = false;
    if (word == "if") {
        thenRule = true;
    } else if (word == "elseif") {
        // Steps out at once, but the lines below move in again only if this line ends in "then".
        change -= 1;
        thenRule = true;
    } else if (isOneOf(word, kOpeners)) {
        state += 1;
    } else if (isOneOf(word, kClosers)) {
        change -= 1;
    } else if (isOneOf(word, kMiddles)) {
        // A middle line stands level with its opener: it steps out itself and moves the next line
        // in again.
        state += 1;
        change -= 1;
    } else if (word != "rem" && continuation) {
        thenRule = !line.starts_with('\'') && !line.starts_with('/');
    }

    const std::string last = LastIdentifierBeforeComments(line);
    if (thenRule && equalsIgnoringAsciiCase(last, "then")) state += 1;
    if (last == "_") {
        if (afterContinuation) {
            state += kContinuedContinuationOffset;
        } else if (continuation) {
            // For "x = 1 + _", "2 + _", "3", "y" the state after each line is 2, 100, -2, 0 and
            // the levels are 0, 2, 2, 0. Here -2 + 102 gives 100, which the next line reads as no
            // change.
            state += kContinuedContinuationOffset + kContinuationIndent;
        } else {
            state += kContinuationIndent;
        }
    } else if (afterContinuation) {
        // The last line of a longer continuation returns the two levels; if it also ends in
        // "then", the state is 1 - 2 = -1, leaving the block's one level.
        state -= kContinuationIndent;
    }
    return change;
}

std::string LastIdentifierBeforeComments(std::string_view line) {
    std::string text(line);
    if (line.find('\'') != std::string_view::npos || line.find("//") != std::string_view::npos) {
        text = withoutStringLiterals(line);
        // npos is the largest value, so min picks whichever sign was found, or the earlier of two;
        // npos remains when the signs stood only inside literals.
        const size_t cut = std::min(text.find('\''), text.find("//"));
        if (cut != std::string::npos) text.resize(cut);
    }
    const size_t last = text.find_last_not_of(kWhiteSpace);
    text.resize(last == std::string::npos ? 0 : last + 1);
    size_t start = text.size();
    while (start > 0 && isIdentifierCharacter(text[start - 1])) --start;
    return text.substr(start);
}

}  // namespace RBSourceReformatting
