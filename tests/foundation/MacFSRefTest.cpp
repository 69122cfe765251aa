/*
 * Checks that a reference answers questions about its file the way stat does: IDs, path, URL,
 * parent, catalog record, kind and flags. The fixture's tree supplies most items, which are
 * reached through RefTo, queried and compared with lstat or std::filesystem. Single-item catalog
 * queries return their data in the same bulk buffers the iterator uses, here with room for one
 * entry. Further tests follow the parent chain to a volume's root, use references whose item has
 * gone, and count the entries that live references keep in the shared table.
 */
#include "foundation/MacFSRef.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include "MacFSCatalogFixture.h"
#include "foundation/MacFS.h"
#include "foundation/MacFSCatalogBulkInfo.h"
#include "foundation/MacFSIterator.h"
#include "platform/Catalog.h"
#include "platform/FileRefTable.h"
#include "platform/FileURL.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

namespace fs = std::filesystem;
using namespace MacFS;

namespace {

constexpr int32_t kAllBuffers = CatalogBulkInfo::kSelectInfos | CatalogBulkInfo::kSelectRefs |
                                CatalogBulkInfo::kSelectSpecs | CatalogBulkInfo::kSelectNames;

uint32_t nodeIDOf(const struct stat& info) { return Catalog::FoldInode(info.st_ino); }

TEST_F(MacFSCatalogTest, ReferencesAnswerWhatStatSays) {
    for (const char* relative : {"a.txt", "big.bin", "hard", "link", "App.app", "sub", "sub/nested/deep.rbp"}) {
        SCOPED_TRACE(relative);
        const fs::path path = Path(relative);
        const struct stat info = Lstat(path);
        const auto ref = RefTo(relative);
        ASSERT_TRUE(ref);
        EXPECT_EQ(static_cast<uint32_t>(ref->ItemID()), nodeIDOf(info));
        EXPECT_EQ(static_cast<uint32_t>(ref->ParentID()), nodeIDOf(Lstat(path.parent_path())));
        EXPECT_EQ(ref->IsFolder(), S_ISDIR(info.st_mode)) << "a link to a folder is no folder";
        // Volume numbers are negative, which leaves 0 free as the answer of a reference that names
        // nothing.
        EXPECT_LT(ref->VRefNum(), 0);
        EXPECT_EQ(ref->VRefNum(), FolderItem(path).VolumeRefNum());
        EXPECT_EQ(ref->MakePath(), path.string());
        EXPECT_EQ(ref->POSIXPath(), path.string());
        EXPECT_EQ(ref->MakeURL(), FileURL::FromPath(path, S_ISDIR(info.st_mode)));
        ASSERT_TRUE(ref->FolderItem());
        EXPECT_EQ(ref->FolderItem()->NativePath(), path);
        ASSERT_TRUE(ref->Parent());
        EXPECT_EQ(ref->Parent()->MakePath(), path.parent_path().string());
        EXPECT_TRUE(ref->Equals(*RefTo(relative)));

        std::shared_ptr<CatalogBulkInfo> bulk;
        std::shared_ptr<Ref> parent;
        ASSERT_EQ(ref->GetCatalogInfo(kAllBuffers, static_cast<int32_t>(kFSCatInfoGettableInfo), bulk, parent), noErr);
        EXPECT_EQ(bulk->Count(), 0) << "a single query sets no count";
        EXPECT_EQ(bulk->Capacity(), 1);
        EXPECT_TRUE(parent->Equals(*ref->Parent()));
        // Entry 1 is readable although the count is 0, because the index is checked against the
        // capacity.
        EXPECT_EQ(bulk->Name(1), path.filename().string());
        const FSCatalogInfo catalog = bulk->CatInfo(1);
        EXPECT_EQ(catalog.nodeID, nodeIDOf(info));
        EXPECT_EQ(catalog.volume, ref->VRefNum());
        EXPECT_EQ((catalog.nodeFlags & kFSNodeIsDirectoryMask) != 0, S_ISDIR(info.st_mode));
        // 2082844800 seconds lie between the start of 1904, where these dates begin, and 1970, so
        // a POSIX time of 0 becomes 2082844800.
        EXPECT_EQ(catalog.contentModDate.Seconds(), static_cast<uint64_t>(info.st_mtim.tv_sec) + 2082844800u);
        // The fraction counts 1/65536 seconds: 500000000 ns give (500000000 << 16) / 1000000000 =
        // 32768. The shift comes before the division to keep the precision and needs 64 bits.
        EXPECT_EQ(catalog.contentModDate.fraction, (uint64_t{static_cast<uint64_t>(info.st_mtim.tv_nsec)} << 16) / 1000000000u);
        EXPECT_EQ(catalog.attributeModDate.Seconds(), static_cast<uint64_t>(info.st_ctim.tv_sec) + 2082844800u);
        // Reading a folder (to count its entries) may move its access date on between the two stats.
        const struct stat after = Lstat(path);
        EXPECT_GE(catalog.accessDate.Seconds(), static_cast<uint64_t>(info.st_atim.tv_sec) + 2082844800u);
        EXPECT_LE(catalog.accessDate.Seconds(), static_cast<uint64_t>(after.st_atim.tv_sec) + 2082844800u);
        EXPECT_EQ(catalog.permissions.ownerID, info.st_uid);
        EXPECT_EQ(catalog.permissions.groupID, info.st_gid);
        EXPECT_EQ(catalog.permissions.fileMode, static_cast<uint16_t>(info.st_mode));
        EXPECT_EQ(catalog.dataLogicalSize, S_ISDIR(info.st_mode) ? 0u : static_cast<uint64_t>(info.st_size));
        EXPECT_EQ(catalog.dataPhysicalSize, S_ISDIR(info.st_mode) ? 0u : static_cast<uint64_t>(info.st_blocks) * 512);
        EXPECT_EQ(catalog.rsrcLogicalSize, 0u);
        // Just the direct entries count: sub has 2, .hidden and nested, while deep.rbp inside
        // nested is left out.
        const auto entries = S_ISDIR(info.st_mode) ? std::distance(fs::directory_iterator(path), {}) : 0;
        EXPECT_EQ(catalog.valence, static_cast<uint32_t>(entries));
        const FSSpec spec = FSSpec::Read(*bulk->Spec(1), 0);
        EXPECT_EQ(spec.vRefNum, ref->VRefNum());
        EXPECT_EQ(static_cast<uint32_t>(spec.parID), nodeIDOf(Lstat(path.parent_path())));
        EXPECT_EQ(spec.Name(), path.filename().string());
    }
}

TEST_F(MacFSCatalogTest, FinderInformationComesFromItsAttribute) {
    if (!mFinderInfo) GTEST_SKIP() << "the temporary folder's file system refuses extended attributes";
    std::shared_ptr<CatalogBulkInfo> bulk;
    std::shared_ptr<Ref> parent;
    ASSERT_EQ(RefTo("a.txt")->GetCatalogInfo(CatalogBulkInfo::kSelectInfos, kFSCatInfoFinderInfo, bulk, parent), noErr);
    EXPECT_EQ(bulk->CatInfo(1).finderInfo.fdType, 0x54455854u);     // 'TEXT'
    EXPECT_EQ(bulk->CatInfo(1).finderInfo.fdCreator, 0x74747874u);  // 'ttxt'
    EXPECT_EQ(bulk->CatInfo(1).nodeID, 0u) << "only what was asked for";
}

TEST_F(MacFSCatalogTest, HardLinksShareTheirItem) {
    const auto original = RefTo("a.txt");
    const auto link = RefTo("hard");
    // Equality goes by the item and not by its path, so two names of one inode are equal.
    EXPECT_TRUE(link->Equals(*original));
    EXPECT_FALSE(link->Equals(*RefTo("big.bin")));
    EXPECT_EQ(link->ItemID(), original->ItemID());
    std::shared_ptr<CatalogBulkInfo> bulk;
    std::shared_ptr<Ref> parent;
    link->GetCatalogInfo(CatalogBulkInfo::kSelectInfos, kFSCatInfoNodeFlags | kFSCatInfoPermissions, bulk, parent);
    EXPECT_TRUE(bulk->IsHardLink(1));
    EXPECT_FALSE(bulk->IsDirectory(1));
    // The node ID was not asked for, yet the inode ID is there: it comes with the flags or the
    // permissions.
    EXPECT_EQ(bulk->InodeID(1), nodeIDOf(Lstat(Path("a.txt"))));
}

TEST_F(MacFSCatalogTest, TheParentChainEndsAtTheRootOfTheVolume) {
    auto ref = RefTo("sub/nested/deep.rbp");
    const int32_t volume = ref->VRefNum();
    std::shared_ptr<Ref> root;
    // The chain should end with a nil parent; the bound of 4096 steps stops the loop if it does
    // not. The variable root keeps the last reference that was not nil.
    for (int steps = 0; ref && steps < 4096; ++steps) {
        EXPECT_EQ(ref->VRefNum(), volume);
        root = ref;
        ref = ref->Parent();
    }
    ASSERT_TRUE(root);
    // A volume's root has the fixed ID 2, whatever its inode number, and a parent ID of 1 for
    // which Parent() gives no reference.
    EXPECT_EQ(root->ItemID(), 2);
    EXPECT_EQ(root->ParentID(), 1);
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(root->GetKindText(), "Volume");
    EXPECT_TRUE(RootFSRef(volume)->Equals(*root));
    EXPECT_EQ(Catalog::VolumeRoot(volume), fs::path(root->MakePath()));
    EXPECT_EQ(Lstat(root->MakePath()).st_dev, Lstat(Path("a.txt")).st_dev);
    ASSERT_TRUE(root->FolderItem()) << "a volume's root comes from its URL";
    EXPECT_EQ(root->FolderItem()->NativePath(), fs::path(root->MakePath()));

    // The number -100 stands for the volume mounted at /, while 12 names no volume and gives nil.
    const auto bootRoot = RootFSRef(-100);
    ASSERT_TRUE(bootRoot);
    EXPECT_EQ(bootRoot->MakePath(), "/");
    EXPECT_EQ(bootRoot->MakeURL(), "file:///");
    EXPECT_EQ(bootRoot->Parent(), nullptr);
    EXPECT_EQ(RootFSRef(12), nullptr);
}

TEST_F(MacFSCatalogTest, AReferenceThatNamesNothingAnswersAsAFailedQuery) {
    const auto removed = RefTo("big.bin");
    fs::remove(Path("big.bin"));
    // Taken before the rename, so it names the first file. The file other is created while run
    // still exists and must have a different inode. After the rename the path is valid again, but
    // the reference answers fnfErr because the item behind the path has changed.
    const auto replaced = RefTo("run");
    mTemp.Write("other", "x");
    fs::rename(Path("other"), Path("run"));
    const struct {
        const char* what;
        std::shared_ptr<Ref> ref;
        int32_t result;
    } cases[] = {
        {"zero bytes", std::make_shared<Ref>(), errFSBadFSRef},
        {"removed", removed, fnfErr},
        {"replaced", replaced, fnfErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ref& ref = *c.ref;
        EXPECT_EQ(ref.VRefNum(), 0);
        EXPECT_EQ(ref.ItemID(), 0);
        EXPECT_EQ(ref.ParentID(), 0);
        EXPECT_FALSE(ref.IsFolder());
        EXPECT_EQ(ref.MakePath(), "");
        EXPECT_EQ(ref.MakeURL(), "");
        EXPECT_EQ(ref.FolderItem(), nullptr);
        EXPECT_EQ(ref.Parent(), nullptr);
        EXPECT_EQ(ref.MakeFSSpec(), nullptr);
        EXPECT_EQ(ref.GetKindText(), "");
        EXPECT_EQ(ref.NewIterator(false), nullptr);
        // A reference that can't be resolved equals nothing, not even itself.
        EXPECT_FALSE(ref.Equals(ref));
        Ref::LSItemInfoRecord record;
        // The getters above answer 0, false, empty or nil in all three cases; the result code is
        // what tells a reference of zero bytes (errFSBadFSRef) from a lost item (fnfErr).
        EXPECT_EQ(ref.GetLaunchServicesInfo(kLSRequestAllInfo, record), c.result);
        std::shared_ptr<CatalogBulkInfo> bulk;
        std::shared_ptr<Ref> parent;
        EXPECT_EQ(ref.GetCatalogInfo(kAllBuffers, kFSCatInfoNodeID, bulk, parent), c.result);
        EXPECT_TRUE(bulk && parent) << "both are always replaced";
    }
}

TEST_F(MacFSCatalogTest, MakePathStopsWhereThePathAndItsTerminatorPassTwoKilobytes) {
    // Folders of long names down to a path of 2047 bytes, then one of 2048.
    fs::path folder = mRoot;
    while (folder.native().size() < 2047 - 300) folder /= std::string(200, 'f');
    fs::create_directories(folder);
    // One byte goes to the separator: a folder path of 1800 bytes leaves 2047 - 1800 - 1 = 246 for
    // the name. With the terminating null, 2047 bytes make 2048 and still fit.
    const size_t rest = 2047 - folder.native().size() - 1;
    const fs::path fits = mTemp.Write((folder / std::string(rest, 'x')).lexically_relative(mRoot), "1");
    const fs::path tooLong = mTemp.Write((folder / std::string(rest + 1, 'y')).lexically_relative(mRoot), "2");
    ASSERT_EQ(fits.native().size(), 2047u);

    EXPECT_EQ(RefTo(fits.lexically_relative(mRoot))->MakePath(), fits.string());
    const auto longRef = RefTo(tooLong.lexically_relative(mRoot));
    EXPECT_EQ(longRef->MakePath(), "");
    EXPECT_EQ(longRef->POSIXPath(), "");
    ASSERT_TRUE(longRef->FolderItem()) << "only the path is limited";
    EXPECT_EQ(longRef->FolderItem()->NativePath(), tooLong);
}

TEST_F(MacFSCatalogTest, LaunchServicesTellKindsAndFlags) {
    const auto flagsOf = [](const Ref& ref) {
        Ref::LSItemInfoRecord record;
        EXPECT_EQ(ref.GetLaunchServicesInfo(kLSRequestAllInfo, record), noErr);
        return record.flags;
    };
    // Flags are compared as a whole, so an extra one fails too. The link points to a folder but is
    // reported as an alias without the container flag, the empty folder App.app counts as an
    // application by its name, and the leading dot makes .hidden invisible.
    const struct {
        const char* relative;
        uint32_t flags;
        const char* kind;
    } cases[] = {
        {"sub", kLSItemInfoIsContainer, "Folder"},
        {"App.app", kLSItemInfoIsContainer | kLSItemInfoIsPackage | kLSItemInfoIsApplication, "Application"},
        {"link", kLSItemInfoIsAliasFile | kLSItemInfoIsSymlink, "Alias"},
        {"a.txt", kLSItemInfoIsPlainFile, "Plain Text Document"},
        {"big.bin", kLSItemInfoIsPlainFile, "Document"},
        {"run", kLSItemInfoIsPlainFile, "Unix Executable File"},
        {"sub/.hidden", kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible, "Document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const auto ref = RefTo(c.relative);
        EXPECT_EQ(flagsOf(*ref), c.flags);
        EXPECT_EQ(ref->GetKindText(), c.kind);
    }
    const auto root = RootFSRef(-100);
    EXPECT_EQ(flagsOf(*root), kLSItemInfoIsContainer | kLSItemInfoIsVolume);

    // IsBundle and IsInvisible look at a record's flags alone, the bits 2 and 0x40, so no file is
    // needed here.
    Ref::LSItemInfoRecord record;
    record.flags = 2;
    EXPECT_TRUE(Ref::IsBundle(record));
    EXPECT_FALSE(Ref::IsInvisible(record));
    record.flags = 0x40;
    EXPECT_FALSE(Ref::IsBundle(record));
    EXPECT_TRUE(Ref::IsInvisible(record));

    // The record still holds 0x40 from above; the query has to clear it, since flags were not
    // requested.
    EXPECT_EQ(RefTo("sub")->GetLaunchServicesInfo(kLSRequestTypeCreator, record), noErr);
    EXPECT_EQ(record.flags, 0u) << "flags only when asked for";
}

TEST_F(MacFSCatalogTest, FinderFlagsMakePackagesAndInvisibleItems) {
    if (!mFinderInfo) GTEST_SKIP() << "the temporary folder's file system refuses extended attributes";
    // The attribute is a 32-byte record: the type in bytes 0 to 3, the creator in 4 to 7 and the
    // flags as a big-endian 16-bit number from byte 8, so 0x20 there means 0x2000.
    std::string info(32, '\0');
    info[8] = '\x20';  // has bundle, big-endian Finder flags
    ASSERT_EQ(::setxattr(Path("sub").c_str(), "user.com.apple.FinderInfo", info.data(), info.size(), 0), 0);
    info[8] = '\x40';  // invisible
    info.replace(0, 4, "TEXT");
    ASSERT_EQ(::setxattr(Path("big.bin").c_str(), "user.com.apple.FinderInfo", info.data(), info.size(), 0), 0);

    Ref::LSItemInfoRecord record;
    ASSERT_EQ(RefTo("sub")->GetLaunchServicesInfo(kLSRequestAllInfo, record), noErr);
    EXPECT_TRUE(Ref::IsBundle(record));
    EXPECT_EQ(RefTo("sub")->GetKindText(), "Bundle");
    ASSERT_EQ(RefTo("big.bin")->GetLaunchServicesInfo(kLSRequestAllInfo, record), noErr);
    EXPECT_TRUE(Ref::IsInvisible(record));
    EXPECT_EQ(record.filetype, 0x54455854u);
}

TEST_F(MacFSCatalogTest, TheFSSpecRecordNamesVolumeParentAndName) {
    const auto spec = RefTo("sub/nested/deep.rbp")->MakeFSSpec();
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->Size(), 70u);
    const FSSpec fields = FSSpec::Read(*spec, 0);
    EXPECT_EQ(fields.vRefNum, RefTo("sub")->VRefNum());
    EXPECT_EQ(fields.parID, RefTo("sub/nested")->ItemID());
    EXPECT_EQ(fields.Name(), "deep.rbp");
    EXPECT_EQ(Spec().Bytes(), std::string(70, '\0'));
}

TEST_F(MacFSCatalogTest, AColonInAPosixNameIsASlashInTheMacName) {
    mTemp.Write("a:b", "x");
    const auto ref = RefTo("a:b");
    std::shared_ptr<CatalogBulkInfo> bulk;
    std::shared_ptr<Ref> parent;
    // The name arrives though no record fields are requested: the buffer selection governs it, not
    // the field mask.
    ASSERT_EQ(ref->GetCatalogInfo(CatalogBulkInfo::kSelectNames, kFSCatInfoNone, bulk, parent), noErr);
    // Classic Mac paths use the colon as separator, so it can't be part of a Mac name and a slash
    // takes its place. The native path below keeps the colon.
    EXPECT_EQ(bulk->Name(1), "a/b");
    EXPECT_EQ(ref->FolderItem()->NativePath(), Path("a:b"));
    EXPECT_EQ(ref->MakeURL(), FileURL::FromPath(Path("a:b"), false));
}

TEST_F(MacFSCatalogTest, TheReferenceTableHoldsOnlyWhatReferencesName) {
    const size_t before = FileRefs::LiveEntries();
    {
        auto first = RefTo("a.txt");
        auto second = RefTo("a.txt");
        auto third = RefTo("hard");
        EXPECT_EQ(first->Bytes(), second->Bytes());
        // Two references to a.txt and one to hard name the same item, so they share a single
        // entry; the parent folder then adds the second.
        EXPECT_EQ(FileRefs::LiveEntries(), before + 1);
        auto parent = first->Parent();
        EXPECT_EQ(FileRefs::LiveEntries(), before + 2);
    }
    EXPECT_EQ(FileRefs::LiveEntries(), before);
    // The temporaries die at the end of the statement, so a hundred rounds leave nothing behind; a
    // missed release would show as a higher count.
    for (int i = 0; i < 100; ++i) RefTo("sub/nested/deep.rbp")->Parent()->FolderItem();
    EXPECT_EQ(FileRefs::LiveEntries(), before);
}

}  // namespace
