/*
 * Checks the mapping between colon-separated Mac paths and POSIX paths, driven by a table of
 * volume names and mount points. Most tests share one constant table with a boot volume at "/" and
 * two volumes mounted below it, so a POSIX path can lie under more than one mount point and the
 * innermost has to win. Paths that cannot be mapped give an empty optional. The last test leaves
 * that table and changes the process-wide boot volume name.
 */
#include "platform/Volume.h"

#include <gtest/gtest.h>

namespace {

const VolumeTable kTable({{"HD", "/"}, {"USB Stick", "/media/me/USB Stick"}, {"Backup", "/mnt/Backup"}});

struct PathCase {
    const char* colon;
    const char* posix;
    // A colon path marks a folder by its last colon, which the POSIX form lacks, so ToColonPath
    // has to be told. In the other direction the trailing colon is dropped.
    bool folder;
};

// Both directions; the colon path is written as ToColonPath gives it.
const PathCase kPathCases[] = {
    {"HD:", "/", true},
    {"HD:Users:me:p.rbp", "/Users/me/p.rbp", false},
    {"HD:Users:me:", "/Users/me", true},
    {"USB Stick:", "/media/me/USB Stick", true},
    {"USB Stick:proj:x.rbo", "/media/me/USB Stick/proj/x.rbo", false},
    {"Backup:a:", "/mnt/Backup/a", true},
    {"HD:a/b:c", "/a:b/c", false},           // "/" in a Mac name is ":" on disk
    {"HD:media:me:", "/media/me", true},     // not a mount point: part of the boot volume
};

TEST(VolumeTableTest, ColonPathsAndPosixPathsMapBothWays) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.colon);
        EXPECT_EQ(kTable.ToColonPath(c.posix, c.folder), c.colon);
        EXPECT_EQ(kTable.ToPosix(c.colon), std::filesystem::path(c.posix));
    }
}

TEST(VolumeTableTest, LookupIgnoresCaseOfVolumesAndAcceptsAVolumeAlone) {
    EXPECT_EQ(kTable.ToPosix("usb stick:x"), std::filesystem::path("/media/me/USB Stick/x"));
    EXPECT_EQ(kTable.ToPosix("HD"), std::filesystem::path("/"));
    EXPECT_EQ(kTable.ToPosix("hd:a:"), std::filesystem::path("/a"));
}

TEST(VolumeTableTest, PathsThatCannotExistOnDiskAreRefused) {
    // An empty name between two colons and the names "." and ".." are refused at whatever depth
    // they stand; "HD:..:etc" would otherwise climb out of its folder.
    for (const char* colon : {"", "Gone:x", "HD:a::b", "HD:..:etc", "HD:a:.:b", "HD:a:..", ":a"}) {
        SCOPED_TRACE(colon);
        EXPECT_FALSE(kTable.ToPosix(colon).has_value());
    }
}

TEST(VolumeTableTest, InnermostVolumeHoldsAPath) {
    EXPECT_EQ(kTable.VolumeOf("/media/me/USB Stick/deep/x").name, "USB Stick");
    // "USB Stick" is a textual prefix of this path but not a whole component of it, so the search
    // falls back to "/".
    EXPECT_EQ(kTable.VolumeOf("/media/me/USB Stickier").name, "HD");  // whole names only
    EXPECT_TRUE(kTable.IsVolumeRoot("/mnt/Backup"));
    EXPECT_FALSE(kTable.IsVolumeRoot("/mnt"));
}

TEST(VolumeTableTest, NamesAreExchangedAndNeverSplit) {
    // ":" and "/" swap roles because each separates names on its own side. "../x" is therefore a
    // single valid name, "..:x", and no step upwards.
    EXPECT_EQ(VolumeTable::MacName("a:b"), "a/b");
    EXPECT_EQ(VolumeTable::PosixName("a/b"), "a:b");
    EXPECT_EQ(VolumeTable::PosixName("../x"), "..:x");
    for (const char* name : {"", ".", "..", "a:b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(VolumeTable::PosixName(name).has_value());
    }
    // The explicit length keeps the zero byte inside the name; a plain literal would end at "a".
    EXPECT_FALSE(VolumeTable::PosixName(std::string_view("a\0b", 3)).has_value());
}

TEST(VolumeTableTest, BootVolumeNameIsASetting) {
    VolumeTable::SetBootVolumeName("Test Boot");
    EXPECT_EQ(VolumeTable::Current().Volumes().front().name, "Test Boot");
    EXPECT_EQ(VolumeTable::Current().ToColonPath("/", true), "Test Boot:");
    // The setting outlives the test, so it is cleared here. An empty name brings back a default
    // that is not empty.
    VolumeTable::SetBootVolumeName("");
    EXPECT_FALSE(VolumeTable::BootVolumeName().empty());
}

}  // namespace
