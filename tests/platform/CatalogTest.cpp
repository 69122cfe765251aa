/*
 * Checks how files are identified and named: inodes become 32-bit node IDs, mounted volumes get
 * negative numbers, and 80-byte reference records lead back to paths. A record set in an
 * FSRefBlock points at an entry in one shared table, keyed by device and inode, so several blocks
 * and paths can share an entry. Resolving a record goes from its bytes to that entry and on to a
 * path that still exists. Expected values are taken from lstat, so most tests work on real files
 * in a temporary folder. The last two tests cover seconds in local time zones and the escaping of
 * file URLs.
 */
#include "platform/Catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/Date.h"
#include "platform/FileRefTable.h"
#include "platform/FileURL.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

struct stat lstatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The high and low halves are combined by exclusive or, and a result below 16 gets its top bit
// set. For 0x0000000100000003 that is 1 xor 3 = 2, then 0x80000002; adding the halves would give 4
// instead. 16 is the first value left alone.
TEST(Catalog, InodesFoldToThirtyTwoBitsAndNeverToTheRootsID) {
    const struct {
        uint64_t inode;
        uint32_t nodeID;
    } cases[] = {
        {12345, 12345},
        {0xFFFFFFFFull, 0xFFFFFFFFu},
        {0x0000000100000020ull, 0x21},        // the high word folds into the low one
        {2, 0x80000002u},                     // a small inode never becomes the root's ID
        {0x0000000100000003ull, 0x80000002u},  // nor does a fold below 16
        {0, 0x80000000u},
        {16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inode);
        EXPECT_EQ(Catalog::FoldInode(c.inode), c.nodeID);
    }
}

// The root has node ID 2 and the parent ID 1, which belongs to no folder. Volume numbers start at
// -100 and go down, so a positive number such as 5 names no volume.
TEST(Catalog, RootsAreMountPointsAndVolumesHaveStableNegativeNumbers) {
    const auto root = Catalog::Look("/", false);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isRoot);
    EXPECT_EQ(Catalog::NodeID(*root), 2u);
    EXPECT_EQ(root->parentID, 1u);
    EXPECT_EQ(Catalog::VolumeRefNum(*root), -100);
    EXPECT_EQ(Catalog::VolumeRoot(-100), fs::path("/"));
    EXPECT_EQ(Catalog::VolumeRoot(5), std::nullopt);

    TemporaryFolder temp;
    const fs::path file = temp.Write("f", "x");
    const auto item = Catalog::Look(file, false);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isRoot);
    EXPECT_EQ(Catalog::NodeID(*item), Catalog::FoldInode(lstatOf(file).st_ino));
    EXPECT_EQ(item->parentID, Catalog::FoldInode(lstatOf(temp.Path()).st_ino));
    const int16_t number = Catalog::VolumeRefNum(*item);
    // The temporary folder may lie on the root volume or on another one, so only the upper bound
    // is certain.
    EXPECT_LE(number, -100);
    EXPECT_EQ(Catalog::VolumeRefNumOf(temp.Path()), number);
    EXPECT_EQ(FolderItem(file).VolumeRefNum(), number);
    // The way back from the number must end at a mount point on the file's own device, whichever
    // volume that is.
    const auto volumeRoot = Catalog::VolumeRoot(number);
    ASSERT_TRUE(volumeRoot);
    EXPECT_TRUE(Catalog::Look(*volumeRoot, true)->isRoot);
    EXPECT_EQ(lstatOf(*volumeRoot).st_dev, lstatOf(file).st_dev);
}

TEST(Catalog, ReferenceEntriesAreSharedAndLiveAsLongAsAReferenceNamesThem) {
    TemporaryFolder temp;
    const fs::path file = temp.Write("f", "x");
    fs::create_hard_link(file, temp.Path() / "hard");
    // The table is shared by the whole process, so later counts are compared with this one and not
    // with zero.
    const size_t before = FileRefs::LiveEntries();

    auto first = std::make_unique<FSRefBlock>(3);
    first->SetRef(0, FileRefs::ForPath(file, false));
    first->SetRef(1, FileRefs::ForPath(temp.Path() / "hard", false));
    first->SetRef(2, FileRefs::ForPath(file, false));
    EXPECT_EQ(FileRefs::LiveEntries(), before + 1) << "one device and inode, one entry";
    EXPECT_EQ(first->TargetAt(0).entry, first->TargetAt(1).entry);
    // The second argument of Find is a byte offset. Records are 80 bytes long, so 80 is the second
    // record and 160 the third.
    EXPECT_EQ(FileRefs::Find(*first, 80), first->TargetAt(1));
    EXPECT_EQ(FileRefs::Find(*first, 80).Path(), temp.Path() / "hard") << "each name of a hard link keeps its path";
    EXPECT_EQ(FileRefs::Find(*first, 0).Path(), file);
    EXPECT_EQ(first->StringValue(0, 80), first->StringValue(160, 80)) << "the same path, the same bytes";

    // A plain MemoryBlock copies the record's bytes but takes no share in the entry. It can be
    // looked up only while some FSRefBlock still holds that entry.
    const MemoryBlock bytesOnly(first->StringValue(0, 80));
    EXPECT_TRUE(FileRefs::Find(bytesOnly));
    // The block held all three references to the single entry, so destroying it must bring the
    // count back to where it began.
    first.reset();
    EXPECT_EQ(FileRefs::LiveEntries(), before);
    EXPECT_FALSE(FileRefs::Find(bytesOnly)) << "bytes do not keep an entry alive";

    // The file is the same, but its entry is new. Its first eight bytes differ, which keeps the
    // old bytes from finding the new entry.
    FSRefBlock again(1);
    again.SetRef(0, FileRefs::ForPath(file, false));
    EXPECT_NE(again.StringValue(0, 8), bytesOnly.StringValue(0, 8)) << "serial numbers are never reused";
    EXPECT_FALSE(FileRefs::Find(bytesOnly));

    // Each part of a record is checked against the entry: a changed path part at byte 24 or device
    // part at byte 8 makes the lookup fail, although the serial number is still right.
    MemoryBlock damaged(again.Bytes());
    damaged.SetByte(24, 7);  // a path the entry never gave out
    EXPECT_FALSE(FileRefs::Find(damaged));
    damaged = MemoryBlock(again.Bytes());
    damaged.SetByte(8, damaged.Byte(8) ^ 1);  // another device
    EXPECT_FALSE(FileRefs::Find(damaged));
    EXPECT_FALSE(FileRefs::Find(FSRefBlock(1))) << "zero bytes name nothing";
    // One byte less than a record, so there is nothing to read.
    EXPECT_FALSE(FileRefs::Find(MemoryBlock(79)));
    EXPECT_FALSE(FileRefs::ForPath(temp.Path() / "missing", false));
    EXPECT_THROW(again.SetRef(1, {}), OutOfBoundsException);
}

// The failing Resolve has to come before the second ForPath. After the rename, held knows only the
// old path; looking up the new path finds the same device and inode, and so the entry that held
// keeps alive, and gives it the path that works.
TEST(Catalog, AStalePathIsReplacedByOneThatLeadsToTheItem) {
    TemporaryFolder temp;
    const fs::path file = temp.Write("f", "x");
    FSRefBlock held(1);
    held.SetRef(0, FileRefs::ForPath(file, false));
    const fs::path moved = temp.Path() / "moved";
    fs::rename(file, moved);
    Catalog::Item item;
    EXPECT_EQ(Catalog::Resolve(held, item), MacFS::fnfErr);
    FSRefBlock found(1);
    found.SetRef(0, FileRefs::ForPath(moved, false));
    EXPECT_EQ(Catalog::Resolve(held, item), MacFS::noErr) << "the shared entry now leads there again";
    EXPECT_EQ(item.path, moved);
}

// With false the link itself is described, with true the folder it leads to. The inode proves that
// the target was reached.
TEST(Catalog, LinksAreFollowedOnlyWhenAsked) {
    TemporaryFolder temp;
    temp.MakeFolder("sub");
    fs::create_directory_symlink(temp.Path() / "sub", temp.Path() / "link");
    const auto link = Catalog::Look(temp.Path() / "link", false);
    const auto target = Catalog::Look(temp.Path() / "link", true);
    ASSERT_TRUE(link && target);
    EXPECT_TRUE(link->IsSymbolicLink());
    EXPECT_FALSE(link->IsFolder());
    EXPECT_TRUE(target->IsFolder());
    EXPECT_EQ(target->inode, lstatOf(temp.Path() / "sub").st_ino);
}

// Seconds are counted from 1 January 1904. TotalSeconds is local time and UTCSeconds takes the
// offset off again: for EST5 the total is 3029529600 - 18000 = 3029511600. POSIX zone strings
// count hours west of Greenwich, so their sign is the opposite of GMTOffset's.
TEST(Date, UTCSecondsAreExpressedInTheLocalZone) {
    constexpr double k2000 = 3029529600.0;  // 1 January 2000, 00:00:00 UTC
    const struct {
        const char* zone;
        double offset;
    } cases[] = {{"UTC0", 0.0}, {"EST5", -5.0}, {"<+0530>-5:30", 5.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const ScopedEnvironment zone("TZ", c.zone);
        // The C library keeps the zone it read last, so it must be told to read TZ again after
        // each change.
        tzset();
        const Date date = Date::FromUTCSeconds(k2000);
        EXPECT_EQ(date.GMTOffset(), c.offset);
        EXPECT_EQ(date.TotalSeconds(), k2000 + c.offset * 3600);
        EXPECT_EQ(date.UTCSeconds(), k2000);
    }
    // The last case's setting has gone out of scope. Without this call its zone would linger in
    // the C library for later tests.
    tzset();
    EXPECT_EQ(Date(100.0, 2.0).UTCSeconds(), 100.0 - 7200.0);
}

// A folder's URL ends in a slash, and ToPath keeps it. Since fs::path tells "/x" from "/x/", the
// expected path gets the slash too, except for the root, which already ends in one.
TEST(FileURL, PathsAreEscapedAndReadBack) {
    const struct {
        const char* path;
        bool folder;
        const char* url;
    } cases[] = {
        {"/", true, "file:///"},
        {"/tmp/a b/c.rbp", false, "file:///tmp/a%20b/c.rbp"},
        {"/x/Caf\xC3\xA9", true, "file:///x/Caf%C3%A9/"},
        {"/odd/%#?;:@&=+$,!", false, "file:///odd/%25%23%3F%3B%3A%40%26%3D%2B%24%2C%21"},
        {"/keep/A-Z_a.z~0", false, "file:///keep/A-Z_a.z~0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileURL::FromPath(c.path, c.folder), c.url);
        EXPECT_EQ(FileURL::ToPath(c.url), fs::path(c.folder && std::string_view(c.path) != "/"
                                                       ? std::string(c.path) + "/"
                                                       : std::string(c.path)));
    }
    // The scheme is matched without case, localhost counts as this machine, and lower-case hex
    // digits are accepted. An escaped slash becomes a real separator.
    EXPECT_EQ(FileURL::ToPath("FILE://localhost/a%2fb"), fs::path("/a/b"));
    // Refused are another host, a missing slash part, an escape cut short, one that is not
    // hexadecimal, a zero byte and another scheme.
    for (const char* bad : {"file://host/x", "file:x", "file:///bad%2", "file:///bad%zz", "file:///nul%00", "http://x/"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(FileURL::ToPath(bad), std::nullopt);
    }
    EXPECT_EQ(FolderItem::GetFolderItem("file:///tmp/a%20b", FolderItem::PathModeURL)->NativePath(),
              fs::path("/tmp/a b"));
    // A file URL that leads nowhere on this machine gives null, while text that is no URL at all
    // throws.
    EXPECT_EQ(FolderItem::GetFolderItem("file://elsewhere/x", FolderItem::PathModeURL), nullptr);
    EXPECT_THROW(FolderItem::GetFolderItem("/tmp/x", FolderItem::PathModeURL), UnsupportedFormatException);
}

}  // namespace
