/*
 * Exercises three small helpers: building a text from repeated copies, adding to and subtracting
 * from a 32-bit integer in place, and a weak link that hands out its target while it lives.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "foundation/Basics.h"
#include "foundation/MyWeakRef.h"
#include "foundation/StringUtils.h"
#include "platform/RuntimeException.h"

namespace {

TEST(StringsRepeat, RepeatsWholeCopies) {
    struct Case {
        const char* text;
        int32_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"ab", 3, "ababab"},
        {"ab", 1, "ab"},
        {"ab", 0, ""},
        {"ab", -4, ""},
        {"", 7, ""},
        {"****", 5, "********************"},
        {"\t", 3, "\t\t\t"},
        {"abc", 5, "abcabcabcabcabc"},  // accumulator 3, 6, 12, 24, cut to 15
        {"\xE2\x80\xA2", 3, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"},  // by characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " x " + std::to_string(c.count));
        EXPECT_EQ(Strings::Repeat(c.text, c.count), c.expected);
    }
}

TEST(StringsRepeat, RefusesResultsBeyondTheLengthLimit) {
    // 2^31 - 1 characters is allowed in principle; one more is refused before any memory is used.
    EXPECT_THROW(Strings::Repeat("ab", INT32_MAX / 2 + 1), OutOfBoundsException);
    // Two characters times 2147483647 makes 4294967294, which would come out as -2 in 32 bits, so
    // the length test must not rely on a 32-bit product: a negative length would slip past a plain
    // upper bound.
    EXPECT_THROW(Strings::Repeat("\xE2\x80\xA2x", INT32_MAX), OutOfBoundsException);
}

TEST(Basics, IncAndDecWrapAround) {
    // One step past INT32_MAX lands on INT32_MIN and one step back returns, where plain signed
    // addition in C++ would be undefined behavior.
    int32_t value = INT32_MAX;
    Basics::Inc(value, 1);
    EXPECT_EQ(value, INT32_MIN);
    Basics::Dec(value, 1);
    EXPECT_EQ(value, INT32_MAX);
    value = 2;
    Basics::Inc(value, 1);
    Basics::Dec(value, 5);
    EXPECT_EQ(value, -2);
}

TEST(MyWeakRef, YieldsTheLiveTargetAndNothingOnceItIsGone) {
    auto target = std::make_shared<std::string>("parent");
    const MyWeakRef<std::string> link(target);
    EXPECT_EQ(link.Value(), target);
    EXPECT_EQ(target.use_count(), 1);  // the link holds no strong reference
    // Dropping the sole owner destroys the string; the link then yields null instead of a dangling
    // pointer.
    target.reset();
    EXPECT_EQ(link.Value(), nullptr);
    EXPECT_EQ(MyWeakRef<std::string>().Value(), nullptr);
}

}  // namespace
