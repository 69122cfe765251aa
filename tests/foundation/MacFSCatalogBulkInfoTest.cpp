/*
 * Checks the buffers that carry catalog records, references, specs and names for a batch of items.
 * A selection mask decides which buffers exist and a capacity decides their length; the accessors
 * then turn a 1-based index into a byte offset in the matching buffer. Several tests write
 * straight into the buffers at hand-computed offsets and read back through the accessors, so they
 * pin down the record layout as well as the index rules.
 */
#include "foundation/MacFSCatalogBulkInfo.h"

#include <gtest/gtest.h>

#include "foundation/MacFSRef.h"
#include "platform/FileRefTable.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

using namespace MacFS;

namespace {

constexpr int32_t kAll = CatalogBulkInfo::kSelectInfos | CatalogBulkInfo::kSelectRefs | CatalogBulkInfo::kSelectSpecs |
                         CatalogBulkInfo::kSelectNames;

TEST(MacFSCatalogBulkInfo, TheSelectionChoosesTheBuffersAndTheirSizes) {
    const CatalogBulkInfo all(3, kAll);
    // Three entries of 144, 80, 70 and 512 bytes: 3 * 144 = 432, 3 * 80 = 240, 3 * 70 = 210 and 3
    // * 512 = 1536.
    EXPECT_EQ(all.mInfos->Size(), 432u);
    EXPECT_EQ(all.mRefs->Size(), 240u);
    EXPECT_EQ(all.mSpecs->Size(), 210u);
    EXPECT_EQ(all.mNames->Size(), 1536u);
    EXPECT_EQ(all.mRefs->Count(), 3u);
    EXPECT_EQ(all.mInfos->LittleEndian, kHostIsLittleEndian);
    EXPECT_EQ(all.Capacity(), 3);

    const CatalogBulkInfo some(2, CatalogBulkInfo::kSelectInfos | CatalogBulkInfo::kSelectNames);
    EXPECT_TRUE(some.mInfos && some.mNames);
    EXPECT_FALSE(some.mRefs || some.mSpecs);
    EXPECT_THROW(some.Ref(1), NilObjectException);
    EXPECT_THROW(some.Spec(1), NilObjectException);
    EXPECT_EQ(some.Name(1), "");

    // A negative capacity is taken as 0; the selected infos buffer still exists, with no bytes in
    // it.
    const CatalogBulkInfo none(-4, kAll);
    EXPECT_EQ(none.Capacity(), 0);
    EXPECT_EQ(none.mInfos->Size(), 0u);
}

TEST(MacFSCatalogBulkInfo, TheCountIsWhatTheCallerRecorded) {
    CatalogBulkInfo info(2, 0);
    EXPECT_EQ(info.Count(), 0);
    info.SetCount(5);
    EXPECT_EQ(info.Count(), 5) << "also above the capacity";
}

TEST(MacFSCatalogBulkInfo, EntriesAreReadAtTheirOffsets) {
    const CatalogBulkInfo info(2, kAll);
    // Entry 2 of the names starts at byte 512, with its 16-bit length first, here 8 for the eight
    // characters.
    HFSUniStr255::FromUTF8("deep.rbp").Write(*info.mNames, 512);
    EXPECT_EQ(info.mNames->UInt16Value(512), 8);
    EXPECT_EQ(info.Name(2), "deep.rbp");
    EXPECT_EQ(info.Name(1), "") << "a length of 0";

    // Record 2 starts at byte 144; inside a record the node ID sits at offset 8 and the inode ID
    // at 68.
    info.mInfos->SetUInt32Value(144 + 8, 0x12345678);
    info.mInfos->SetUInt32Value(144 + 68, 0x9ABCDEF0);
    info.mInfos->SetUInt32Value(8, 77);
    EXPECT_EQ(info.NodeID(2), 0x12345678u);
    EXPECT_EQ(info.InodeID(2), 0x9ABCDEF0u);
    EXPECT_EQ(info.NodeID(1), 77u);

    info.mSpecs->SetStringValue(70, std::string("\x01\x02", 2));
    EXPECT_EQ(info.Spec(2)->StringValue(0, 2), std::string("\x01\x02", 2));
    EXPECT_EQ(info.Spec(2)->Size(), 70u);

    // With a capacity of 2 the valid indexes are 1 and 2, so 0 and 3 lie just outside on either
    // side.
    for (const int32_t index : {0, 3, -1}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(info.Name(index), OutOfBoundsException);
        EXPECT_THROW(info.NodeID(index), OutOfBoundsException);
        EXPECT_THROW(info.Ref(index), OutOfBoundsException);
        EXPECT_THROW(info.Spec(index), OutOfBoundsException);
    }
}

TEST(MacFSCatalogBulkInfo, NodeFlagsTellDirectoriesHardLinksAndLocks) {
    const struct {
        uint16_t nodeFlags;
        bool directory, hardLink, locked;
    } cases[] = {
        {0x0010, true, false, false},
        {0x0100, false, true, false},
        {0x0001, false, false, true},
        {0x0111, true, true, true},
        {0x0000, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodeFlags);
        const CatalogBulkInfo info(1, CatalogBulkInfo::kSelectInfos);
        info.mInfos->SetUInt16Value(0, c.nodeFlags);
        EXPECT_EQ(info.IsDirectory(1), c.directory);
        EXPECT_EQ(info.IsHardLink(1), c.hardLink);
        EXPECT_EQ(info.IsLocked(1), c.locked);
    }
}

TEST(MacFSCatalogBulkInfo, RecordsAreReadInTheBuffersByteOrder) {
    const CatalogBulkInfo info(1, CatalogBulkInfo::kSelectInfos);
    FSCatalogInfo written;
    written.nodeID = 0x01020304;
    written.dataLogicalSize = 0x1122334455667788ull;
    written.Write(*info.mInfos, 0);
    EXPECT_EQ(info.CatInfo(1), written);

    // Flipping the flag leaves the bytes alone, so 0x01020304 comes back as 0x04030201. The
    // accessors have to consult the flag when they read, not just when the buffer is made.
    info.mInfos->LittleEndian = !kHostIsLittleEndian;  // the same bytes read the other way
    FSCatalogInfo swapped = written;
    swapped.EndianSwap();
    EXPECT_EQ(info.CatInfo(1), swapped);
    EXPECT_EQ(info.NodeID(1), 0x04030201u);
}

TEST(MacFSCatalogBulkInfo, AReferenceCopiesItsBytesAndHoldsItsEntry) {
    const CatalogBulkInfo info(1, CatalogBulkInfo::kSelectRefs);
    EXPECT_EQ(info.Ref(1)->Bytes(), std::string(80, '\0'));
    info.mRefs->SetRef(0, FileRefs::ForPath("/", false));
    const auto ref = info.Ref(1);
    EXPECT_EQ(ref->Bytes(), info.mRefs->Bytes());
    EXPECT_EQ(ref->TargetAt(0), info.mRefs->TargetAt(0));
    // Clearing the slot takes away the buffer's own hold on the entry, so the path lookup below
    // depends on the copied reference.
    info.mRefs->SetRef(0, {});
    EXPECT_EQ(ref->MakePath(), "/") << "the copy keeps the entry alive";
}

}  // namespace
