#include <gtest/gtest.h>

#include <string>

#include "core/KeltoHelperText.h"

namespace {

using namespace std::string_literals;

TEST(TextHelpersTest, HexToStr) {
    const struct {
        std::string hex, bytes;
    } cases[] = {
        {"", ""}, {"414", "A"}, {"00ff", "\x00\xFF"s}, {"00FF", "\x00\xFF"s}, {"4a6B", "Jk"}, {"zz41", "\0A"s},
        {"\xC3\xA9" "41", "\0A"s},  // bytes beyond ASCII are no digits either
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeltoHelper::HexToStr(c.hex), c.bytes) << c.hex;
    }
}

// Long texts are decoded in pieces: every byte, as either digit of a pair at every place, gives
// what it gives in a text of one pair.
TEST(TextHelpersTest, HexToStrReadsEveryByteAtEveryPlaceOfALongText) {
    constexpr size_t length = 40;
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < length; ++at) {
            std::string hex(length, '7');
            hex[at] = static_cast<char>(c);
            std::string pair = "77";
            pair[at % 2] = static_cast<char>(c);
            std::string expected(length / 2, '\x77');
            expected[at / 2] = KeltoHelper::HexToStr(pair)[0];
            ASSERT_EQ(KeltoHelper::HexToStr(hex), expected) << "byte " << c << " at " << at;
            std::string checked;
            ASSERT_EQ(KeltoHelper::AppendHexBytes(hex, checked), KeltoHelper::IsHexDigit(static_cast<char>(c)));
        }
    }
}

// The checked decode appends whole texts only: one bad character anywhere, or a digit without its
// pair, leaves the bytes as they were.
TEST(TextHelpersTest, AppendHexBytesRefusesWhatHexToStrReadsAsZero) {
    const struct {
        std::string hex;
        bool good;
        std::string bytes;
    } cases[] = {
        {"", true, "<"}, {"00ff4a6B", true, "<\x00\xFFJk"s}, {"414", false, "<"}, {"41zz", false, "<"},
        {"4 ", false, "<"}, {"\xC3\xA9", false, "<"},
    };
    for (const auto& c : cases) {
        std::string bytes = "<";
        EXPECT_EQ(KeltoHelper::AppendHexBytes(c.hex, bytes), c.good) << c.hex;
        EXPECT_EQ(bytes, c.bytes) << c.hex;
    }
    EXPECT_TRUE(KeltoHelper::IsHexDigit('f'));
    EXPECT_FALSE(KeltoHelper::IsHexDigit('g'));
}

// The test looks at eight bytes at a time, the last word overlapping the ones before, a short
// text in one word of two halves: the byte that decides is found wherever it stands, in a text of
// any length.
TEST(TextHelpersTest, PrintableAtEveryPlace) {
    const struct {
        std::string byte;
        bool printable;
    } cases[] = {
        {"a", true}, {"\t", true}, {"\x7F", true}, {"\x80", true},
        {"\xFF", true}, {"\n", false}, {"\r", false}, {"\0"s, false},
    };
    for (size_t length = 0; length <= 17; ++length) {
        const std::string plain(length, 'x');
        for (const auto& c : cases) {
            for (size_t at = 0; at <= plain.size(); ++at) {
                const std::string bytes = plain.substr(0, at) + c.byte + plain.substr(at);
                EXPECT_EQ(KeltoHelper::IsPrintable(bytes), c.printable) << ::testing::PrintToString(bytes);
            }
        }
    }
    EXPECT_TRUE(KeltoHelper::IsPrintable(""));
}

TEST(TextHelpersTest, Hex8AndMyStr) {
    EXPECT_EQ(KeltoHelper::Hex8(255), "000000FF");
    EXPECT_EQ(KeltoHelper::Hex8(0), "00000000");
    EXPECT_EQ(KeltoHelper::Hex8(0x7FFFFFFF), "7FFFFFFF");
    EXPECT_EQ(KeltoHelper::Hex8(-1), "FFFFFFFF");
    EXPECT_EQ(KeltoHelper::MyStr(-42), "-42");
    EXPECT_EQ(KeltoHelper::MyStr(1234567), "1234567");
    EXPECT_EQ(KeltoHelper::MyStr(0), "0");
}

TEST(TextHelpersTest, LastInStr) {
    const struct {
        std::string text, search;
        size_t position;
    } cases[] = {
        {"a.b.c", ".", 4}, {"abc", ".", 0}, {"aaa", "aa", 2}, {"Main.RBP", ".rbp", 5},
        {"", ".", 0}, {"abc", "", 0}, {"\xC3\xA9t\xC3\xA9.x", ".", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeltoHelper::lastInStr(c.text, c.search), c.position) << c.text << " / " << c.search;
    }
}

TEST(TextHelpersTest, EqualIsByteExact) {
    EXPECT_FALSE(KeltoHelper::Equal("Name", "name"));
    EXPECT_TRUE(KeltoHelper::Equal("Name", "Name"));
}

TEST(TextHelpersTest, EndsInIgnoresCaseAndCountsCharacters) {
    EXPECT_TRUE(KeltoHelper::EndsIn("Backup.RBTEMP", ".rbtemp"));
    EXPECT_TRUE(KeltoHelper::EndsIn("anything", ""));
    EXPECT_FALSE(KeltoHelper::EndsIn(".rb", "x.rb"));
    EXPECT_FALSE(KeltoHelper::EndsIn("Main.rbp", ".rb"));
    EXPECT_TRUE(KeltoHelper::EndsIn("caf\xC3\x89", "\xC3\xA9"));  // É and é, one character each
}

}  // namespace
