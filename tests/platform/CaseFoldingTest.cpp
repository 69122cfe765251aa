#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

struct FoldCase {
    std::string a;
    std::string b;
    bool equal;
};

TEST(CaseFolding, EqualsIgnoringCase) {
    const FoldCase cases[] = {
        {"Hello", "hELLO", true},
        {"\u00C4pfel", "\u00E4PFEL", true},    // Ä / ä
        {"Stra\u00DFe", "STRASSE", true},      // ß folds to ss
        {"\u03A3\u03B1", "\u03C3\u0391", true},  // Greek sigma
        {"\u0130", "i", false},                // dotted capital I folds to i + combining dot
        {"\u212Aelvin", "KELVIN", true},        // the Kelvin sign folds to an ASCII letter
        {"abc", "abd", false},
        {"", "", true},
        {"a", "", false},
        {"\xC4pfel", "\xE4pfel", false},       // Latin-1 bytes are no UTF-8 letters: kept as they are
        {"\xC4PFEL", "\xC4pfel", true},        // ASCII letters beside them still fold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(Strings::EqualsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(Strings::CompareIgnoringCase(c.a, c.b) == 0, c.equal);
    }
}

TEST(CaseFolding, CompareOrdersByFoldedCodePoints) {
    EXPECT_LT(Strings::CompareIgnoringCase("apple", "BANANA"), 0);
    EXPECT_GT(Strings::CompareIgnoringCase("Zebra", "apple"), 0);
    EXPECT_LT(Strings::CompareIgnoringCase("abc", "ABCD"), 0);
    EXPECT_GT(Strings::CompareIgnoringCase("\u00E9", "Z"), 0);
}

TEST(CaseFolding, PrefixSuffixAndFind) {
    EXPECT_TRUE(Strings::EndsWithIgnoringCase("Project.RBTEMP", ".rbtemp"));
    EXPECT_TRUE(Strings::EndsWithIgnoringCase("anything", ""));
    EXPECT_FALSE(Strings::EndsWithIgnoringCase("mp", ".rbtemp"));
    EXPECT_TRUE(Strings::StartsWithIgnoringCase("\u00C4rger", "\u00E4R"));
    EXPECT_FALSE(Strings::StartsWithIgnoringCase("Ar", "Arger"));

    EXPECT_EQ(Strings::FindIgnoringCase("Hello World", "WORLD"), 6u);
    EXPECT_EQ(Strings::FindIgnoringCase("abcABC", "abc", 1), 3u);
    EXPECT_EQ(Strings::FindIgnoringCase("abc", "x"), std::string::npos);
    EXPECT_EQ(Strings::FindIgnoringCase("abc", "a", 10), std::string::npos);
    EXPECT_EQ(Strings::FindIgnoringCase("abc", "", 3), 3u);
    // Offsets are those of the original text even where folding changes lengths.
    EXPECT_EQ(Strings::FindIgnoringCase("\u00DF\u00C4x", "\u00E4X"), 2u);
    EXPECT_EQ(Strings::FindIgnoringCase("gro\u00DF", "SS"), 3u);
    EXPECT_EQ(Strings::FindIgnoringCase("\u00DF", "s"), 0u);
}

TEST(CaseFolding, FoldCaseIsFullFolding) {
    EXPECT_EQ(Strings::FoldCase("Stra\u00DFE"), "strasse");
    EXPECT_EQ(Strings::FoldCase("\u00C4\u00D6\u00DC"), "\u00E4\u00F6\u00FC");
    const std::string truncated = "ab\xE2\x82";  // a character cut short at the end
    EXPECT_EQ(Strings::FoldCase("AB\xE2\x82"), truncated);
    // Short ASCII texts take a quicker way: the same folding up to and past its length, and a
    // character beyond ASCII at its end still folded in full.
    EXPECT_EQ(Strings::FoldCase(""), "");
    EXPECT_EQ(Strings::FoldCase("ABCDEFGHIJKLMNO"), "abcdefghijklmno");
    EXPECT_EQ(Strings::FoldCase("ABCDEFGHIJKLMNOP"), "abcdefghijklmnop");
    EXPECT_EQ(Strings::FoldCase("ABCDEFGHIJKLM\u00C4"), "abcdefghijklm\u00E4");

    // Into a kept string: what it held is replaced, ASCII or not.
    std::string folded = "an earlier, longer text";
    Strings::FoldCase("AbC", folded);
    EXPECT_EQ(folded, "abc");
    Strings::FoldCase("Stra\u00DFE", folded);
    EXPECT_EQ(folded, "strasse");
    Strings::FoldASCII("XyZ", folded);
    EXPECT_EQ(folded, "xyz");
}

// ASCII is folded a word at a time, the last word overlapping: every length and every byte around
// the letters' edges comes out as a byte at a time would make it.
TEST(CaseFolding, FoldASCIIFoldsEveryLengthAndOnlyTheLetters) {
    const std::string bytes = "@AZ[`az{ \x7F\x80\xC1\xDA\xFF" "09MixedCaseNAME_of_Some-LENGTH";
    std::string folded;
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::string_view text(bytes.data(), length);
        std::string expected(text);
        for (char& c : expected) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        Strings::FoldASCII(text, folded);
        EXPECT_EQ(folded, expected) << length;
    }
}

}  // namespace
