#include "platform/Trash.h"

#include <gtest/gtest.h>

#include "platform/FolderItem.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// A trash of its own: XDG_DATA_HOME points into the test's folder, on the same file system as
// the files it trashes.
class TrashTest : public ::testing::Test {
protected:
    fs::path trash() const { return temp.Path() / "data" / "Trash"; }

    TemporaryFolder temp;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", (temp.Path() / "data").string()};
};

TEST_F(TrashTest, ATrashedFileHasItsInfoAndComesBack) {
    const fs::path original = temp.Write("work/my doc%.txt", "content");
    const auto trashed = FolderItem::FromPath(original)->MoveToTrash();
    ASSERT_NE(trashed, nullptr);
    EXPECT_EQ(trashed->NativePath(), trash() / "files" / "my doc%.txt");
    EXPECT_FALSE(fs::exists(original));

    const std::string info = TemporaryFolder::Read(trash() / "info" / "my doc%.txt.trashinfo");
    const std::string encoded = (temp.Path() / "work").string() + "/my%20doc%25.txt";
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=YYYY-MM-DDThh:mm:ss\n").size() + encoded.size());

    EXPECT_TRUE(Trash::Restore(trashed->NativePath()));
    EXPECT_EQ(TemporaryFolder::Read(original), "content");
    EXPECT_FALSE(fs::exists(trash() / "info" / "my doc%.txt.trashinfo"));
}

TEST_F(TrashTest, SameNamesGetNumbersAndRestoreNeverOverwrites) {
    const fs::path original = temp.Write("a/x.rbp", "first");
    const auto first = FolderItem::FromPath(original)->MoveToTrash();
    temp.Write("a/x.rbp", "second");
    const auto second = FolderItem::FromPath(original)->MoveToTrash();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Name(), "x.2.rbp");
    EXPECT_TRUE(fs::exists(trash() / "info" / "x.2.rbp.trashinfo"));

    temp.Write("a/x.rbp", "third");
    EXPECT_FALSE(Trash::Restore(first->NativePath()));  // the place is taken
    EXPECT_EQ(TemporaryFolder::Read(original), "third");
    EXPECT_TRUE(fs::exists(first->NativePath()));
    EXPECT_FALSE(Trash::Restore(temp.Write("not-trashed", "")));  // no info file
}

TEST_F(TrashTest, TrashFolderIsTheTrashsFilesFolder) {
    const fs::path file = temp.Write("f", "");
    const auto folder = FolderItem::FromPath(file)->TrashFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->NativePath(), trash() / "files");
    EXPECT_FALSE(fs::exists(trash()));  // asking makes nothing
    EXPECT_EQ(FolderItem::FromPath(temp.Path() / "missing")->MoveToTrash(), nullptr);
}

TEST_F(TrashTest, FoldersGoWholeAndTheTrashItselfStays) {
    temp.Write("dir/inner.txt", "i");
    const auto trashed = FolderItem::FromPath(temp.Path() / "dir")->MoveToTrash();
    ASSERT_NE(trashed, nullptr);
    EXPECT_EQ(TemporaryFolder::Read(trashed->NativePath() / "inner.txt"), "i");
    EXPECT_EQ(FolderItem::FromPath(trash())->MoveToTrash(), nullptr);
    EXPECT_EQ(FolderItem::FromPath(temp.Path() / "data")->MoveToTrash(), nullptr);
}

}  // namespace
