#include <gtest/gtest.h>

#include <string>

#include "platform/ByteWords.h"

namespace {

TEST(ByteWords, SameBytesOverWordsTailsAndLengths) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "abcdef", false},  // a prefix is not the same text, whichever side is shorter
        {"abcdef", "abc", false},
        {"abcdefgh", "abcdefgh", true},
        {"abcdefghij", "abcdefghiX", false},  // differs only in the overlapping last word
        {"abcdefghij", "Xbcdefghij", false},  // differs only in the first word
        {"abcdefghij", "abcdefgh", false},
        {"PropertyDescriptionText", "PropertyDescriptionText", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(ByteWords::SameBytes(c.a, c.b), c.same);
    }
}

}  // namespace
