/*
 * Checks conversion between legacy encodings and UTF-8, the numeric codes that name encodings, and
 * the guessing of Japanese encodings from raw bytes. A parameterised test sends one table of byte
 * and UTF-8 pairs through the encoding objects directly and then through Text, which couples bytes
 * with an encoding pointer. Encodings are compared by address throughout, so looking one up by
 * code must give the same object as its named accessor. A null encoding stands for undeclared
 * text, and a null result for an unknown code or a failed guess.
 */
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

struct ConversionCase {
    const char* name;
    // A pointer to the accessor, not to the encoding, so the table can be built without calling
    // it; the lookup happens when the test body runs.
    const TextEncoding* (*encoding)();
    std::string bytes;
    std::string utf8;
};

// Keeps the case's name in test listings instead of a dump of its bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class EncodingConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(EncodingConversion, ConvertsToUTF8AndBack) {
    const auto& param = GetParam();
    const TextEncoding* encoding = param.encoding();
    // Stops the test here, since the following lines call through the pointer.
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(encoding->ToUTF8(param.bytes), param.utf8);
    EXPECT_EQ(encoding->FromUTF8(param.utf8), param.bytes);
    const Text text{param.bytes, encoding};
    EXPECT_EQ(text.ToUTF8(), param.utf8);
    // The non-empty start shows that AppendUTF8 adds to the string it is given and does not
    // replace it.
    std::string appended = "kept ";
    text.AppendUTF8(appended);
    EXPECT_EQ(appended, "kept " + param.utf8);
    // Goes to UTF-8 and back through Text, so both the converted bytes and the encoding attached
    // to the result must be right for the last check to hold.
    const Text utf8 = text.ConvertTo(TextEncoding::UTF8());
    EXPECT_EQ(utf8.bytes, param.utf8);
    EXPECT_EQ(utf8.ConvertTo(encoding).bytes, param.bytes);
}

// Rows have to survive the trip in both directions, so they hold only characters that their
// encoding can represent. UTF-16 is big-endian without a byte order mark: 0x26 0x3A is U+263A.
// Literals are split after "\x00" because a hex escape would otherwise swallow the "A" or "B"
// behind it, and strings with zero bytes are given their length. The names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingConversion,
    ::testing::Values(
        ConversionCase{"MacRoman", &TextEncoding::MacRoman, "Caf\x8E \x80\xA7\xD0", "Caf\u00E9 \u00C4\u00DF\u2013"},
        ConversionCase{"ShiftJIS", &TextEncoding::ShiftJIS, "\x93\xFA\x96\x7B\x8C\xEA", "\u65E5\u672C\u8A9E"},
        ConversionCase{"MacJapanese", &TextEncoding::MacJapanese, "\x82\xA0\x83\x41", "\u3042\u30A2"},
        ConversionCase{"EUCJP", &TextEncoding::EUCJP, "\xC6\xFC\xCB\xDC", "\u65E5\u672C"},
        ConversionCase{"ISO2022JP", &TextEncoding::ISO2022JP, "\x1B$BF|K\\\x1B(B", "\u65E5\u672C"},
        ConversionCase{"UTF16", &TextEncoding::UTF16, std::string("\x00" "A\x00\xE9\x26\x3A", 6), "A\u00E9\u263A"},
        // Bytes below 0x80 that are no ASCII text in these encodings.
        ConversionCase{"UTF16OfASCIIBytes", &TextEncoding::UTF16, std::string("\x00" "A\x00" "B", 4), "AB"},
        ConversionCase{"ISO2022JPOfASCIIBytes", &TextEncoding::ISO2022JP, "a\x1B$BF|\x1B(Bb", "a\u65E5b"},
        ConversionCase{"UTF8", &TextEncoding::UTF8, "plain \u00E9\U0001F600", "plain \u00E9\U0001F600"},
        ConversionCase{"WindowsLatin1", &TextEncoding::WindowsLatin1, "\x80\xE9", "\u20AC\u00E9"},
        ConversionCase{"ISOLatin1", &TextEncoding::ISOLatin1, "\xE9\xFF", "\u00E9\u00FF"},
        ConversionCase{"MacCentralEurRoman", &TextEncoding::MacCentralEurRoman, "\x81", "\u0100"},
        ConversionCase{"MacCyrillic", &TextEncoding::MacCyrillic, "\x80\xE0", "\u0410\u0430"},
        ConversionCase{"MacGreek", &TextEncoding::MacGreek, "\xE1", "\u03B1"},
        ConversionCase{"MacTurkish", &TextEncoding::MacTurkish, "\xDA\xDC", "\u011E\u0130"},
        ConversionCase{"ASCII", &TextEncoding::ASCII, "plain", "plain"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A code packs three parts: the base in the low 16 bits, the variant above it, and the format from
// bit 26 up. UTF-8 is base 0x100 in format 2, so 2 * 0x04000000 + 0x100 = 0x08000100.
TEST(TextEncoding, CodesAreTheMacTextEncodingValues) {
    EXPECT_EQ(TextEncoding::MacRoman()->Code(), 0u);
    EXPECT_EQ(TextEncoding::UTF8()->Code(), 0x08000100u);
    EXPECT_EQ(TextEncoding::UTF8()->Base(), 0x100u);
    EXPECT_EQ(TextEncoding::UTF8()->Format(), 2u);
    EXPECT_EQ(TextEncoding::UTF16()->Code(), 0x100u);
    EXPECT_EQ(TextEncoding::ShiftJIS()->Code(), 0x0A01u);
    EXPECT_EQ(TextEncoding::MacJapanese()->Code(), 1u);
    EXPECT_EQ(TextEncoding::MacTurkish()->Code(), 35u);
    EXPECT_EQ(TextEncoding::Get(0), TextEncoding::MacRoman());
    EXPECT_EQ(TextEncoding::Get(0x100, 0, 2), TextEncoding::UTF8());
}

// Zero is tested before the top bits are masked off. That is why 0x40000000, which is 0 after
// masking, still finds Mac Roman while a plain 0 finds nothing. The decimal 134217984 is
// 0x08000100.
TEST(TextEncoding, FromCode) {
    EXPECT_EQ(TextEncoding::FromCode(0), nullptr) << "0 means no encoding, not Mac Roman";
    EXPECT_EQ(TextEncoding::FromCode(134217984), TextEncoding::UTF8());
    EXPECT_EQ(TextEncoding::FromCode(0xC8000100u), TextEncoding::UTF8()) << "top two bits are ignored";
    EXPECT_EQ(TextEncoding::FromCode(0x40000000u), TextEncoding::MacRoman()) << "only top bits: Mac Roman, not none";
    EXPECT_EQ(TextEncoding::FromCode(0x0A01), TextEncoding::ShiftJIS());
    EXPECT_EQ(TextEncoding::FromCode(0x7777), nullptr);
    EXPECT_EQ(TextEncoding::FromCode(0x00030000u), nullptr) << "unknown variant of Mac Roman";
    // The base here needs 17 bits. Cutting it to 16 would leave 0 and wrongly find Mac Roman.
    EXPECT_EQ(TextEncoding::Get(0x10000), nullptr);
}

// The substitute depends on the target: U+FFFD in UTF-8 output for a bad UTF-8 byte, 0x1A for
// Shift JIS input and ASCII output, and "?" for Mac Roman output. Callers get a string in all
// these cases, so they cannot tell from a failure that something was replaced.
TEST(TextEncoding, MalformedInputIsSubstitutedNotRefused) {
    EXPECT_EQ(TextEncoding::UTF8()->ToUTF8("a\xFF" "b"), "a\uFFFD" "b");
    std::string appended;
    TextEncoding::UTF8()->AppendUTF8(appended, "a\xFF" "b");
    EXPECT_EQ(appended, "a\uFFFD" "b") << "appended as converted, not as it came";
    EXPECT_EQ(TextEncoding::ShiftJIS()->ToUTF8("\x81"), "\x1A") << "a truncated double-byte character";
    EXPECT_EQ(TextEncoding::ASCII()->FromUTF8("\u65E5"), "\x1A");
    EXPECT_EQ(TextEncoding::MacRoman()->FromUTF8("a\xC3"), "a?") << "invalid UTF-8 in gives a substitute";
}

TEST(Text, WithoutDeclaredEncodingKeepsItsBytes) {
    const Text raw{"\x8E", nullptr};
    EXPECT_EQ(raw.ToUTF8(), "\x8E");
    std::string appended;
    raw.AppendUTF8(appended);
    EXPECT_EQ(appended, "\x8E");
    // With no encoding on one side there is nothing to convert from or to, so ConvertTo changes
    // the label and leaves the byte 0x8E alone. It reads as U+00E9 once Mac Roman is declared.
    const Text declared = raw.ConvertTo(TextEncoding::MacRoman());
    EXPECT_EQ(declared.bytes, "\x8E");
    EXPECT_EQ(declared.encoding, TextEncoding::MacRoman());
    EXPECT_EQ(declared.ToUTF8(), "\u00E9");
    const Text undeclared = declared.ConvertTo(nullptr);
    EXPECT_EQ(undeclared.bytes, "\x8E");
    EXPECT_EQ(undeclared.encoding, nullptr);
}

TEST(GuessJapaneseEncoding, RecognisesJapaneseLegacyEncodings) {
    // Mixes hiragana, katakana, kanji and Japanese punctuation, and is long enough to give the
    // guess something to go on. The same text is encoded three ways, so the bytes alone decide the
    // answer.
    const std::string japanese = "\u3053\u3093\u306B\u3061\u306F\u3001\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9"
                                 "\u30C8\u3067\u3059\u3002\u3053\u308C\u306F\u8A66\u9A13\u3067\u3059\u3002";
    EXPECT_EQ(Strings::GuessJapaneseEncoding(TextEncoding::ShiftJIS()->FromUTF8(japanese)), TextEncoding::ShiftJIS());
    EXPECT_EQ(Strings::GuessJapaneseEncoding(TextEncoding::EUCJP()->FromUTF8(japanese)), TextEncoding::EUCJP());
    EXPECT_EQ(Strings::GuessJapaneseEncoding(TextEncoding::ISO2022JP()->FromUTF8(japanese)),
              TextEncoding::ISO2022JP());
}

// Plain ASCII would be valid in these encodings too, yet it gives null because nothing in it
// points to Japanese. The Mac Roman text has bytes above 0x7F, so their mere presence must not be
// enough for a match.
TEST(GuessJapaneseEncoding, GivesNothingForOtherTexts) {
    EXPECT_EQ(Strings::GuessJapaneseEncoding(""), nullptr);
    EXPECT_EQ(Strings::GuessJapaneseEncoding("plain ASCII text, nothing more"), nullptr);
    EXPECT_EQ(Strings::GuessJapaneseEncoding("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3067\u3059"), nullptr)
        << "UTF-8 is no legacy Japanese text";
    EXPECT_EQ(Strings::GuessJapaneseEncoding(
                  TextEncoding::MacRoman()->FromUTF8("D\u00E9j\u00E0 vu, na\u00EFve, Gr\u00FC\u00DFe aus K\u00F6ln")),
              nullptr);
}

}  // namespace
