/*
 * Tests file references that hold just a colon-separated path and never look at the disk, together
 * with the free functions that accept such references and real ones alike. Path, name and folder
 * state come from the text alone. Going up to a parent is where a virtual reference can turn into
 * a real one, provided its volume is known. The last tests use real files in a temporary folder to
 * compare references and to recognise trashed items.
 */
#include "foundation/VirtualFolderItem.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "platform/RuntimeException.h"
#include "platform/Volume.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedPrompt.h"
#include "support/TemporaryFolder.h"

using Files::VirtualFolderItem;

namespace {

class VirtualFolderItemTest : public ::testing::Test {
protected:
    // Lets paths on the volume "Boot" resolve from the root of the file system, so "Boot:gone"
    // means /gone. The name is set by a static call and outlasts the fixture object, so TearDown
    // has to replace it before other tests run.
    void SetUp() override { VolumeTable::SetBootVolumeName("Boot"); }
    void TearDown() override { VolumeTable::SetBootVolumeName(""); }

    static std::shared_ptr<FolderItem> item(const char* path, int mode = 0) {
        return std::make_shared<VirtualFolderItem>(path, mode);
    }
    static bool isVirtual(const std::shared_ptr<FolderItem>& f) {
        return dynamic_cast<VirtualFolderItem*>(f.get()) != nullptr;
    }
};

TEST_F(VirtualFolderItemTest, PathNameAndFolderState) {
    struct Case {
        const char* path;
        const char* virtualPath;
        const char* name;
        bool folder;
    };
    const Case cases[] = {
        {"Vol:folder:", "Vol:folder:", "folder", true},
        {"Vol:folder:file", "Vol:folder:file", "file", false},
        {"Vol:folder::", "Vol:folder::", "", true},  // only one trailing ":" is dropped
        {"Vol", "Vol", "Vol", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto f = item(c.path);
        EXPECT_EQ(Files::VirtualPath(f), c.virtualPath);
        EXPECT_EQ(Files::VirtualName(f), c.name);
        EXPECT_EQ(Files::VirtualDirectory(f), c.folder);
        EXPECT_FALSE(f->Exists());
    }
}

TEST_F(VirtualFolderItemTest, ChildrenStayVirtualUntilAParentResolves) {
    const auto a = item("Vol:a");
    const auto x = a->Child("x");
    EXPECT_TRUE(isVirtual(x));
    EXPECT_EQ(Files::VirtualPath(x), "Vol:a:x");
    EXPECT_EQ(Files::VirtualPath(a->Child("sub:")), "Vol:a:sub:");
    // "." yields a new object with the same path, so callers must compare paths and not pointers.
    const auto same = a->Child(".");
    EXPECT_NE(same, a);
    EXPECT_EQ(Files::VirtualPath(same), "Vol:a");

    const auto up = item("Boot:a")->Child("..");  // a volume that is there: a real reference
    ASSERT_NE(up, nullptr);
    EXPECT_FALSE(isVirtual(up));
    EXPECT_EQ(up->NativePath(), "/");

    // No volume "Nowhere" is known, so the parent stays virtual; its path ends in ":" because a
    // parent is a folder.
    const auto gone = Files::VirtualParent(item("Nowhere:gone:deeper"));
    ASSERT_TRUE(isVirtual(gone));
    EXPECT_EQ(Files::VirtualPath(gone), "Nowhere:gone:");
    EXPECT_EQ(Files::VirtualParent(item("Vol")), nullptr);
    // A known volume is enough for a real reference; nothing in this test creates /gone.
    const auto real = Files::VirtualParent(item("Boot:gone:deeper"));
    EXPECT_FALSE(isVirtual(real));
    EXPECT_EQ(real->NativePath(), "/gone");
    // A stored path of another kind stays virtual all the way up instead of raising.
    EXPECT_TRUE(isVirtual(Files::VirtualParent(item("/posix/path:x"))));
}

TEST_F(VirtualFolderItemTest, AnotherPathModeIsABrokenInvariant) {
    // Mode 1 trips an assertion that goes to the prompt. Cancel means Ignore here, so execution
    // continues and the path comes back empty.
    auto prompt = std::make_shared<ScriptedPrompt>(std::vector<PromptAnswer>{PromptAnswer::Cancel});  // "&Ignore"
    Exceptions::SetPrompt(prompt);
    EXPECT_EQ(Files::VirtualPath(item("Vol:a", 1)), "");
    Exceptions::SetPrompt(nullptr);
    ASSERT_EQ(prompt->Requests().size(), 1u);
    EXPECT_NE(prompt->Requests()[0].message.find("can only handle absolute paths"), std::string::npos);
}

TEST_F(VirtualFolderItemTest, NothingOnDiskIsTouched) {
    // This path stands for /tmp, which normally exists on a POSIX system, so a false Exists shows
    // that the disk is not consulted.
    const auto f = item("Boot:tmp:");
    EXPECT_FALSE(f->Exists());
    EXPECT_FALSE(f->CreateAsFolder());
    EXPECT_FALSE(f->Delete());
    EXPECT_EQ(f->OpenAsBinaryFile(), nullptr);
    EXPECT_EQ(f->CreateTextFile(), nullptr);
    EXPECT_FALSE(f->SetMacType("TEXT"));
    EXPECT_EQ(f->MoveToTrash(), nullptr);
    EXPECT_TRUE(f->Children().empty());
}

TEST_F(VirtualFolderItemTest, SameFolderItem) {
    const auto virtualItem = item("Boot:A:b");
    // A virtual reference equals a real one when both name the same place, ignoring case:
    // "Boot:A:b" becomes /A/b and matches /a/B.
    EXPECT_TRUE(Files::SameFolderItem(virtualItem, FolderItem::FromPath("/a/B")));
    EXPECT_FALSE(Files::SameFolderItem(virtualItem, item("Boot:A:c")));
    EXPECT_FALSE(Files::SameFolderItem(virtualItem, nullptr));
    EXPECT_TRUE(Files::SameFolderItem(nullptr, nullptr));
    TemporaryFolder temp;
    // Two real references that differ in case stay different. Both files are created first, so
    // this needs a case-sensitive file system.
    EXPECT_FALSE(Files::SameFolderItem(FolderItem::FromPath(temp.Write("x", "")), FolderItem::FromPath(temp.Write("X", ""))));
    EXPECT_THROW(Files::VirtualName(nullptr), NilObjectException);
}

TEST_F(VirtualFolderItemTest, InsideTrashMeansBelowTheTrashFolder) {
    TemporaryFolder temp;
    // Redirects the trash into the temporary folder, so that the test neither fills nor depends on
    // the user's own trash.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", (temp.Path() / "data").string());
    const auto trashed = FolderItem::FromPath(temp.Write("doc.rbo", ""))->MoveToTrash();
    ASSERT_NE(trashed, nullptr);
    const auto files = trashed->Parent();
    temp.Write("data/Trash/files/folder/inner.rbo", "");
    EXPECT_TRUE(Files::IsInsideTrash(trashed));
    // Being inside holds at any depth, here two levels down, whereas the folder holding the
    // trashed items does not count as inside itself.
    EXPECT_TRUE(Files::IsInsideTrash(files->Child("folder")->Child("inner.rbo")));
    EXPECT_FALSE(Files::IsInsideTrash(files));
    EXPECT_FALSE(Files::IsInsideTrash(FolderItem::FromPath("/")));
    EXPECT_FALSE(Files::IsInsideTrash(FolderItem::FromPath(temp.Write("kept.rbo", ""))));
    EXPECT_THROW(Files::IsInsideTrash(nullptr), NilObjectException);
}

}  // namespace
