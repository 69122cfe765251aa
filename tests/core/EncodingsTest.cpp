#include <gtest/gtest.h>

#include "core/KeltoHelperEncodings.h"
#include "platform/TextEncoding.h"

namespace {

TEST(EncodingsTest, StoredCodes) {
    EXPECT_EQ(KeltoHelper::Encoding(0), nullptr);  // none given, although Mac Roman's code is 0
    EXPECT_EQ(KeltoHelper::Encoding(134217984), TextEncoding::UTF8());
    // The top two bits do not count.
    EXPECT_EQ(KeltoHelper::Encoding(static_cast<int32_t>(0xC8000100u)), TextEncoding::UTF8());
    EXPECT_EQ(KeltoHelper::Encoding(0x48000100), TextEncoding::UTF8());
    EXPECT_EQ(KeltoHelper::Encoding(0x0A01), TextEncoding::ShiftJIS());
    EXPECT_EQ(KeltoHelper::Encoding(0x0500), TextEncoding::WindowsLatin1());
    // Only the whole code 0 means none: with a top bit set it names Mac Roman.
    EXPECT_EQ(KeltoHelper::Encoding(0x40000000), TextEncoding::MacRoman());
    EXPECT_EQ(KeltoHelper::Encoding(0x7777), nullptr);  // an encoding the registry does not know
}

}  // namespace
