/*
 * Exercises MemoryBlock as a bounds-checked byte buffer, and BigEndian as its counterpart for
 * plain strings. Numbers written through the setters are checked both by reading them back and by
 * looking at the raw bytes, so a matching mistake in reader and writer would still show. The
 * growth test keeps a std::string in step with the block as a model. The last MemoryBlock test
 * runs a table of accesses that must each raise OutOfBoundsException and leave the block as it
 * was.
 */
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/RuntimeException.h"

namespace {

constexpr size_t kMax = std::numeric_limits<size_t>::max();

TEST(MemoryBlock, ReadsAndWritesInEitherByteOrder) {
    MemoryBlock block(16);
    block.SetUInt32Value(0, 0x01020304u);
    block.SetUInt16Value(4, 0xA0B0u);
    block.SetDoubleValue(8, 1.5);
    EXPECT_EQ(block.StringValue(0, 6), std::string("\x01\x02\x03\x04\xA0\xB0"));
    EXPECT_EQ(block.Int16Value(4), static_cast<int16_t>(0xA0B0));
    // 1.5 is 0x3FF8000000000000 as an IEEE double, so big-endian storage starts with 3F F8.
    EXPECT_EQ(block.StringValue(8, 2), std::string("\x3F\xF8"));
    EXPECT_EQ(block.DoubleValue(8), 1.5);

    // The flag changes how bytes are interpreted, not the bytes already stored: 01 02 03 04 now
    // reads as 0x04030201.
    block.LittleEndian = true;
    EXPECT_EQ(block.UInt32Value(0), 0x04030201u);
    block.SetUInt16Value(0, 0x1122u);
    EXPECT_EQ(block.Byte(0), 0x22);
    EXPECT_EQ(block.Byte(1), 0x11);
    block.SetUInt64Value(8, 0x0102030405060708ull);
    EXPECT_EQ(block.Byte(8), 0x08);
    EXPECT_EQ(block.UInt64Value(8), 0x0102030405060708ull);
}

TEST(MemoryBlock, StringsAndPascalStrings) {
    // The literal is split because a, b and c are hex digits and would otherwise be taken into the
    // \x03 escape.
    MemoryBlock block(std::string_view("\x03" "abcdef", 7));
    EXPECT_EQ(block.PString(0), "abc");
    block.SetStringValue(4, "XYZ");
    EXPECT_EQ(block.Bytes(), std::string("\x03" "abcXYZ"));
    // An offset equal to the size is valid for zero bytes; one step further raises, as the table
    // below checks with offset 9 in 8 bytes.
    EXPECT_EQ(block.StringValue(7, 0), "");
    block.Resize(9);
    EXPECT_EQ(block.Size(), 9u);
    EXPECT_EQ(block.Byte(8), 0);
    EXPECT_EQ(MemoryBlock::FromBytes("ab")->Size(), 2u);
}

TEST(MemoryBlock, AppendGrowsAndResizeZeroesWhatItAdds) {
    MemoryBlock block;
    std::string expected;
    for (int round = 0; round < 40; ++round) {  // through several doublings of the buffer
        const std::string piece(static_cast<size_t>(round % 7), static_cast<char>('a' + round % 26));
        // Append returns the offset where the piece starts, which is the size before the call.
        // Every seventh piece is empty and must leave the size alone.
        EXPECT_EQ(block.Append(piece), expected.size());
        expected += piece;
    }
    EXPECT_EQ(block.Bytes(), expected);
    EXPECT_EQ(block.Append(block.Bytes()), expected.size()) << "a view of its own bytes";
    EXPECT_EQ(block.Bytes(), expected + expected);

    block.Resize(3);  // shrinks within the buffer; growing again must not bring the old bytes back
    block.Resize(6);
    EXPECT_EQ(block.Bytes(), expected.substr(0, 3) + std::string(3, '\0'));
    block.Append("xyz");
    EXPECT_EQ(block.StringValue(6, 3), "xyz");

    auto filled = MemoryBlock::ForOverwrite(4);
    std::memcpy(filled->WritableData(), "wxyz", 4);
    EXPECT_EQ(filled->Bytes(), "wxyz");
    EXPECT_EQ(MemoryBlock(*filled).Bytes(), "wxyz") << "a copy holds the bytes";
}

TEST(MemoryBlock, EveryAccessOutsideTheBlockRaises) {
    MemoryBlock block(8);
    MemoryBlock pascal(std::string_view("\x05" "ab", 3));  // length byte promises more than there is
    // Offsets near SIZE_MAX catch checks that add before comparing: kMax - 3 plus the 8 bytes of a
    // double wraps to 4, which looks as if it lay inside the block.
    const std::pair<const char*, std::function<void()>> accesses[] = {
        {"Byte at size", [&] { block.Byte(8); }},
        {"SetByte at size", [&] { block.SetByte(8, 1); }},
        {"UInt16 across end", [&] { block.UInt16Value(7); }},
        {"UInt32 across end", [&] { block.UInt32Value(5); }},
        {"SetUInt32 across end", [&] { block.SetUInt32Value(6, 1); }},
        {"UInt64 across end", [&] { block.UInt64Value(1); }},
        {"Double near SIZE_MAX", [&] { block.DoubleValue(kMax - 3); }},
        {"UInt32 at SIZE_MAX", [&] { block.UInt32Value(kMax); }},
        {"SetUInt16 near SIZE_MAX", [&] { block.SetUInt16Value(kMax - 1, 1); }},
        {"StringValue wrapping length", [&] { block.StringValue(1, kMax); }},
        {"StringValue offset past end", [&] { block.StringValue(9, 0); }},
        {"SetStringValue across end", [&] { block.SetStringValue(6, "abc"); }},
        {"PString at SIZE_MAX", [&] { block.PString(kMax); }},
        {"PString longer than block", [&] { pascal.PString(0); }},
        {"empty block", [] { MemoryBlock().Byte(0); }},
        {"BigEndian read near SIZE_MAX", [] { BigEndian::ReadUInt32("abcd", kMax - 2); }},
        {"BigEndian read across end", [] { BigEndian::ReadUInt16("a", 0); }},
    };
    for (const auto& [name, access] : accesses) {
        SCOPED_TRACE(name);
        EXPECT_THROW(access(), OutOfBoundsException);
    }
    EXPECT_EQ(block.Bytes(), std::string(8, '\0')) << "a refused write changes nothing";
}

TEST(BigEndian, AppendsAndReads) {
    std::string bytes;
    BigEndian::AppendUInt16(bytes, 0x0102);
    BigEndian::AppendUInt32(bytes, 0x03040506u);
    EXPECT_EQ(bytes, "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(BigEndian::ReadUInt16(bytes, 0), 0x0102);
    EXPECT_EQ(BigEndian::ReadUInt32(bytes, 2), 0x03040506u);
}

}  // namespace
