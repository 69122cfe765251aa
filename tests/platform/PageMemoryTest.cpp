/*
 * Checks that page regions come zeroed and writable over their whole rounded size, and that those
 * of 2 MiB or more start on a 2 MiB boundary.
 */
#include "platform/PageMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

TEST(PageMemory, RegionsAreWholePagesZeroedAndHugeOnesAligned) {
    EXPECT_EQ(PageMemory::RoundUp(1), 4096u);
    EXPECT_EQ(PageMemory::RoundUp(kHugePage), kHugePage);
    EXPECT_EQ(PageMemory::RoundUp(kHugePage + 1), 2 * kHugePage);

    for (const size_t bytes : {size_t{100}, kHugePage, kHugePage + 12345}) {
        SCOPED_TRACE(bytes);
        auto* region = static_cast<unsigned char*>(PageMemory::AllocatePages(bytes));
        ASSERT_NE(region, nullptr);
        if (bytes >= kHugePage) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % kHugePage, 0u);
        }
        const size_t size = PageMemory::RoundUp(bytes);
        EXPECT_TRUE(std::all_of(region, region + size, [](unsigned char byte) { return byte == 0; }));
        region[0] = 1;
        // Touches the last byte of the rounded size, not of the request: for 100 bytes that is
        // offset 4095.
        region[size - 1] = 2;
        PageMemory::FreePages(region, bytes);
    }
}

}  // namespace
