// The values a reader makes keep their bytes: numbers share places within one block only, and a
// block given up by Restart stays as it was for the views that hold it.

#include "readers/MadeValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/KeltoHelperText.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Around the ends of the small numbers' places and far from them, each twice.
const std::vector<int32_t> kNumbers = {-2, -1, 0, 1, 72, 254, 255, 256, kMin, kMax, 100000721,
                                       255, 254, 1, 0, -1, -2, kMin, kMax, 100000721, 72, 256};

int32_t numberAt(MadeValues& made, size_t offset) { return made.View(offset, 4).AsInt(); }

TEST(MadeValuesTest, NumbersReadBackInEveryParse) {
    MadeValues made;
    for (int parse = 0; parse < 2; ++parse) {
        SCOPED_TRACE(parse);
        made.Restart();
        // Other bytes first, so that a place kept from the last parse would show them.
        made.Append(std::string(parse == 0 ? 3 : 41, 'x'));
        for (const int32_t number : kNumbers) {
            EXPECT_EQ(numberAt(made, made.AppendInt(number)), number) << number;
        }
    }
}

TEST(MadeValuesTest, ViewsKeepTheBlockOfTheirParse) {
    MadeValues made;
    made.Restart();
    const KeltoDataRef zero = made.AddInt(0);
    const KeltoDataRef word = made.Add("word");
    made.Restart();
    made.Append("other bytes");
    EXPECT_EQ(made.AddInt(0).AsInt(), 0);
    EXPECT_EQ(zero.AsInt(), 0);
    EXPECT_EQ(word.Bytes(), "word");
}

TEST(MadeValuesTest, HexadecimalTextAsHexToStrDecodesIt) {
    MadeValues made;
    made.Restart();
    for (const std::string hex : {"48690", "00ff", "zz41", "", "7"}) {
        SCOPED_TRACE(hex);
        const std::string bytes = KeltoHelper::HexToStr(hex);
        const size_t offset = made.AppendHex(hex);
        EXPECT_EQ(made.View(offset, bytes.size()).Bytes(), bytes);
    }
}

}  // namespace
