#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace {

// Every length up to a few words, at every alignment, with a byte beyond ASCII at every place: the
// words, their overlapping last word and the short halves each find it.
TEST(Text, IsASCIIFindsAByteBeyondASCIIAtEveryPlace) {
    constexpr size_t MaxLength = 40;
    constexpr size_t Alignments = 8;
    std::string buffer(Alignments + MaxLength, 'a');
    for (size_t start = 0; start < Alignments; ++start) {
        for (size_t length = 0; length <= MaxLength; ++length) {
            const std::string_view text(buffer.data() + start, length);
            EXPECT_TRUE(Strings::IsASCII(text)) << start << "+" << length;
            for (size_t place = 0; place < length; ++place) {
                for (const char beyond : {'\x80', '\xFF'}) {
                    buffer[start + place] = beyond;
                    EXPECT_FALSE(Strings::IsASCII(text)) << start << "+" << length << " at " << place;
                    buffer[start + place] = '\x7F';
                    EXPECT_TRUE(Strings::IsASCII(text)) << start << "+" << length << " at " << place;
                    buffer[start + place] = 'a';
                }
            }
        }
    }
}

}  // namespace
