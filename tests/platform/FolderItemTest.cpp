/*
 * Checks items that stand for files and folders, whether or not these exist. Colon paths, shell
 * paths and child names are turned into items, and items give back their names, paths and state on
 * disk. Two naming rules meet here: a slash inside a Mac name is a colon in the POSIX name, and
 * names match without regard to case or Unicode composition. The fixture gives the boot volume a
 * fixed name, so expected colon paths are the same on every machine.
 */
#include "platform/FolderItem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/RuntimeException.h"
#include "platform/Volume.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// The boot volume's name is state shared by the whole process, so it is set before each test and
// reset after it.
class FolderItemTest : public ::testing::Test {
protected:
    void SetUp() override { VolumeTable::SetBootVolumeName("Boot"); }
    void TearDown() override { VolumeTable::SetBootVolumeName(""); }

    // The colon path of a POSIX path on the boot volume.
    static std::string colon(const fs::path& posix, bool folder) {
        std::string path = "Boot";
        // relative_path drops the leading slash, so the root adds no component. MacName exchanges
        // the separators inside a name: the folder /tmp/a:b becomes "Boot:tmp:a/b:", where the
        // last colon marks a folder.
        for (const auto& name : posix.relative_path()) path += ":" + VolumeTable::MacName(name.string());
        return folder ? path + ":" : path;
    }

    TemporaryFolder temp;
};

// The file's name holds a colon on disk, the one character that would split a colon path in two if
// it were not exchanged for a slash.
TEST_F(FolderItemTest, ColonPathsOfFilesAndFoldersRoundTrip) {
    const fs::path file = temp.Write("proj/a:b.rbp", "x");
    const fs::path folder = file.parent_path();
    struct Case {
        fs::path posix;
        bool folder;
    };
    for (const Case& c : {Case{file, false}, Case{folder, true}, Case{"/", true}}) {
        SCOPED_TRACE(c.posix);
        const auto item = FolderItem::FromPath(c.posix);
        const std::string path = c.posix == "/" ? "Boot:" : colon(c.posix, c.folder);
        EXPECT_EQ(item->AbsolutePath(), path);
        const auto found = FolderItem::GetFolderItem(path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->NativePath(), c.posix);
    }
    EXPECT_EQ(FolderItem::FromPath(file)->Name(), "a/b.rbp");
    // A missing item resolves too, as a reference that does not exist.
    const auto missing = FolderItem::GetFolderItem(colon(folder / "gone" / "x", false));
    // Neither "gone" nor "x" exists, so even a path whose parent folder is missing gives an item.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->Exists());
}

// Callers may try stored text that may or may not be a path, so null has to mean "not a path
// here". Text that is plainly a path in another style throws instead. The first sample begins with
// a zero byte and needs its length given, or it would be empty.
TEST_F(FolderItemTest, PathLookupTellsNoPathFromAPathOfAnotherKind) {
    // Stored binary data (a save-info header, say), empty text, unknown volumes: no item, no error.
    for (const std::string& text : {std::string("\x00\xF1\xD1\x73\x01\x02", 6), std::string(),
                                    std::string("\xFF\xFE:x"), std::string("Nowhere Volume:x")}) {
        EXPECT_EQ(FolderItem::GetFolderItem(text), nullptr);
    }
    for (const char* text : {"/etc/passwd", ":relative:x", "~/x", "file:///tmp/x", "C:\\dir\\x", "dir/x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FolderItem::GetFolderItem(text), UnsupportedFormatException);
    }
    // The path itself is good; the unknown mode alone makes it throw. Shell mode accepts absolute
    // paths and refuses relative ones.
    EXPECT_THROW(FolderItem::GetFolderItem("Boot:x", 2), UnsupportedFormatException);
    EXPECT_THROW(FolderItem::GetFolderItem("relative/x", FolderItem::PathModeShell), UnsupportedFormatException);
    EXPECT_EQ(FolderItem::GetFolderItem(temp.Path().string(), FolderItem::PathModeShell)->NativePath(), temp.Path());
}

// A slash in a child's name is part of the name. "../x" is therefore one entry directly in the
// folder, and Name gives the slash back as it was asked for.
TEST_F(FolderItemTest, AChildNameNeverLeavesItsFolder) {
    const auto folder = temp.Item();
    for (const char* name : {"a/b", "../x", "/etc/passwd", "x/../../y", "..."}) {
        SCOPED_TRACE(name);
        const auto child = folder->Child(name);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->NativePath().parent_path(), temp.Path());
        EXPECT_EQ(child->Name(), name);
    }
    // An empty name, a colon and a zero byte cannot be part of a Mac name, so they give null. The
    // zero byte needs an explicit length, since a literal would end there.
    for (const char* name : {"", "a:b"}) EXPECT_EQ(folder->Child(name), nullptr);
    EXPECT_EQ(folder->Child(std::string_view("a\0b", 3)), nullptr);
    // Only the exact names ".." and "." move through the tree: to the parent and to the folder
    // itself.
    EXPECT_EQ(folder->Child("..")->NativePath(), temp.Path().parent_path());
    EXPECT_EQ(folder->Child(".")->NativePath(), temp.Path());
}

// The exact spelling is tried first, and the search without case counts only if it finds a single
// entry. The pairs written here need a case-sensitive file system; on another one the second write
// would replace the first.
TEST_F(FolderItemTest, ChildFallsBackToTheOneEntryThatMatchesWithoutCase) {
    temp.Write("Readme.TXT", "");
    temp.Write("Exact", "");
    temp.Write("exact", "");
    temp.Write("Twin", "");
    temp.Write("tWIN", "");
    temp.Write("Cafe\xCC\x81", "");  // decomposed, as HFS+ stores it
    struct Case {
        const char* asked;
        const char* found;
        bool exists;
    };
    // Where nothing or more than one entry matches, the item keeps the asked spelling and does not
    // exist. "EXACT" fits both "Exact" and "exact", so neither is picked.
    const Case cases[] = {
        {"readme.txt", "Readme.TXT", true},
        {"Exact", "Exact", true},           // an exact match wins over the other spelling
        {"exact", "exact", true},
        {"EXACT", "EXACT", false},          // two match without case: refused
        {"twin", "twin", false},
        {"CAF\xC3\x89", "Cafe\xCC\x81", true},  // composed and upper case
        {"absent", "absent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const auto child = temp.Item()->Child(c.asked);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->NativePath(), temp.Path() / c.found);
        EXPECT_EQ(child->Exists(), c.exists);
    }
}

// An item for a missing entry is given, but it cannot have children of its own. Its parent can
// still be reached.
TEST_F(FolderItemTest, ChildOfAMissingFolderIsNone) {
    const auto missing = temp.Item()->Child("gone");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Child("x"), nullptr);
    EXPECT_NE(missing->Child(".."), nullptr);
}

// The root is the end of the way up, both through Parent and through "..", so loops that climb the
// tree must expect null.
TEST_F(FolderItemTest, VolumeRootHasNoParentAndTheVolumesName) {
    const auto root = FolderItem::FromPath("/");
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(root->Child(".."), nullptr);
    EXPECT_EQ(root->Name(), "Boot");
    EXPECT_EQ(temp.Item()->Parent()->NativePath(), temp.Path().parent_path());
}

TEST_F(FolderItemTest, StateOnDisk) {
    const fs::path file = temp.Write("f.bin", "12345");
    fs::create_symlink(file, temp.Path() / "link");
    const auto item = FolderItem::FromPath(file);
    EXPECT_TRUE(item->Exists());
    EXPECT_FALSE(item->Directory());
    EXPECT_EQ(item->Length(), 5u);
    // The link itself is looked at, not the file it leads to; otherwise it could not be told from
    // a plain file.
    EXPECT_TRUE(FolderItem::FromPath(temp.Path() / "link")->Alias());
    EXPECT_FALSE(item->Alias());
    EXPECT_TRUE(temp.Item()->Directory());
    EXPECT_EQ(temp.Item()->Length(), 0u);

    const auto folder = temp.Item()->Child("new");
    EXPECT_TRUE(folder->CreateAsFolder());
    EXPECT_TRUE(folder->CreateAsFolder());  // already there
    EXPECT_TRUE(folder->Directory());
    // A folder answers with its own ID and any other item with that of the folder it lies in, so
    // both sides agree. The folder must still exist here, or Child would give null.
    EXPECT_EQ(folder->MacDirID(), folder->Child("x")->MacDirID());
    EXPECT_EQ(folder->VolumeRefNum(), item->VolumeRefNum());
    // Delete tells whether something was removed, so the second call returns false.
    EXPECT_TRUE(folder->Delete());
    EXPECT_FALSE(folder->Exists());
    EXPECT_FALSE(folder->Delete());

    // The deleted folder no longer appears, while the symbolic link counts as an entry of its own.
    const auto names = temp.Item()->Children();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->Name(), "f.bin");
    EXPECT_EQ(names[1]->Name(), "link");
}

// Existing items are compared by what the file system says they are, so a hard link and a path
// with a "." in it are the same file, while "x" and "X" are not. One existing and one missing item
// never match.
TEST_F(FolderItemTest, SameFileIsTheFileSystemsIdentity) {
    const fs::path lower = temp.Write("x", "1");
    const fs::path upper = temp.Write("X", "2");
    fs::create_hard_link(lower, temp.Path() / "hard");
    const auto item = FolderItem::FromPath(lower);
    EXPECT_FALSE(item->IsSameFile(*FolderItem::FromPath(upper)));  // two files on a case-sensitive disk
    EXPECT_TRUE(item->IsSameFile(*FolderItem::FromPath(temp.Path() / "hard")));
    EXPECT_TRUE(item->IsSameFile(*FolderItem::FromPath(temp.Path() / "." / "x")));
    EXPECT_FALSE(item->IsSameFile(*FolderItem::FromPath(temp.Path() / "missing")));
    // Two missing items: by their paths, ignoring case.
    EXPECT_TRUE(FolderItem::FromPath(temp.Path() / "ab")->IsSameFile(*FolderItem::FromPath(temp.Path() / "AB")));
}

// The key under which names are indexed matches exactly where NamesMatch does.
TEST_F(FolderItemTest, NamesMatchIgnoringCaseAndComposition) {
    // Each pair is checked through both NamesMatch and NameKey, so the two cannot drift apart. The
    // second pair is a composed letter against a capital with a combining accent. Bytes that are
    // not UTF-8 must stay distinct, or files with different unreadable names would be taken for
    // one another.
    const struct {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"Main.RBP", "main.rbp", true},
        {"\xC3\xA9", "E\xCC\x81", true},
        {"a", "b", false},
        {"\xFF", "\xFE", false},  // unreadable bytes are not all alike
        {"A\xFF", "a\xFF", true},
        {"\xC3\xA9\xFF", "\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(FolderItem::NamesMatch(c.a, c.b), c.match);
        EXPECT_EQ(FolderItem::NameKey(c.a) == FolderItem::NameKey(c.b), c.match);
    }
}

// The application's path depends on where the tests were built, so only its existence is checked.
TEST_F(FolderItemTest, DefaultFolderAndApplication) {
    EXPECT_EQ(FolderItem::DefaultFolder()->NativePath(), fs::current_path());
    const auto application = FolderItem::ApplicationFile();
    ASSERT_NE(application, nullptr);
    EXPECT_TRUE(application->Exists());
}

}  // namespace
