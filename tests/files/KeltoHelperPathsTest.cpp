/*
 * Checks the path helpers on plain strings first and then on real files in a temporary folder. The
 * string tests cover splitting off an extension and matching a text against a list of endings. The
 * fixture writes three small files, and its compute() gathers the three outputs of ComputePaths in
 * one struct, so that a test can look at the relative path, the absolute path or the saved
 * information by itself. The saved information is also resolved again, to show that it leads back
 * to the file it was made from.
 */
#include "files/KeltoHelperPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/KeltoException.h"
#include "files/KeltoHelperVault.h"
#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/SavedInfo.h"
#include "support/TemporaryFolder.h"

using namespace KeltoHelper;
namespace fs = std::filesystem;

// The split is at the last dot and the dot goes with the extension, so "a.b.c" gives "a.b" and
// ".c". In each case here, base plus extension gives the name again, even for ".hidden", which is
// all extension.
TEST(KeltoHelperPathsTest, SplitFilename) {
    const struct {
        const char* name;
        const char* base;
        const char* extension;
    } cases[] = {
        {"a.b.c", "a.b", ".c"}, {"noext", "noext", ""}, {".hidden", "", ".hidden"}, {"name.", "name", "."},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with other text, so a result that should be empty shows that it was
        // really written.
        std::string base = "x";
        std::string extension = "y";
        SplitFilename(c.name, base, extension);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST(KeltoHelperPathsTest, ExtensionsAllIsOneFixedList) {
    const std::vector<std::string> expected{".rbp", ".rb",     ".rbo",  ".rbd",  ".rbw",  ".rbm",    ".rbf",
                                            ".rbvcp", ".xml", ".rbtemp", ".rbvf", ".rbvx", ".rbvault"};
    EXPECT_EQ(ExtensionsAll(), expected);
    // Equal addresses show that both calls return the same list object, not a fresh copy.
    EXPECT_EQ(&ExtensionsAll(), &ExtensionsAll());
}

TEST(KeltoHelperPathsTest, EndsInGivesTheFirstMatchAsListed) {
    const std::pair<const char*, const char*> cases[] = {
        {"MyApp.RBP", ".rbp"}, {"Form.rb", ".rb"}, {"notes.txt", ""}, {"X.RbVault", ".rbvault"}, {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The result is the ending as the list spells it, not as the text does: "MyApp.RBP" gives
        // ".rbp".
        EXPECT_EQ(EndsIn(text, ExtensionsAll()), expected);
    }
    EXPECT_EQ(EndsIn("abc", std::span<const std::string>{}), "");
    const std::vector<std::string> withEmpty{"", ".c"};
    // An empty ending matches any text. Listed first, it wins over ".c", and the result looks the
    // same as no match.
    EXPECT_EQ(EndsIn("a.c", withEmpty), "");
}

// A folder tree under a temporary folder, standing in for "Disk:Projects:...".
class ComputePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"Projects/App/Ext/Form.rbw", "Projects/Shared/Form.rbw", "Projects/App/Form.rbw"}) {
            mTemp.Write(file, "x");
        }
    }

    std::shared_ptr<FolderItem> item(const char* relative) const { return FolderItem::FromPath(mRoot / relative); }

    struct Paths {
        std::string saveInfo, absPath, relPath;
    };
    Paths compute(const char* file, const std::shared_ptr<FolderItem>& base, bool newAliasFormat = true) const {
        Paths paths;
        ComputePaths(item(file), base, newAliasFormat, paths.saveInfo, paths.absPath, paths.relPath);
        return paths;
    }

    TemporaryFolder mTemp;
    // Initialised from mTemp, so it must stay declared after it.
    const fs::path& mRoot = mTemp.Path();
};

// The relative path takes one "..\" for each folder it climbs from the base. The base itself gives
// an empty path, and its parent gives "..\" with nothing after it.
TEST_F(ComputePathsTest, RelativeAndAbsolutePaths) {
    const auto base = item("Projects/App");
    const struct {
        const char* file;
        const char* relPath;
    } cases[] = {
        {"Projects/App/Ext/Form.rbw", "Ext\\Form.rbw"},
        {"Projects/Shared/Form.rbw", "..\\Shared\\Form.rbw"},
        {"Projects/App/Form.rbw", "Form.rbw"},
        {"Projects/App", ""},
        {"Projects", "..\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Paths paths = compute(c.file, base);
        EXPECT_EQ(paths.relPath, c.relPath);
        std::string expectedAbs = item(c.file)->AbsolutePath();
        // AbsolutePath ends a folder's path with ":", while ComputePaths gives it without, so the
        // expected text is cut to match.
        if (!expectedAbs.empty() && expectedAbs.back() == ':') expectedAbs.pop_back();
        EXPECT_EQ(paths.absPath, expectedAbs);
    }
    EXPECT_EQ(compute("Projects/App/Form.rbw", nullptr).relPath, "");
}

TEST_F(ComputePathsTest, FolderNamesIgnoreCaseWhenSeekingTheCommonRoot) {
    // The base spelled with other letter case than the disk has it counts as the same folder.
    const auto base = FolderItem::FromPath(mRoot / "PROJECTS" / "app");
    EXPECT_EQ(compute("Projects/App/Ext/Form.rbw", base).relPath, "Ext\\Form.rbw");
}

TEST_F(ComputePathsTest, SaveInfoHeaderIsKeptOrRemoved) {
    const auto base = item("Projects/App");
    const Paths whole = compute("Projects/Shared/Form.rbw", base, true);
    ASSERT_TRUE(SaveInfoHeader::IsPresent(whole.saveInfo));
    const Paths bare = compute("Projects/Shared/Form.rbw", base, false);
    // The short form is the whole form less its first kSize bytes, with nothing else changed.
    EXPECT_EQ(bare.saveInfo, whole.saveInfo.substr(SaveInfoHeader::kSize));
    // Both forms lead back to the file.
    EXPECT_TRUE(SavedInfo::GetRelative(base, whole.saveInfo)->IsSameFile(*item("Projects/Shared/Form.rbw")));
    // The header has to be put back before the short form goes to GetRelative.
    EXPECT_TRUE(SavedInfo::GetRelative(base, SaveInfoHeader::Prepend(bare.saveInfo))
                    ->IsSameFile(*item("Projects/Shared/Form.rbw")));
}

TEST_F(ComputePathsTest, MakeUniqueNameCountsAfterTheWholeName) {
    const auto folder = item("Projects/App");
    EXPECT_EQ(MakeUniqueName(folder, "Free.rbw")->Name(), "Free.rbw");
    // The counter follows the extension, unlike in AddedBeforeExtension, which gives "Form-1.rbw".
    EXPECT_EQ(MakeUniqueName(folder, "Form.rbw")->Name(), "Form.rbw-1");
    mTemp.Write("Projects/App/Form.rbw-1", "x");
    EXPECT_EQ(MakeUniqueName(folder, "Form.rbw")->Name(), "Form.rbw-2");
    EXPECT_THROW(MakeUniqueName(nullptr, "x"), NilObjectException);
}

TEST_F(ComputePathsTest, AddedBeforeExtensionOnFiles) {
    const auto file = item("Projects/App/Form.rbw");
    const auto sibling = AddedBeforeExtension(file, "-1");
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling->NativePath(), mRoot / "Projects/App/Form-1.rbw");
    // With nothing to add, the very same item comes back: comparing shared pointers compares
    // addresses.
    EXPECT_EQ(AddedBeforeExtension(file, ""), file);
    // The null pointer is typed because an overload for names exists too, and a bare nullptr would
    // not choose between them.
    EXPECT_THROW(AddedBeforeExtension(std::shared_ptr<FolderItem>{}, "-1"), NilObjectException);
}
