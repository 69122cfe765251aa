/*
 * Checks that Mac type and creator codes are kept in a 32-byte extended attribute: type in bytes 0
 * to 3, creator in 4 to 7, other Finder data after them. The tests go through FolderItem and then
 * read the raw attribute, so both the interface and the stored layout are covered.
 */
#include "platform/FinderInfo.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "platform/FolderItem.h"
#include "support/TemporaryFolder.h"

namespace {

class FinderInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = temp.Write("f.rbl", "x");
        // Not every file system takes user attributes, so a trial write decides whether the tests
        // can run. The trial attribute is removed again, leaving the file bare.
        if (setxattr(file.c_str(), "user.kelto-probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system refuses extended attributes";
        removexattr(file.c_str(), "user.kelto-probe");
    }
    TemporaryFolder temp;
    std::filesystem::path file;
};

TEST_F(FinderInfoTest, TypeAndCreatorAreWrittenAndReadBack) {
    const auto item = FolderItem::FromPath(file);
    EXPECT_EQ(item->MacType(), "");
    EXPECT_TRUE(item->SetMacType("RbLc"));
    EXPECT_TRUE(item->SetMacCreator("????"));
    EXPECT_EQ(item->MacType(), "RbLc");
    EXPECT_EQ(item->MacCreator(), "????");

    // The buffer is larger than the record, so an attribute that is too long shows up in the
    // returned size.
    std::string raw(64, '\0');
    const ssize_t size = getxattr(file.c_str(), FinderInfo::kAttributeName, raw.data(), raw.size());
    ASSERT_EQ(size, 32);
    raw.resize(32);
    EXPECT_EQ(raw, "RbLc????" + std::string(24, '\0'));
}

TEST_F(FinderInfoTest, OtherFinderBytesAreKeptAndBadCodesRefused) {
    std::string info(32, '\0');
    info.replace(0, 8, "TEXTttxt");
    info[8] = '\x40';  // a Finder flag set by a Mac
    ASSERT_EQ(setxattr(file.c_str(), FinderInfo::kAttributeName, info.data(), info.size(), 0), 0);
    const auto item = FolderItem::FromPath(file);
    // Setting the type must read the existing record, change four bytes and write all 32 back.
    // Writing a fresh record would lose the creator and the flag in byte 8.
    EXPECT_TRUE(item->SetMacType("ZeRE"));
    EXPECT_EQ(item->MacCreator(), "ttxt");
    std::string raw(32, '\0');
    getxattr(file.c_str(), FinderInfo::kAttributeName, raw.data(), raw.size());
    EXPECT_EQ(raw[8], '\x40');

    // A code must be exactly four bytes. A refused one leaves the stored type as it was, and a
    // missing file gives false and no exception.
    EXPECT_FALSE(item->SetMacType("abc"));
    EXPECT_FALSE(item->SetMacType("abcde"));
    EXPECT_EQ(item->MacType(), "ZeRE");
    EXPECT_FALSE(temp.Item()->Child("missing")->SetMacType("TEXT"));
}

}  // namespace
