/*
 * Checks that the bytes SavedInfo makes for an item lead back to it, by relative levels from a
 * base folder or by absolute paths. GetSaveInfo yields a header followed by an alias record; the
 * tests take these apart with SaveInfoHeader and AliasRecord to look at the fields, then resolve
 * them with GetRelative. Records built by hand from an AliasSpec isolate one way of resolving at a
 * time. Damaged input must give null, not an exception.
 */
#include "platform/SavedInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/Volume.h"
#include "support/AliasRecordBytes.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

class SavedInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        mTemp.Write("tree/lib/x.rbo", "x");
        mTemp.Write("tree/proj/sub/y.rbo", "y");
        mRoot = mTemp.Path() / "tree";
    }

    // Looks under the current mRoot, so a test that moves the tree must change mRoot before asking
    // for items in the new place.
    std::shared_ptr<FolderItem> item(const fs::path& relative) const { return FolderItem::FromPath(mRoot / relative); }

    // A record that names `path` (absolute) only by its POSIX path under "/".
    static std::string posixOnlyRecord(const fs::path& path, bool leadingSlash) {
        testsupport::AliasSpec spec;
        spec.fileName = path.filename().string();
        spec.mountPoint = "/";
        // Without the slash, "/tmp/x" is stored as "tmp/x", relative to the mount point "/".
        spec.posixPath = path.string().substr(leadingSlash ? 0 : 1);
        return testsupport::AliasRecordBytes(spec);
    }

    TemporaryFolder mTemp;
    fs::path mRoot;
};

// Null on either side counts as a mismatch, so two failed lookups never pass for the same file.
bool sameFile(const std::shared_ptr<FolderItem>& a, const std::shared_ptr<FolderItem>& b) {
    return a && b && a->IsSameFile(*b);
}

}  // namespace

TEST_F(SavedInfoTest, SavedInformationLeadsBackToTheItem) {
    const auto base = item("proj");
    for (const char* target : {"lib/x.rbo", "proj/sub/y.rbo", "lib"}) {
        SCOPED_TRACE(target);
        const std::string saved = SavedInfo::GetSaveInfo(*item(target), base);
        ASSERT_TRUE(SaveInfoHeader::IsPresent(saved));
        const auto record = AliasRecord::Parse(*SaveInfoHeader::AliasData(saved));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->fileName, item(target)->Name());
        EXPECT_EQ(record->FullPOSIXPath(), (mRoot / target).string());
        EXPECT_TRUE(sameFile(SavedInfo::GetRelative(base, saved), item(target)));
        // Without a base the relative levels have nothing to start from, so the absolute paths
        // must serve.
        EXPECT_TRUE(sameFile(SavedInfo::GetRelative(nullptr, saved), item(target)));
    }
}

TEST_F(SavedInfoTest, RelativeLevelsFindTheItemAfterTheTreeMoved) {
    const std::string saved = SavedInfo::GetSaveInfo(*item("lib/x.rbo"), item("proj/sub"));
    const auto record = AliasRecord::Parse(*SaveInfoHeader::AliasData(saved));
    ASSERT_TRUE(record.has_value());
    // From proj/sub it is two levels up to tree, then two down: lib and x.rbo.
    EXPECT_EQ(record->levelsFrom, 2);
    EXPECT_EQ(record->levelsTo, 2);

    mRoot = mTemp.Path() / "moved";
    fs::rename(mTemp.Path() / "tree", mRoot);
    // Both folders moved together, so the way between them is unchanged although each absolute
    // path is new.
    const auto base = item("proj/sub");
    EXPECT_TRUE(sameFile(SavedInfo::GetRelative(base, saved), item("lib/x.rbo")));
    EXPECT_EQ(SavedInfo::GetRelative(nullptr, saved), nullptr);  // the absolute paths lead nowhere now
}

TEST_F(SavedInfoTest, ResolvesThePOSIXPathWithOrWithoutLeadingSlash) {
    const fs::path target = mRoot / "lib" / "x.rbo";
    for (bool slash : {true, false}) {
        const auto record = AliasRecord::Parse(posixOnlyRecord(target, slash));
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(sameFile(SavedInfo::ResolveAliasRecord(*record, nullptr), item("lib/x.rbo")));
    }
}

TEST_F(SavedInfoTest, ColonPathServesWhereThePOSIXPathFails) {
    testsupport::AliasSpec spec;
    spec.fileName = "x.rbo";
    spec.colonPath = item("lib/x.rbo")->AbsolutePath();
    // This path leads nowhere on purpose, so only the colon path can find the file.
    spec.posixPath = "nowhere/x.rbo";
    spec.mountPoint = "/";
    const auto record = AliasRecord::Parse(testsupport::AliasRecordBytes(spec));
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(sameFile(SavedInfo::ResolveAliasRecord(*record, nullptr), item("lib/x.rbo")));
}

TEST_F(SavedInfoTest, NothingThatNamesNothingResolves) {
    const auto base = item("proj");
    // These bytes are a valid record for an existing file. The last check resolves them once they
    // have a proper header, so the first cases that use them fail because of the header alone.
    const std::string bare = posixOnlyRecord(mRoot / "lib" / "x.rbo", true);
    // The header that announces too much is one byte over. In the NUL case the path before the NUL
    // is the existing tree folder, so cutting it there would wrongly resolve.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"alias data without header", bare},
        {"header announcing more than is there", SaveInfoHeader::Make(bare.size() + 1) + bare},
        {"header and garbage", SaveInfoHeader::Prepend("garbage")},
        {"a missing file", SaveInfoHeader::Prepend(posixOnlyRecord(mRoot / "lib" / "gone.rbo", true))},
        {"a path with NUL", SaveInfoHeader::Prepend(posixOnlyRecord(mRoot.string() + std::string("\0", 1), true))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SavedInfo::GetRelative(base, c.bytes), nullptr);
    }
    EXPECT_TRUE(sameFile(SavedInfo::GetRelative(base, SaveInfoHeader::Prepend(bare)), item("lib/x.rbo")));
}

TEST_F(SavedInfoTest, VirtualItemsHaveNoSavedInformation) {
    struct Placeholder : FolderItem {
        // Built without a path, so there is nothing to save and the result is empty, not an error.
        Placeholder() : FolderItem(NoPathTag{}) {}
    };
    EXPECT_EQ(SavedInfo::GetSaveInfo(Placeholder{}, nullptr), "");
}

TEST(ColonPathFromPOSIXTest, MacRules) {
    // The second argument names the startup volume and is put before ordinary paths. Under
    // /Volumes, in either case, the next part is the volume name instead. A colon inside a name
    // becomes a slash, since the colon now separates: "a:b" turns into "a/b". A trailing slash
    // stays as a trailing colon, and an empty path stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/me/p.rbp", "HD:Users:me:p.rbp"},
        {"/Volumes/Data/p.rbp", "Data:p.rbp"},
        {"/volumes/Data/p.rbp", "Data:p.rbp"},
        {"/Volumes/a:b/x", "a/b:x"},
        {"/Users/me/", "HD:Users:me:"},
        {"/", "HD:"},
        {"", ""},
    };
    for (const auto& [posix, colon] : cases) {
        SCOPED_TRACE(posix);
        EXPECT_EQ(SavedInfo::ColonPathFromPOSIX(posix, "HD"), colon);
    }
}
