#include "platform/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Short pieces are moved by overlapping loads and stores: every length must come out exact, with
// nothing written after the piece.
TEST(ByteBuffer, PutCopiesEveryLengthExactly) {
    std::string source;
    for (int byte = 0; byte < 40; ++byte) {
        source += static_cast<char>('A' + byte);
    }
    for (size_t size = 0; size <= source.size(); ++size) {
        std::string target(source.size() + 8, '.');
        char* const end = ByteBuffer::Put(target.data() + 1, std::string_view(source).substr(source.size() - size));
        EXPECT_EQ(end, target.data() + 1 + size);
        EXPECT_EQ(target, "." + source.substr(source.size() - size) + std::string(target.size() - 1 - size, '.'))
            << size;
    }
}

}  // namespace
