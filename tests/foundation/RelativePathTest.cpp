/*
 * Tests building a relative path between two items and following it back, on real files in a
 * temporary folder and on virtual items given as colon paths. A path opens with its own delimiter,
 * which tells the resolver how to split it. Steps count from the base folder, or from the
 * enclosing folder when the base is a file. With folder creation on, resolving can change the
 * disk, so those tests also check what was not made.
 */
#include "foundation/RelativePath.h"

#include <gtest/gtest.h>

#include "foundation/VirtualFolderItem.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Volume.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;
using namespace RelativePath;

namespace {

class RelativePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        VolumeTable::SetBootVolumeName("Boot");
        temp.Write("proj/main.rbp", "");
        temp.Write("proj/sub/deeper/x", "");
        temp.Write("lib/x.rbo", "");
    }
    void TearDown() override { VolumeTable::SetBootVolumeName(""); }

    std::shared_ptr<FolderItem> at(const fs::path& relative) const { return FolderItem::FromPath(temp.Path() / relative); }
    static std::shared_ptr<FolderItem> virtualItem(const char* path) {
        return std::make_shared<Files::VirtualFolderItem>(path, 0);
    }

    TemporaryFolder temp;
};

TEST_F(RelativePathTest, CreateAndResolveAgain) {
    struct Case {
        const char* base;
        const char* target;
        const char* path;
    };
    // From proj/sub to lib/x.rbo the path climbs twice, to proj and to the temporary folder, then
    // descends: "/../../lib/x.rbo". From the file proj/main.rbp one step up is enough, because
    // counting starts at proj.
    const Case cases[] = {
        {"proj", "proj", "/"},
        {"proj/main.rbp", "proj/main.rbp", "/main.rbp"},
        {"proj", ".", "/.."},
        {"proj/sub/deeper", "proj", "/../.."},
        {"proj/sub", "lib/x.rbo", "/../../lib/x.rbo"},
        {"proj/main.rbp", "lib/x.rbo", "/../lib/x.rbo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CreateRelativePath(at(c.base), at(c.target), "/"), c.path);
        const auto resolved = ResolveRelativePath(at(c.base), c.path, false);
        ASSERT_NE(resolved, nullptr);
        EXPECT_TRUE(resolved->IsSameFile(*at(c.target)));
    }
}

TEST_F(RelativePathTest, VolumesAndCaseOfFolderNames) {
    // Items on different volumes have no relative path, which is reported as an empty string and
    // not as an error.
    EXPECT_EQ(CreateRelativePath(at("proj"), virtualItem("Elsewhere:x"), "/"), "");
    EXPECT_EQ(CreateRelativePath(virtualItem("Boot:Proj:"), virtualItem("Boot:proj:x"), "/"), "/x");
    EXPECT_EQ(CreateRelativePath(virtualItem("Boot:Proj:"), virtualItem("boot:PROJ:Sub:x"), "\\"), "\\Sub\\x");
}

TEST_F(RelativePathTest, DelimiterOccursInNoComponent) {
    const auto base = virtualItem("V:base:");
    struct Case {
        const char* target;
        const char* preferred;
        const char* path;
    };
    // The preferred character is tried first, then "/", then ":", until one occurs in no
    // component. The name "a\/b" contains both slashes, which leaves the colon.
    const Case cases[] = {
        {"V:base:a\\b", "\\", "/a\\b"},
        {"V:base:a\\/b", "\\", ":a\\/b"},
        {"V:base:a", "", "/a"},         // an empty preference is passed over
        {"V:base:a", "ab", "/a"},       // so is one that is no single character
        {"V:base:x:y", "|", "|x|y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(CreateRelativePath(base, virtualItem(c.target), c.preferred), c.path);
    }
}

TEST_F(RelativePathTest, ShortPathsResolveToTheBaseFolder) {
    for (const char* path : {"", "/", "\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ResolveRelativePath(at("proj"), path, false)->NativePath(), temp.Path() / "proj");
        EXPECT_EQ(ResolveRelativePath(at("proj/main.rbp"), path, false)->NativePath(), temp.Path() / "proj");
    }
    EXPECT_EQ(ResolveRelativePath(nullptr, "/x", false), nullptr);
    // Empty parts and "." are skipped: of "", ".", "sub", "", "deeper" and "", two real steps
    // remain.
    EXPECT_EQ(ResolveRelativePath(at("proj"), "\\.\\sub\\\\deeper\\", false)->NativePath(), temp.Path() / "proj/sub/deeper");
}

TEST_F(RelativePathTest, CreatingMakesOnlyTheFoldersOnTheWayInsideTheBase) {
    const auto missing = ResolveRelativePath(at("proj"), "/new/inner/file.rbo", false);
    // Nil and an item that does not exist are both accepted here; what matters is that no folder
    // appears.
    EXPECT_TRUE(missing == nullptr || !missing->Exists());
    EXPECT_FALSE(fs::exists(temp.Path() / "proj/new"));

    const auto made = ResolveRelativePath(at("proj"), "/new/inner/file.rbo", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->NativePath(), temp.Path() / "proj/new/inner/file.rbo");
    EXPECT_TRUE(fs::is_directory(temp.Path() / "proj/new/inner"));
    // Folders are made up to the last component, which is left for the caller to create.
    EXPECT_FALSE(made->Exists());

    // Leaving the base with folder creation on finds nothing and makes nothing.
    for (const char* path : {"/../made/x", "/a/../../made/x", "/sub/../../made/x"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ResolveRelativePath(at("proj"), path, true), nullptr);
        EXPECT_FALSE(fs::exists(temp.Path() / "made"));
        // "/a/../../made/x" enters a, returns to proj and then climbs above it. The early step
        // must not leave a folder behind when a later one leaves the base.
        EXPECT_FALSE(fs::exists(temp.Path() / "proj/a"));
    }
    // Going down and back up inside the base is fine.
    EXPECT_EQ(ResolveRelativePath(at("proj"), "/sub/../lib2/x", true)->NativePath(), temp.Path() / "proj/lib2/x");
}

TEST_F(RelativePathTest, CreatingNeverMakesFoldersBehindALinkThatLeavesTheBase) {
    temp.MakeFolder("outside");
    // The link's target is relative to proj, so it leads to "outside" beside it. The text
    // "/link/new/x.rbo" never climbs, so the real location must be known before "new" is made.
    fs::create_directory_symlink("../outside", temp.Path() / "proj/link");
    EXPECT_EQ(ResolveRelativePath(at("proj"), "/link/new/x.rbo", true), nullptr);
    EXPECT_FALSE(fs::exists(temp.Path() / "outside/new"));

    // Looking through the link makes nothing and stays possible; so does a link inside the base.
    EXPECT_EQ(ResolveRelativePath(at("proj"), "/link/x.rbo", true)->NativePath(), temp.Path() / "proj/link/x.rbo");
    fs::create_directory_symlink("sub", temp.Path() / "proj/inner");
    ASSERT_NE(ResolveRelativePath(at("proj"), "/inner/made/x.rbo", true), nullptr);
    EXPECT_TRUE(fs::is_directory(temp.Path() / "proj/sub/made"));
}

TEST_F(RelativePathTest, LocalPathsAndDisplay) {
    EXPECT_FALSE(IsRelPathLocal(nullptr, "/../x"));
    EXPECT_FALSE(IsRelPathLocal(nullptr, "\\..\\x"));
    // A ".." further along does not make a path non-local, and neither does a name that merely
    // begins with two dots.
    EXPECT_TRUE(IsRelPathLocal(nullptr, "/a/../../x"));
    EXPECT_TRUE(IsRelPathLocal(nullptr, "/"));
    EXPECT_TRUE(IsRelPathLocal(nullptr, "/..x"));

    EXPECT_TRUE(KeltoHelper::RunningOnMacOSX());
    EXPECT_EQ(DisplayPath("/"), "");
    EXPECT_EQ(DisplayPath("\\..\\lib\\x.rbo"), "../lib/x.rbo");
    // The first character is taken as the delimiter and dropped, and its other occurrences become
    // "/". A slash within a name then looks like a separator, so this text is for display and not
    // for resolving.
    EXPECT_EQ(DisplayPath(":a/b:c"), "a/b/c");
}

TEST_F(RelativePathTest, SameItemsAndNames) {
    temp.Write("proj/Other", "");
    temp.Write("proj/other", "");
    EXPECT_TRUE(IsSameFolderItem(at("proj/main.rbp"), at("proj/sub/../main.rbp")));
    // Needs a file system that distinguishes case; elsewhere both writes would reach a single
    // file.
    EXPECT_FALSE(IsSameFolderItem(at("proj/Other"), at("proj/other")));  // two files, one name but case
    EXPECT_FALSE(IsSameFolderItem(at("proj"), at("lib")));
    EXPECT_THROW(IsSameFolderItem(at("proj"), nullptr), NilObjectException);

    EXPECT_TRUE(HasName(at("proj/main.rbp"), "MAIN.rbp"));
    EXPECT_FALSE(HasName(at("proj/main.rbp"), "main.rbo"));
    // Names are compared without regard to case, and no file has to exist behind the item.
    EXPECT_TRUE(HasName(virtualItem("V:a:Item.rbo"), "item.RBO"));
    EXPECT_THROW(HasName(nullptr, "x"), NilObjectException);
}

}  // namespace
