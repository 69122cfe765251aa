/*
 * Checks how text is turned into bytes and numbers: Base64 in both directions, and the reading of
 * a number at the start of a string. The tests are tables of inputs and expected results, and each
 * row's text is put in the failure trace. The Base64 tests pair the decoder with the encoder, so
 * an error in one shows against the other as well as against fixed strings. The number tests run
 * from the double reader to the 32-bit one, which adds cutting and clamping.
 */
#include "platform/TextDecoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Base64, DecodesTheStandardAlphabet) {
    // Four characters carry three bytes, six bits apiece. For "TWE=" the values are 19, 22 and 4:
    // 19 * 4 + 22 / 16 gives 77, "M", and the low four bits of 22 with the top four of 4 give 97,
    // "a". The two bits left over are dropped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"TQ==", "M"},
        {"TWE=", "Ma"},
        {"TWFu", "Man"},
        {"TWFuTQ", "ManM"},          // padding may be left out
        {"TWFu\r\nTWFu", "ManMan"},  // line ends and other characters outside the alphabet are skipped
        {" T W F u ", "Man"},
        {"TWFu=TWFu", "Man"},        // the first "=" ends the data
        {"TWFuT", "Man"},            // a lone last character holds no whole byte
        {"+/+/", "\xFB\xFF\xBF"},
        {"AAAA", std::string(3, '\0')},
        {"UmJCRgAAAAE=", std::string("RbBF\0\0\0\x01", 8)},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64::Decode(text), bytes);
    }
}

TEST(Base64, AllByteValuesSurviveAndOutputStaysSmall) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    // The three lengths leave remainders 1, 0 and 2 when divided by 3, so the encoded text ends in
    // "==", in no padding and in "=" respectively.
    for (size_t length : {256u, 255u, 254u}) {
        const std::string encoded = Base64::Encode(bytes.substr(0, length));
        EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos) << "one line";
        EXPECT_EQ(Base64::Decode(encoded), bytes.substr(0, length));
    }
    // 1000 characters hold 1000 / 4 * 3 = 750 bytes. The bound keeps the result from carrying
    // spare bytes past the decoded data.
    EXPECT_LE(Base64::Decode(std::string(1000, 'A')).size(), 750u);
}

TEST(Base64, EncodesPaddedOnOneLineAndDecodesBack) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64::Encode(bytes), text);
        EXPECT_EQ(Base64::Decode(text), bytes);
    }
}

TEST(LeadingNumber, ReadsTheLongestNumericPrefix) {
    // Reading stops at the first character that cannot continue the number, so "0x10" gives 0 and
    // "1,2" gives 1. An exponent counts when digits follow it: "1e+" falls back to 1. Values too
    // large for a double become the largest finite one, not infinity.
    const std::vector<std::pair<std::string, double>> cases = {
        {"", 0},       {"abc", 0},    {"12", 12},         {"  \t-5", -5},  {"+7", 7},
        {"12 (x", 12}, {"2.7", 2.7},  {".5", 0.5},        {"5.", 5},       {".", 0},
        {"-", 0},      {"1e3", 1000}, {"1e", 1},          {"1e+", 1},      {"2E-1", 0.2},
        {"e5", 0},     {"0x10", 0},   {"1,2", 1},         {"007", 7},      {"- 3", 0},
        {"1e400", std::numeric_limits<double>::max()},    {"-1e99999999999", -std::numeric_limits<double>::max()},
        {"1e-400", 0}, {"0.0000e999999", 0},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(Strings::LeadingNumber(text), value);
    }
}

TEST(LeadingNumber, Int32IsCutTowardZeroAndHeldToItsRange) {
    // The fraction is dropped, not rounded, so "-2.9" gives -2. A value past either end is held
    // there: "2147483648" is one too many and gives 2147483647. The exponent is applied before the
    // cut, which is why ".5e1" is 5 and not 0.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"-5", -5},
        {"2.9", 2},
        {"-2.9", -2},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", std::numeric_limits<int32_t>::max()},
        {"99999999999999999999", std::numeric_limits<int32_t>::max()},
        {"-1e30", std::numeric_limits<int32_t>::min()},
        {"134217984", 134217984},
        // Short digit runs, and what must not be taken for one.
        {"12 (x", 12},
        {" +7", 7},
        {"007", 7},
        {"-0", 0},
        {"123456789", 123456789},
        {"999999999", 999999999},
        {"12a", 12},
        {"1e3", 1000},
        {"5.9", 5},
        {"- 3", 0},
        // Ten digits and more, up to where a double no longer holds them exactly.
        {"1768125236", 1768125236},
        {"-2147483649", std::numeric_limits<int32_t>::min()},
        {"999999999999999999", std::numeric_limits<int32_t>::max()},
        {"-0000000000000000000007", -7},
        // No digits: no number, unless a fraction follows.
        {"(x", 0},
        {"", 0},
        {".5e1", 5},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Strings::LeadingInt32(text), value);
    }
}

}  // namespace
