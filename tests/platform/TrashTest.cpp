/*
 * Checks moving files and folders to the trash and restoring them, against the real file system.
 * The fixture redirects the data folder into a temporary folder, so the trash starts out missing
 * and is made by the first move. Items go in through FolderItem::MoveToTrash, which gives back the
 * item at its new place or null, and come out through Trash::Restore, which relies on the info
 * file written beside them. The last test works on a second file system instead and cleans up
 * after itself.
 */
#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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
    // Must stay below temp: members are initialised in the order declared and this one reads
    // temp.Path(). Destruction runs the other way, so it ends before the folder does.
    ScopedEnvironment dataHome{"XDG_DATA_HOME", (temp.Path() / "data").string()};
};

TEST_F(TrashTest, ATrashedFileHasItsInfoAndComesBack) {
    const fs::path original = temp.Write("work/my doc%.txt", "content");
    const auto trashed = FolderItem::FromPath(original)->MoveToTrash();
    ASSERT_NE(trashed, nullptr);
    EXPECT_EQ(trashed->NativePath(), trash() / "files" / "my doc%.txt");
    EXPECT_FALSE(fs::exists(original));

    const std::string info = TemporaryFolder::Read(trash() / "info" / "my doc%.txt.trashinfo");
    // Only the path in the info file is percent-encoded; the trashed file keeps its name as it
    // was. The space becomes %20 and the percent sign %25. The folder part is put in unencoded, so
    // the temporary path must hold no character that needs encoding.
    const std::string encoded = (temp.Path() / "work").string() + "/my%20doc%25.txt";
    // Finding the text at position 0 means the info starts with it. The date changes from run to
    // run, so just its length is checked, by the total size on the next line.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=YYYY-MM-DDThh:mm:ss\n").size() + encoded.size());

    EXPECT_TRUE(Trash::Restore(trashed->NativePath()));
    EXPECT_EQ(TemporaryFolder::Read(original), "content");
    EXPECT_FALSE(fs::exists(trash() / "info" / "my doc%.txt.trashinfo"));
}

// The number goes before the extension: the second x.rbp is stored as x.2.rbp, and its info file
// follows the new name.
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
    // A refused restore leaves both sides as they were: the newer file keeps its content and the
    // trashed one stays for another try.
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
    // The trash exists by now, made by the move above. Neither it nor the data folder around it
    // can go into it, as a folder cannot be moved inside itself.
    EXPECT_EQ(FolderItem::FromPath(trash())->MoveToTrash(), nullptr);
    EXPECT_EQ(FolderItem::FromPath(temp.Path() / "data")->MoveToTrash(), nullptr);
}

// Items on another file system than the data folder go to a trash at that file system's top,
// which anyone who can write there could have laid out beforehand. Needs /dev/shm on a file
// system of its own, without a trash of ours.
TEST_F(TrashTest, APlantedTrashAtTheTopOfAnotherFileSystemIsRefused) {
    const fs::path top = "/dev/shm";
    const fs::path trashAtTop = top / (".Trash-" + std::to_string(getuid()));
    struct stat topInfo {}, dataInfo {};
    // Skips unless /dev/shm is a different, writable file system. symlink_status looks at the link
    // itself, so even a dangling link at the trash's place counts as present and is left alone.
    if (stat(top.c_str(), &topInfo) != 0 || stat(temp.Path().c_str(), &dataInfo) != 0 ||
        topInfo.st_dev == dataInfo.st_dev || access(top.c_str(), W_OK) != 0 || fs::exists(fs::symlink_status(trashAtTop)))
        GTEST_SKIP() << "no separate file system at " << top << " to trash on";

    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/kelto-trash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path work = pattern;
    fs::create_directory(work / "elsewhere");
    // The planted trash is a link to a folder of the test's own. Following it would create "files"
    // in there, which is what leaked looks for.
    fs::create_directory_symlink(work / "elsewhere", trashAtTop);
    { std::ofstream(work / "doc.rbp") << "mine"; }

    const auto trashed = FolderItem::FromPath(work / "doc.rbp")->MoveToTrash();
    // The outcome is recorded before the cleanup removes the evidence, and checked after it, so a
    // failed expectation leaves nothing in the shared folder. Removing trashAtTop takes away the
    // link, not its target; if it stayed, later runs would skip this test.
    const bool leaked = fs::exists(work / "elsewhere" / "files");
    const bool stayed = fs::exists(work / "doc.rbp");
    fs::remove(trashAtTop);
    fs::remove_all(work);
    EXPECT_EQ(trashed, nullptr);
    EXPECT_FALSE(leaked);
    EXPECT_TRUE(stayed);
}

}  // namespace
