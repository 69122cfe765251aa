/*
 * Checks how search criteria end up in a raw 24-byte parameter block and the buffers it refers to.
 * Results are read from two sides: through the getters, and through structures decoded from the
 * bytes. Criteria sit in two catalog records, the first for values or lower bounds and the second
 * for masks or upper bounds, while bits in the block say which of them count. A new block has no
 * records, so a test must set something before it looks inside them.
 */
#include "foundation/MacFSSearchParams.h"

#include <gtest/gtest.h>

#include "platform/MacFSStructures.h"
#include "platform/RuntimeException.h"

using namespace MacFS;

namespace {

constexpr double k2000 = 3029529600.0;  // 1 January 2000, 00:00:00 UTC, in seconds since 1904

FSSearchParams fieldsOf(const SearchParams& params) { return FSSearchParams::Read(params, 0); }
// Needs an existing record: Buffer answers nullptr on a new block, so a setter that creates the
// records must have run before.
FSCatalogInfo record(const SearchParams& params, uint32_t handle) {
    return FSCatalogInfo::Read(*params.Buffer(handle), 0);
}

TEST(MacFSSearchParams, ANewBlockAsksForNothing) {
    const SearchParams params;
    EXPECT_EQ(params.Size(), 24u);
    EXPECT_EQ(params.Bytes(), std::string(24, '\0'));
    EXPECT_EQ(params.Timeout(), 0);
    EXPECT_EQ(params.Name(), "");
    EXPECT_FALSE(params.IsPartialName());
    EXPECT_FALSE(params.CreationDateLower() || params.CreationDateUpper() || params.ModificationDateLower() ||
                 params.ModificationDateUpper());
    EXPECT_EQ(params.SizeLower(), 0u);
    EXPECT_EQ(params.SizeUpper(), 0u);
    EXPECT_FALSE(params.HasSizeRange() || params.NegatedSearch() || params.FindFolder() || params.EnableFindFolder());
    EXPECT_EQ(params.FileTypeCode(), 0u);
    EXPECT_EQ(params.CreatorCode(), 0u);
    EXPECT_EQ(params.Buffer(SearchParams::kInfo1Handle), nullptr);
}

TEST(MacFSSearchParams, TheNameIsKeptAsUTF16UnitsInHostOrder) {
    SearchParams params;
    // The accented letter is two bytes in UTF-8 but one UTF-16 unit, so five bytes give a length
    // of 4 and a buffer of 4 * 2 = 8 bytes.
    params.SetName("Caf\xC3\xA9", true);
    FSSearchParams fields = fieldsOf(params);
    EXPECT_EQ(fields.searchNameLength, 4u);
    EXPECT_EQ(fields.searchName, SearchParams::kNameHandle);
    EXPECT_EQ(fields.searchBits, fsSBPartialName);
    const MemoryBlock* units = params.Buffer(fields.searchName);
    ASSERT_TRUE(units);
    ASSERT_EQ(units->Size(), 8u);
    MemoryBlock host(units->Bytes());
    host.LittleEndian = kHostIsLittleEndian;
    EXPECT_EQ(host.UInt16Value(6), 0x00E9);
    EXPECT_EQ(params.Name(), "Caf\xC3\xA9");
    EXPECT_TRUE(params.IsPartialName());

    params.SetName("abc", false);
    fields = fieldsOf(params);
    EXPECT_EQ(fields.searchNameLength, 3u);
    EXPECT_EQ(fields.searchBits, fsSBPartialName | fsSBFullName) << "the other name bit stays";
    EXPECT_EQ(params.Name(), "abc");

    fields.searchNameLength = 4;  // one unit more than the buffer holds, written by hand
    // Name() holds the length field against the buffer: 4 units need 8 bytes but "abc" takes 6, so
    // it throws instead of reading past the end.
    fields.Write(params, 0);
    EXPECT_THROW(params.Name(), OutOfBoundsException);
    fields.searchNameLength = 3;
    fields.Write(params, 0);

    // An empty name withdraws the criterion altogether, including the partial-name bit that the
    // change to "abc" left behind.
    params.SetName("", false);
    fields = fieldsOf(params);
    EXPECT_EQ(fields.searchBits, 0u);
    EXPECT_EQ(fields.searchName, 0u);
    EXPECT_EQ(fields.searchNameLength, 0u);
    EXPECT_EQ(params.Name(), "");
    EXPECT_FALSE(params.IsPartialName());
    EXPECT_EQ(params.Buffer(SearchParams::kNameHandle), nullptr);
}

TEST(MacFSSearchParams, DatesAreSecondsSince1904InFortyEightBits) {
    // Dates are reduced to UTC, then split into a 16-bit high and a 32-bit low word. In the second
    // case the 7200 seconds added and the offset of 2 hours cancel out. 4294967296 is 2^32, so the
    // high word is 1 and the low word 0.
    const struct {
        const char* what;
        Date date;
        uint16_t highSeconds;
        uint32_t lowSeconds;
    } cases[] = {
        {"2000-01-01 UTC", Date(k2000, 0.0), 0, 0xB492F400u},
        {"the same moment in another zone", Date(k2000 + 2 * 3600, 2.0), 0, 0xB492F400u},
        {"2040-02-06 06:28:16 UTC", Date(4294967296.0, 0.0), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SearchParams params;
        params.SetCreationDateRange(c.date, c.date);
        const UTCDateTime lower = record(params, SearchParams::kInfo1Handle).createDate;
        // The upper bound is exclusive, hence stored a second earlier with the largest fraction.
        // For 2^32 this borrows from the high word: high 0, low 0xFFFFFFFF.
        const UTCDateTime upper = record(params, SearchParams::kInfo2Handle).createDate;
        EXPECT_EQ(lower.highSeconds, c.highSeconds);
        EXPECT_EQ(lower.lowSeconds, c.lowSeconds);
        EXPECT_EQ(lower.fraction, 0);
        EXPECT_EQ(upper.Seconds(), lower.Seconds() - 1) << "the last instant before the upper bound";
        EXPECT_EQ(upper.fraction, 0xFFFF);
        EXPECT_EQ(fieldsOf(params).searchBits, fsSBFlCrDat);
        ASSERT_TRUE(params.CreationDateLower());
        EXPECT_EQ(params.CreationDateLower()->UTCSeconds(), static_cast<double>(lower.Seconds()));
        // The getter does not add the second back, so passing its answer to the setter again would
        // move the bound one second earlier.
        EXPECT_EQ(params.CreationDateUpper()->UTCSeconds(), static_cast<double>(lower.Seconds() - 1));
    }
}

TEST(MacFSSearchParams, AMissingBoundIsStoredAsItsMarkerAndReadsBackNil) {
    SearchParams params;
    // A nil upper bound is stored as a reserved value, which the getter must recognise or it would
    // answer with a date far in the future.
    params.SetCreationDateRange(Date(k2000, 0.0), std::nullopt);
    const UTCDateTime upper = record(params, SearchParams::kInfo2Handle).createDate;
    EXPECT_EQ(upper.highSeconds, 0xFFFF);
    EXPECT_EQ(upper.lowSeconds, 0xFFFFFFFEu);
    EXPECT_EQ(upper.fraction, 0xFFFF);
    EXPECT_EQ(params.CreationDateUpper(), std::nullopt);
    ASSERT_TRUE(params.CreationDateLower());
    EXPECT_EQ(params.CreationDateLower()->UTCSeconds(), k2000);

    // The lower side needs no marker of that kind: nil is stored as 0 seconds, and 0 reads back as
    // nil.
    params.SetModificationDateRange(std::nullopt, Date(k2000, 0.0));
    EXPECT_EQ(params.ModificationDateLower(), std::nullopt) << "a lower bound of 0";
    EXPECT_EQ(params.ModificationDateUpper()->UTCSeconds(), k2000 - 1);

    // Both ranges share the same two records, so clearing one may touch only its own bit and date
    // fields.
    params.SetModificationDateRange(std::nullopt, std::nullopt);
    EXPECT_EQ(fieldsOf(params).searchBits, fsSBFlCrDat);
    EXPECT_EQ(record(params, SearchParams::kInfo1Handle).contentModDate, UTCDateTime{});
    EXPECT_EQ(record(params, SearchParams::kInfo2Handle).contentModDate, UTCDateTime{});
    EXPECT_EQ(params.CreationDateLower()->UTCSeconds(), k2000) << "the other range stays";

    SearchParams fresh;
    fresh.SetModificationDateRange(std::nullopt, std::nullopt);
    EXPECT_NE(fresh.Buffer(SearchParams::kInfo1Handle), nullptr) << "clearing a range creates the records";
    EXPECT_EQ(fieldsOf(fresh).searchBits, 0u);

    SearchParams outside;
    // Dates out of range are adjusted, not refused: -5000 becomes 0, and 1e20 lies far above 2^48,
    // about 2.8e14, so it ends up like nil.
    outside.SetCreationDateRange(Date(-5000.0, 0.0), Date(1e20, 0.0));
    EXPECT_EQ(record(outside, SearchParams::kInfo1Handle).createDate.Seconds(), 0u) << "before 1904 is 1904";
    EXPECT_EQ(outside.CreationDateUpper(), std::nullopt) << "past the 48 bits is no bound";
}

TEST(MacFSSearchParams, SizesFoldersAndCodes) {
    SearchParams params;
    // A range with its bounds reversed is dropped without an error. 0 to 0 is a valid range, so
    // zero bounds alone do not mean that none is set.
    params.SetSizeRange(100, 50);
    EXPECT_FALSE(params.HasSizeRange());
    EXPECT_EQ(params.SizeUpper(), 0u);
    params.SetSizeRange(0, 0);
    EXPECT_TRUE(params.HasSizeRange()) << "empty data forks only";
    params.SetSizeRange(0, 1000);
    EXPECT_EQ(params.SizeLower(), 0u);
    EXPECT_EQ(params.SizeUpper(), 1000u);
    EXPECT_EQ(record(params, SearchParams::kInfo2Handle).dataLogicalSize, 1000u);

    // With a size range set, a search for folders is ignored but one for files only is accepted.
    // The mask in the second record then selects the directory flag for comparison.
    params.SetFindFolder(true);
    EXPECT_FALSE(params.EnableFindFolder()) << "folders have no size: nothing changes";
    params.SetFindFolder(false);
    EXPECT_TRUE(params.EnableFindFolder());
    EXPECT_FALSE(params.FindFolder());
    EXPECT_EQ(record(params, SearchParams::kInfo2Handle).nodeFlags, kFSNodeIsDirectoryMask);
    EXPECT_EQ(fieldsOf(params).searchBits, fsSBFlLgLen | fsSBFlAttrib);

    SearchParams folders;
    folders.SetFindFolder(true);
    EXPECT_TRUE(folders.FindFolder());
    EXPECT_EQ(record(folders, SearchParams::kInfo1Handle).nodeFlags, kFSNodeIsDirectoryMask);
    folders.SetEnableFindFolder(false);
    EXPECT_FALSE(folders.FindFolder());
    EXPECT_NE(folders.Buffer(SearchParams::kInfo1Handle), nullptr) << "switching off keeps the records";

    SearchParams codes;
    // Type 0 reads back just like an unset type; the search bit and the all-ones mask are what
    // make it a criterion.
    codes.SetFileTypeCode(0);
    EXPECT_EQ(fieldsOf(codes).searchBits, fsSBFlFndrInfo);
    EXPECT_EQ(record(codes, SearchParams::kInfo2Handle).finderInfo.fdType, 0xFFFFFFFFu);
    EXPECT_EQ(codes.FileTypeCode(), 0u);
    codes.SetCreatorCode(0x52427632);  // 'RBv2'
    EXPECT_EQ(codes.CreatorCode(), 0x52427632u);
    EXPECT_EQ(record(codes, SearchParams::kInfo1Handle).finderInfo.fdCreator, 0x52427632u);
}

TEST(MacFSSearchParams, OwnerGroupNegationAndTimeout) {
    SearchParams params;
    params.SetUID(501);
    params.SetGID(20);
    const BSDInfo values = record(params, SearchParams::kInfo1Handle).permissions;
    // An all-ones mask compares the whole ID, and a zero mask leaves its word out of the
    // comparison.
    const BSDInfo masks = record(params, SearchParams::kInfo2Handle).permissions;
    EXPECT_EQ(values.ownerID, 501u);
    EXPECT_EQ(values.groupID, 20u);
    EXPECT_EQ(masks.ownerID, 0xFFFFFFFFu);
    EXPECT_EQ(masks.groupID, 0xFFFFFFFFu);
    EXPECT_EQ(masks.fileMode, 0) << "the other words take no part";
    EXPECT_EQ(masks.special, 0u);
    EXPECT_EQ(fieldsOf(params).searchBits, fsSBPermissions);

    params.SetNegatedSearch(true);
    EXPECT_TRUE(params.NegatedSearch());
    EXPECT_EQ(fieldsOf(params).searchBits, fsSBPermissions | fsSBNegate);
    params.SetNegatedSearch(false);
    EXPECT_FALSE(params.NegatedSearch());

    params.SetTimeout(-250);
    EXPECT_EQ(params.Timeout(), -250);
    EXPECT_EQ(fieldsOf(params).searchTime, -250);
    EXPECT_EQ(fieldsOf(params).searchInfo1, SearchParams::kInfo1Handle);
    EXPECT_EQ(fieldsOf(params).searchInfo2, SearchParams::kInfo2Handle);
}

}  // namespace
