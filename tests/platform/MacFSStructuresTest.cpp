/*
 * Checks that the Mac file system structures turn into exactly the bytes the Mac laid out, and
 * back. StringValue and SetStringValue work on whole strings in either byte order, Read and Write
 * work at an offset in a MemoryBlock and follow its order, and EndianSwap reverses each field in
 * place. Offsets are tested by filling one field at a time with a marker, sizes and swaps by
 * records with known bytes. The last test covers names, which have fixed room and must be cut to
 * fit.
 */
#include "platform/MacFSStructures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

using namespace MacFS;

namespace {

// Every byte differs from the others and from zero, so a field at the wrong place, of the wrong
// width or in the wrong order changes the result. Narrower fields keep the low bytes: a 16-bit
// field holds 0x0201.
constexpr uint64_t kMarker = 0x0807060504030201ull;  // little-endian bytes 01 02 03 ...

// One field: where its bytes lie, and the structure's bytes (little- and big-endian) when only
// that field holds the marker.
struct FieldCase {
    const char* name;
    size_t offset;
    size_t size;
    // A function, since the cases have different structure types and could not otherwise share one
    // table.
    std::function<std::pair<std::string, std::string>()> encode;
};

// The field may be a nested member or an array element, such as finderInfo.fdType or
// fdReserved[2]. For an element of std::array decltype gives a reference, which must be removed
// before the cast. The structure is not cleared here: its own initialisers have to make the other
// fields zero, or the comparison fails.
#define FIELD(Type, field, offset)                                                 \
    FieldCase {                                                                    \
        #Type "." #field, offset, sizeof(Type{}.field), [] {                       \
            Type structure;                                                        \
            structure.field = static_cast<std::remove_reference_t<decltype(structure.field)>>(kMarker); \
            return std::pair{structure.StringValue(true), structure.StringValue(false)}; \
        }                                                                          \
    }

// The marker's lowest byte is 1, so a field of two bytes reads 01 02 in little-endian order and 02
// 01 in big-endian order.
std::string markerBytes(size_t size, bool littleEndian) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(littleEndian ? i + 1 : size - i);
    return bytes;
}

TEST(MacFSStructures, EveryFieldLiesAtItsOffset) {
    // Offsets of nested fields are sums: finderInfo starts at 72 and fdFldr lies 14 bytes into it,
    // giving 86. A new field needs a line here, since nothing else ties it to its place.
    const FieldCase cases[] = {
        FIELD(UTCDateTime, highSeconds, 0), FIELD(UTCDateTime, lowSeconds, 2), FIELD(UTCDateTime, fraction, 6),
        FIELD(BSDInfo, ownerID, 0), FIELD(BSDInfo, groupID, 4), FIELD(BSDInfo, adminFlags, 8),
        FIELD(BSDInfo, ownerFlags, 9), FIELD(BSDInfo, fileMode, 10), FIELD(BSDInfo, special, 12),
        FIELD(FInfo, fdType, 0), FIELD(FInfo, fdCreator, 4), FIELD(FInfo, fdFlags, 8), FIELD(FInfo, fdLocation, 10),
        FIELD(FInfo, fdFldr, 14),
        FIELD(FXInfo, fdIconID, 0), FIELD(FXInfo, fdReserved[0], 2), FIELD(FXInfo, fdReserved[2], 6),
        FIELD(FXInfo, fdScript, 8), FIELD(FXInfo, fdXFlags, 9), FIELD(FXInfo, fdComment, 10),
        FIELD(FXInfo, fdPutAway, 12),
        FIELD(FSCatalogInfo, nodeFlags, 0), FIELD(FSCatalogInfo, volume, 2), FIELD(FSCatalogInfo, parentDirID, 4),
        FIELD(FSCatalogInfo, nodeID, 8), FIELD(FSCatalogInfo, sharingFlags, 12),
        FIELD(FSCatalogInfo, userPrivileges, 13), FIELD(FSCatalogInfo, reserved1, 14),
        FIELD(FSCatalogInfo, reserved2, 15), FIELD(FSCatalogInfo, createDate.highSeconds, 16),
        FIELD(FSCatalogInfo, contentModDate.lowSeconds, 26), FIELD(FSCatalogInfo, attributeModDate.fraction, 38),
        FIELD(FSCatalogInfo, accessDate.highSeconds, 40), FIELD(FSCatalogInfo, backupDate.fraction, 54),
        FIELD(FSCatalogInfo, permissions.ownerID, 56), FIELD(FSCatalogInfo, permissions.special, 68),
        FIELD(FSCatalogInfo, finderInfo.fdType, 72), FIELD(FSCatalogInfo, finderInfo.fdFldr, 86),
        FIELD(FSCatalogInfo, extFinderInfo.fdIconID, 88), FIELD(FSCatalogInfo, extFinderInfo.fdPutAway, 100),
        FIELD(FSCatalogInfo, dataLogicalSize, 104), FIELD(FSCatalogInfo, dataPhysicalSize, 112),
        FIELD(FSCatalogInfo, rsrcLogicalSize, 120), FIELD(FSCatalogInfo, rsrcPhysicalSize, 128),
        FIELD(FSCatalogInfo, valence, 136), FIELD(FSCatalogInfo, textEncodingHint, 140),
        FIELD(LSItemInfoRecord, flags, 0), FIELD(LSItemInfoRecord, filetype, 4), FIELD(LSItemInfoRecord, creator, 8),
        FIELD(LSItemInfoRecord, extension, 12), FIELD(LSItemInfoRecord, iconFileName, 16),
        FIELD(LSItemInfoRecord, kindID, 20),
        FIELD(FSSearchParams, searchTime, 0), FIELD(FSSearchParams, searchBits, 4),
        FIELD(FSSearchParams, searchNameLength, 8), FIELD(FSSearchParams, searchName, 12),
        FIELD(FSSearchParams, searchInfo1, 16), FIELD(FSSearchParams, searchInfo2, 20),
        FIELD(FSCatalogBulkParam, ioResult, 16), FIELD(FSCatalogBulkParam, containerChanged, 18),
        FIELD(FSCatalogBulkParam, iterator, 24), FIELD(FSCatalogBulkParam, maximumItems, 32),
        FIELD(FSCatalogBulkParam, actualItems, 36), FIELD(FSCatalogBulkParam, whichInfo, 40),
        FIELD(FSCatalogBulkParam, catalogInfo, 44), FIELD(FSCatalogBulkParam, names, 56),
        FIELD(FSCatalogBulkParam, searchParams, 60),
        FIELD(FSSpec, vRefNum, 0), FIELD(FSSpec, parID, 2), FIELD(FSSpec, name[0], 6), FIELD(FSSpec, name[63], 69),
        FIELD(HFSUniStr255, length, 0), FIELD(HFSUniStr255, unicode[254], 510),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [little, big] = c.encode();
        // The field has to lie inside the encoded text. Otherwise replace would throw or lengthen
        // the expected strings, and the failure would no longer point at the field.
        ASSERT_GE(little.size(), c.offset + c.size);
        // All bytes outside the field are expected to be zero, so a field that spills into its
        // neighbours or into padding is caught as well.
        std::string expectedLittle(little.size(), '\0'), expectedBig(little.size(), '\0');
        expectedLittle.replace(c.offset, c.size, markerBytes(c.size, true));
        expectedBig.replace(c.offset, c.size, markerBytes(c.size, false));
        EXPECT_EQ(little, expectedLittle);
        EXPECT_EQ(big, expectedBig);
    }
}

// The layouts are packed to two bytes: UTCDateTime is 2 + 4 + 2 = 8 bytes with a 32-bit value at
// offset 2, where a C++ compiler would normally leave a gap. FSSpec is 2 + 4 + 64 = 70 bytes and
// HFSUniStr255 is 2 + 255 * 2 = 512.
TEST(MacFSStructures, SizesAreTheMacs) {
    EXPECT_EQ(UTCDateTime{}.StringValue(true).size(), 8u);
    EXPECT_EQ(BSDInfo{}.StringValue(true).size(), 16u);
    EXPECT_EQ(FInfo{}.StringValue(true).size(), 16u);
    EXPECT_EQ(FXInfo{}.StringValue(true).size(), 16u);
    EXPECT_EQ(FSCatalogInfo{}.StringValue(true).size(), 144u);
    EXPECT_EQ(LSItemInfoRecord{}.StringValue(true).size(), 24u);
    EXPECT_EQ(FSSearchParams{}.StringValue(true).size(), 24u);
    EXPECT_EQ(FSCatalogBulkParam{}.StringValue(true).size(), 64u);
    EXPECT_EQ(FSSpec{}.StringValue(true).size(), 70u);
    EXPECT_EQ(HFSUniStr255{}.StringValue(true).size(), 512u);
}

// A catalog record whose 144 bytes, little-endian, are 0, 1, 2, ...
FSCatalogInfo countingRecord() {
    std::string bytes;
    // There are 144 bytes, fewer than 256, so each byte's value is also its offset, and expected
    // values can be worked out from the field's place.
    for (size_t i = 0; i < FSCatalogInfo::kSize; ++i) bytes += static_cast<char>(i);
    FSCatalogInfo info;
    info.SetStringValue(true, bytes);
    return info;
}

TEST(MacFSStructures, StringValueRoundTripsInBothOrders) {
    const FSCatalogInfo original = countingRecord();
    EXPECT_EQ(original.StringValue(true)[5], '\x05') << "True gives the bytes as held";
    // permissions starts at 56 and fileMode lies 10 bytes into it, so its bytes are 66 and 67, or
    // 0x42 and 0x43. Read with the low byte first that is 0x4342.
    EXPECT_EQ(original.permissions.fileMode, 0x4342);

    FSCatalogInfo copy;
    copy.SetStringValue(false, original.StringValue(false));
    EXPECT_EQ(copy, original) << "read with False, written back with False: unchanged";

    // The swap works on a copy because StringValue(false) must leave the original unchanged, and
    // the original is compared again below.
    FSCatalogInfo swapped = original;
    swapped.EndianSwap();
    EXPECT_EQ(swapped.StringValue(true), original.StringValue(false)) << "False reads a swapped copy";
    // Bytes 0 and 1 were held as 0x0100 and are now 0x0001.
    EXPECT_EQ(swapped.nodeFlags, 0x0001);
    EXPECT_EQ(swapped.sharingFlags, original.sharingFlags) << "single bytes stay";
    // The field starts at byte 104, which is 0x68, and the swap puts that byte first. Swapping two
    // 32-bit halves separately would put 0x6B first.
    EXPECT_EQ(swapped.dataLogicalSize, 0x68696A6B6C6D6E6Full) << "sizes swap as 64-bit values";
    swapped.EndianSwap();
    EXPECT_EQ(swapped, original);

    // One byte less than the record needs.
    EXPECT_THROW(copy.SetStringValue(true, std::string(143, '\0')), OutOfBoundsException);
}

TEST(MacFSStructures, SwapsFollowTheFieldList) {
    FInfo finder;
    // Two separate 16-bit swaps would give 0x01000200. Code that takes the point apart must
    // therefore do so before a swap or allow for the exchanged halves.
    finder.fdLocation = 0x00010002;  // v 1, h 2, held as one 32-bit value
    finder.EndianSwap();
    EXPECT_EQ(finder.fdLocation, 0x02000100u) << "swapped as one value, not as two 16-bit values";

    FXInfo extended;
    // Array elements are swapped one by one and keep their order, and the single byte fdScript
    // does not change.
    extended.fdReserved = {0x0102, 0x0304, 0x0506};
    extended.fdScript = 7;
    extended.EndianSwap();
    EXPECT_EQ(extended.fdReserved, (std::array<int16_t, 3>{0x0201, 0x0403, 0x0605}));
    EXPECT_EQ(extended.fdScript, 7);

    LSItemInfoRecord record;
    // The text contains zero bytes, so its length is given. The twelve zeros after it fill the
    // record to its 24 bytes. Read as big-endian, "TEXT" becomes 0x54455854, with the first letter
    // in the highest byte.
    record.SetStringValue(false, std::string("\x00\x00\x00\x02" "TEXTttxt", 12) + std::string(12, '\0'));
    EXPECT_EQ(record.flags, 2u);
    EXPECT_EQ(record.filetype, 0x54455854u);
    EXPECT_EQ(record.creator, 0x74747874u);
}

TEST(MacFSStructures, ReadAndWriteFollowTheBlocksOrderAndBounds) {
    MemoryBlock block(200);
    block.LittleEndian = false;
    // The seconds have 48 bits and are split into a high part of 16 and a low part of 32: here 1
    // and 2, followed by the fraction.
    UTCDateTime date = UTCDateTime::Make(0x0000'0001'0000'0002ull, 0xFFFF);
    date.Write(block, 100);
    EXPECT_EQ(block.StringValue(100, 8), std::string("\x00\x01\x00\x00\x00\x02\xFF\xFF", 8));
    EXPECT_EQ(UTCDateTime::Read(block, 100).Seconds(), 0x1'0000'0002ull);
    // 57 + 144 is 201, one byte past the block, and so is 193 + 8 below.
    EXPECT_THROW(FSCatalogInfo::Read(block, 57), OutOfBoundsException);
    EXPECT_THROW(date.Write(block, 193), OutOfBoundsException);
    // SIZE_MAX - 3 + 144 wraps round to 140, which would look as if it fitted. The bounds check
    // must not rely on that plain sum.
    EXPECT_THROW(FSCatalogInfo::Read(block, SIZE_MAX - 3), OutOfBoundsException);
}

TEST(MacFSStructures, NamesAreCutWhereTheyMust) {
    EXPECT_EQ(HFSUniStr255::FromUTF8("deep.rbp").length, 8u);
    EXPECT_EQ(HFSUniStr255::FromUTF8("Caf\xC3\xA9").ToUTF8(), "Caf\xC3\xA9");

    // 254 letters and a character of two units: the pair does not fit, and is not split.
    const std::string smiley = "\xF0\x9F\x98\x80";
    // 254 units and the pair make 256, one more than there is room for. Keeping half of the pair
    // would leave text that cannot be turned back into UTF-8.
    const HFSUniStr255 cut = HFSUniStr255::FromUTF8(std::string(254, 'a') + smiley);
    EXPECT_EQ(cut.length, 254u);
    EXPECT_EQ(HFSUniStr255::FromUTF8(std::string(300, 'b')).length, 255u);

    // The count can come from foreign bytes, so ToUTF8 must limit it before reading the array of
    // 255 units.
    HFSUniStr255 lying = HFSUniStr255::FromUTF8(std::string(255, 'c'));
    lying.length = 0xFFFF;
    EXPECT_EQ(lying.ToUTF8(), std::string(255, 'c')) << "a count above 255 counts as 255";

    FSSpec spec;
    spec.SetName(std::string(70, 'x'));
    // The first byte holds the length and the other 63 the characters, so a longer name is cut.
    EXPECT_EQ(spec.name[0], 63);
    spec.SetName("Caf\xC3\xA9");
    // The accented letter is the fourth character and takes one byte here, though two in UTF-8.
    // The shorter name also replaces a full one, so Name must go by the length byte.
    EXPECT_EQ(spec.name[4], 0x8E) << "Mac Roman";
    EXPECT_EQ(spec.Name(), "Caf\xC3\xA9");
}

}  // namespace
