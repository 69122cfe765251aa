#include "files/KeltoHelperLocate.h"

#include <gtest/gtest.h>

#include "foundation/VirtualFolderItem.h"
#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/SavedInfo.h"
#include "platform/Volume.h"
#include "support/AliasRecordBytes.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

using namespace KeltoHelper;
namespace fs = std::filesystem;

namespace {

bool isVirtual(const std::shared_ptr<FolderItem>& item) {
    return dynamic_cast<const Files::VirtualFolderItem*>(item.get()) != nullptr;
}

// A project folder "proj" beside a library folder "lib" under a temporary folder.
class LocateExternalFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        mTemp.Write("proj/p.rbp", "p");
        mTemp.Write("proj/here.rbo", "h");
        mTemp.Write("lib/x.rbo", "x");
        mTemp.MakeFolder("lib/sub");
    }

    std::shared_ptr<FolderItem> item(const fs::path& relative) const { return FolderItem::FromPath(mTemp.Path() / relative); }
    std::shared_ptr<FolderItem> base() const { return item("proj"); }
    std::string colonPath(const fs::path& relative) const { return item(relative)->AbsolutePath(); }

    // The colon path of the project folder without its trailing ":".
    std::string baseColonPath() const {
        std::string path = colonPath("proj");
        path.pop_back();
        return path;
    }

    static void expectSame(const std::shared_ptr<FolderItem>& found, const std::shared_ptr<FolderItem>& expected) {
        ASSERT_TRUE(found);
        ASSERT_FALSE(isVirtual(found));
        EXPECT_EQ(found->NativePath(), expected->NativePath());
    }

    static void expectVirtual(const std::shared_ptr<FolderItem>& found, const std::string& path) {
        ASSERT_TRUE(found);
        ASSERT_TRUE(isVirtual(found));
        EXPECT_EQ(Files::VirtualPath(found), path);
        EXPECT_FALSE(found->Exists());
    }

    TemporaryFolder mTemp;
};

}  // namespace

TEST_F(LocateExternalFileTest, RelativePaths) {
    expectSame(LocateExternalFile(base(), "..\\lib\\x.rbo", PathKind::Ppth), item("lib/x.rbo"));
    expectSame(LocateExternalFile(base(), ".\\here.rbo", PathKind::Ppth), item("proj/here.rbo"));
    expectSame(LocateExternalFile(base(), "here.rbo", PathKind::Ppth), item("proj/here.rbo"));
    // Names are matched as on a Mac volume, whatever their letter case.
    expectSame(LocateExternalFile(base(), "..\\LIB\\X.rbo", PathKind::Ppth), item("lib/x.rbo"));
    // A missing middle folder: the rest of the walk is virtual.
    expectVirtual(LocateExternalFile(base(), "gone\\x.rbo", PathKind::Ppth), baseColonPath() + ":gone:x.rbo");
    expectVirtual(LocateExternalFile(base(), "gone\\deeper\\.\\x.rbo", PathKind::Ppth),
                  baseColonPath() + ":gone:deeper:x.rbo");
    // ".." out of a virtual part leads back to real folders.
    expectSame(LocateExternalFile(base(), "gone\\..\\..\\lib\\x.rbo", PathKind::Ppth), item("lib/x.rbo"));
    // A file in place of a folder has no children either.
    expectVirtual(LocateExternalFile(base(), "here.rbo\\x.rbo", PathKind::Ppth), baseColonPath() + ":here.rbo:x.rbo");
    EXPECT_EQ(LocateExternalFile(nullptr, "x.rbo", PathKind::Ppth), nullptr);
}

TEST_F(LocateExternalFileTest, ColonPaths) {
    expectSame(LocateExternalFile(base(), colonPath("lib/x.rbo"), PathKind::Path), item("lib/x.rbo"));
    expectVirtual(LocateExternalFile(base(), "No Such Volume:nowhere:x.rbo", PathKind::Path),
                  "No Such Volume:nowhere:x.rbo");
    // A POSIX path is no colon path: no result from the lookup, so a virtual item stands for it.
    EXPECT_TRUE(isVirtual(LocateExternalFile(base(), "/etc/hosts", PathKind::Path)));
    // Other kinds are read like 'path' by the one-entry form; 'path' needs no base.
    expectSame(LocateExternalFile(nullptr, colonPath("lib/x.rbo"), RBTag::Code("what")), item("lib/x.rbo"));
}

TEST_F(LocateExternalFileTest, SavedInformation) {
    const std::string saved = SavedInfo::GetSaveInfo(*item("lib/x.rbo"), base());
    expectSame(LocateExternalFile(base(), saved, PathKind::Svin), item("lib/x.rbo"));
    // Bytes that are no saved information never fail the load: a virtual item stands for them.
    const std::string garbage("\x00\xF1\xD1\x73garbage", 11);
    const auto unreadable = LocateExternalFile(base(), garbage, PathKind::Svin);
    EXPECT_TRUE(isVirtual(unreadable));
    // Saved information of a folder is no found file: the value is looked up as a path instead.
    EXPECT_TRUE(isVirtual(LocateExternalFile(base(), SavedInfo::GetSaveInfo(*item("lib/sub"), base()), PathKind::Svin)));
    EXPECT_THROW(LocateExternalFile(nullptr, saved, PathKind::Svin), NilObjectException);
}

TEST_F(LocateExternalFileTest, AliasDataInBothFormats) {
    std::string whole;
    std::string bare;
    std::string absPath;
    std::string relPath;
    ComputePaths(item("lib/x.rbo"), base(), true, whole, absPath, relPath);
    ComputePaths(item("lib/x.rbo"), base(), false, bare, absPath, relPath);
    ASSERT_FALSE(SaveInfoHeader::IsPresent(bare));
    expectSame(LocateExternalFile(base(), whole, PathKind::Alis), item("lib/x.rbo"));
    expectSame(LocateExternalFile(base(), bare, PathKind::Alis), item("lib/x.rbo"));
    EXPECT_THROW(LocateExternalFile(nullptr, bare, PathKind::Alis), NilObjectException);
}

TEST_F(LocateExternalFileTest, UnresolvableAliasStandsForThePathItRemembers) {
    const std::string bootName = VolumeTable::BootVolumeName();
    testsupport::AliasSpec spec;
    spec.fileName = "x.rbo";
    spec.mountPoint = "/";
    spec.posixPath = "nowhere/at/all/x.rbo";
    expectVirtual(LocateExternalFile(base(), testsupport::AliasRecordBytes(spec), PathKind::Alis),
                  bootName + ":nowhere:at:all:x.rbo");
    spec.mountPoint.reset();
    spec.posixPath.reset();
    EXPECT_EQ(LocateExternalFile(base(), testsupport::AliasRecordBytes(spec), PathKind::Alis), nullptr);
    EXPECT_EQ(LocateExternalFile(base(), "no alias at all", PathKind::Alis), nullptr);
}

TEST_F(LocateExternalFileTest, ListFormSortsFoundAndMissing) {
    const ScopedEnvironment dataHome("XDG_DATA_HOME", (mTemp.Path() / "data").string());
    const auto trashed = FolderItem::FromPath(mTemp.Write("old.rbo", "o"))->MoveToTrash();
    ASSERT_TRUE(trashed);

    const std::vector<PathEntry> entries{
        {PathKind::Alis, "no alias at all"},                 // nil: listed nowhere
        {PathKind::Path, colonPath("lib/x.rbo")},            // the same file as the 'svin' entry
        {PathKind::Ppth, "gone\\x.rbo"},                     // virtual: missing
        {PathKind::Path, "   "},                             // blank: skipped
        {RBTag::Code("what"), colonPath("proj/here.rbo")},   // unknown kind: never used
        {PathKind::Path, colonPath("lib/sub")},              // a folder: missing
        {PathKind::Path, trashed->AbsolutePath()},           // in the trash: missing
        {PathKind::Svin, SavedInfo::GetSaveInfo(*item("lib/x.rbo"), base())},
        {PathKind::Ppth, "here.rbo"},
        {PathKind::Ppth, "gone\\x.rbo"},                     // missing again: listed twice
    };
    std::vector<std::shared_ptr<FolderItem>> found{item("stale")};
    std::vector<std::shared_ptr<FolderItem>> missing{item("stale")};
    LocateExternalFile(base(), entries, found, missing);

    ASSERT_EQ(found.size(), 2u);
    expectSame(found[0], item("lib/x.rbo"));  // through 'svin', the first kind tried
    expectSame(found[1], item("proj/here.rbo"));
    ASSERT_EQ(missing.size(), 4u);
    expectVirtual(missing[0], baseColonPath() + ":gone:x.rbo");
    expectVirtual(missing[1], baseColonPath() + ":gone:x.rbo");
    EXPECT_EQ(missing[2]->NativePath(), item("lib/sub")->NativePath());
    EXPECT_EQ(missing[3]->NativePath(), trashed->NativePath());

    LocateExternalFile(base(), std::span<const PathEntry>{}, found, missing);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(missing.empty());
}
