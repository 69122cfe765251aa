/*
 * Exercises decoding and resolving Mac alias records and holding references to files, using record
 * bytes built from a spec and real files in a temporary folder. GetAliasInfo turns the bytes into
 * a name and a colon path, while ResolveAlias and the refs depend on what is on disk. The fixture
 * sets the boot volume's name for the length of each test, because colon paths for the mount point
 * "/" begin with it.
 */
#include "foundation/MacFS.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "platform/Volume.h"
#include "support/AliasRecordBytes.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;
using testsupport::AliasSpec;
using testsupport::Utf16Units;

namespace {

std::shared_ptr<MemoryBlock> block(const std::string& bytes) { return MemoryBlock::FromBytes(bytes); }

// The path in inside is counted from mount. No colon path is set, so a path in the answer has to
// come from the POSIX fields.
AliasSpec posixAlias(const std::string& name, const std::string& mount, const std::string& inside) {
    AliasSpec spec;
    spec.fileName = name;
    spec.unicodeFileName = Utf16Units(name);
    spec.mountPoint = mount;
    spec.posixPath = inside;
    return spec;
}

class MacFSTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is changed, so that TearDown can give later tests the name they expect.
        mBootName = VolumeTable::BootVolumeName();
        VolumeTable::SetBootVolumeName("HD");
        mTemp.Write("proj/p.rbo", "p");
    }
    void TearDown() override { VolumeTable::SetBootVolumeName(mBootName); }

    // What GetAliasInfo answers for the record, starting from empty outputs.
    struct Info {
        bool answer;
        std::string name, path;
    };
    static Info info(const std::string& bytes) {
        Info result{false, {}, {}};
        result.answer = MacFS::GetAliasInfo(block(bytes), result.name, result.path);
        return result;
    }

    std::string mBootName;
    TemporaryFolder mTemp;
    // Must stay below mTemp: members are initialised in the order of declaration, and this one
    // calls into mTemp.
    const fs::path& mRoot = mTemp.Path();
};

}  // namespace

TEST_F(MacFSTest, GetAliasInfoBuildsTheColonPathFromThePOSIXPath) {
    // A mount of "/" gives the boot volume's name; one under /Volumes gives its last component,
    // whatever the case of that prefix and with a closing slash ignored. A colon inside a name
    // turns into a slash, since the colon now separates: "a:b" becomes "a/b". A slash at the end
    // of the inner path survives as a colon.
    const struct {
        const char* mount;
        const char* inside;
        const char* path;
    } cases[] = {
        {"/", "Users/me/p.rbp", "HD:Users:me:p.rbp"},
        {"/", "/Users/me/p.rbp", "HD:Users:me:p.rbp"},
        {"/Volumes/Data", "p.rbp", "Data:p.rbp"},
        {"/volumes/Data/", "p.rbp", "Data:p.rbp"},
        {"/Volumes/a:b", "x", "a/b:x"},
        {"/", "Users/me/", "HD:Users:me:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mount) + " " + c.inside);
        const Info result = info(testsupport::AliasRecordBytes(posixAlias("p.rbp", c.mount, c.inside)));
        EXPECT_TRUE(result.answer);
        EXPECT_EQ(result.name, "p.rbp");
        EXPECT_EQ(result.path, c.path);
    }
}

TEST_F(MacFSTest, GetAliasInfoBuildsLongPathsInFull) {
    // The answer has 3 + 200 + 1 + 200 + 6 = 410 characters, more than a single length byte could
    // count, so nothing may cut it at 255.
    const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b') + "/p.rbp";
    const Info result = info(testsupport::AliasRecordBytes(posixAlias("p.rbp", "/", deep)));
    EXPECT_EQ(result.path, "HD:" + std::string(200, 'a') + ":" + std::string(200, 'b') + ":p.rbp");
}

TEST_F(MacFSTest, GetAliasInfoFallsBackOnTheStoredColonPathAndTheFixedName) {
    // Without a Unicode name or POSIX path the Mac Roman fields are used, and byte 8E has to come
    // out as the UTF-8 bytes C3 A9.
    AliasSpec spec;
    spec.fileName = "Caf\x8E.rbo";  // Mac Roman e-acute
    spec.colonPath = "Old Disk:Caf\x8E.rbo";
    const Info result = info(testsupport::AliasRecordBytes(spec));
    EXPECT_TRUE(result.answer);
    EXPECT_EQ(result.name, "Caf\xC3\xA9.rbo");
    EXPECT_EQ(result.path, "Old Disk:Caf\xC3\xA9.rbo");
}

TEST_F(MacFSTest, GetAliasInfoSkipsTheSaveInfoHeaderAndReadsBigEndian) {
    const std::string record = testsupport::AliasRecordBytes(posixAlias("p.rbp", "/", "Users/me/p.rbp"));
    const auto data = block(SaveInfoHeader::Prepend(record));
    // Starts with the opposite byte order. GetAliasInfo switches the caller's own block to
    // big-endian and leaves it that way.
    data->LittleEndian = true;
    std::string name;
    std::string path;
    EXPECT_TRUE(MacFS::GetAliasInfo(data, name, path));
    EXPECT_EQ(path, "HD:Users:me:p.rbp");
    EXPECT_FALSE(data->LittleEndian);
}

TEST_F(MacFSTest, GetAliasInfoKeepsTheOutputsOfUnreadableRecords) {
    const std::string good = testsupport::AliasRecordBytes(posixAlias("p.rbp", "/", "p.rbp"));
    AliasSpec version3 = posixAlias("p.rbp", "/", "p.rbp");
    version3.version = 3;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header alone", SaveInfoHeader::Make(0)},
        {"three bytes", "\x00\xF1\xD1"},
        {"truncated", good.substr(0, good.size() - 6)},
        {"version 3", testsupport::AliasRecordBytes(version3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "kept";
        std::string path = "kept too";
        // The answer tells whether name is non-empty afterwards, not whether the record was
        // readable, so the same bytes give true with "kept" and false with an empty name.
        EXPECT_TRUE(MacFS::GetAliasInfo(block(c.bytes), name, path));  // the name passed in is not empty
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(path, "kept too");
        std::string emptyName;
        EXPECT_FALSE(MacFS::GetAliasInfo(block(c.bytes), emptyName, path));
    }
    std::string name;
    std::string path;
    // A nil block throws, unlike a block whose bytes make no record.
    EXPECT_THROW(MacFS::GetAliasInfo(nullptr, name, path), NilObjectException);
}

TEST_F(MacFSTest, GetAliasInfoWithoutTargetNameSetsThePathAndAnswersFalse) {
    AliasSpec spec = posixAlias("", "/", "Users/me/p.rbp");
    const Info result = info(testsupport::AliasRecordBytes(spec));
    // False does not mean that the outputs are untouched: the path is filled in here all the same.
    EXPECT_FALSE(result.answer);
    EXPECT_EQ(result.path, "HD:Users:me:p.rbp");
}

TEST_F(MacFSTest, GetAliasInfoCountsUTF16UnitsNotCharacters) {
    // U+1F600 takes two UTF-16 units; the name is no broken invariant (no assertion raised).
    const std::string smiley = "\xF0\x9F\x98\x80.rbo";
    AliasSpec spec = posixAlias("x.rbo", "/", "x.rbo");
    // The name is 2 + 4 = 6 units long but has 5 characters, so checking the stored length against
    // a character count would find a mismatch in a good record.
    spec.unicodeFileName = TextEncoding::UTF16()->FromUTF8(smiley);
    const Info result = info(testsupport::AliasRecordBytes(spec));
    EXPECT_TRUE(result.answer);
    EXPECT_EQ(result.name, smiley);
}

TEST_F(MacFSTest, GetAliasInfoLeavesThePathEmptyWhenItIsNoText) {
    // The byte FF never occurs in UTF-8, so the whole path is given up. The name comes from its
    // own field and still makes the answer true.
    const Info result = info(testsupport::AliasRecordBytes(posixAlias("p.rbp", "/", "bad\xFF/p.rbp")));
    EXPECT_TRUE(result.answer);
    EXPECT_EQ(result.path, "");
}

TEST_F(MacFSTest, ResolveAliasFindsTheTargetOnThisMachine) {
    const fs::path target = mRoot / "proj" / "p.rbo";
    // The leading slash is dropped because the stored path starts at the mount point "/".
    const std::string record = testsupport::AliasRecordBytes(posixAlias("p.rbo", "/", target.string().substr(1)));
    const auto found = MacFS::ResolveAlias(block(record), nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->NativePath(), target);
    // Saved information is no alias record: the bytes go to the resolver as they are.
    EXPECT_EQ(MacFS::ResolveAlias(block(SaveInfoHeader::Prepend(record)), nullptr), nullptr);
    EXPECT_THROW(MacFS::ResolveAlias(nullptr, nullptr), NilObjectException);
}

TEST_F(MacFSTest, ResolveAliasSearchesRelativeOnlyFromAnExistingItem) {
    AliasSpec spec = posixAlias("p.rbo", "/", "elsewhere/proj/p.rbo");
    // One level up from "other" is the temporary folder; the last two components of the stored
    // path, "proj/p.rbo", lead down from there. The full stored path finds nothing, as the first
    // call shows, so a hit comes from the relative search.
    spec.levelsFrom = 1;
    spec.levelsTo = 2;
    const auto data = block(testsupport::AliasRecordBytes(spec));
    const auto found = MacFS::ResolveAlias(data, FolderItem::FromPath(mRoot / "other"));
    EXPECT_EQ(found, nullptr);  // "other" does not exist, so it anchors nothing
    fs::create_directories(mRoot / "other");
    const auto anchored = MacFS::ResolveAlias(data, FolderItem::FromPath(mRoot / "other"));
    ASSERT_TRUE(anchored);
    EXPECT_EQ(anchored->NativePath(), mRoot / "proj" / "p.rbo");
}

TEST_F(MacFSTest, RefsFollowTheirItemOnly) {
    EXPECT_EQ(MacFS::MacFSRef(nullptr), nullptr);
    EXPECT_EQ(MacFS::MacFSRef(FolderItem::FromPath(mRoot / "missing")), nullptr);

    const auto file = FolderItem::FromPath(mRoot / "proj" / "p.rbo");
    const auto ref = MacFS::MacFSRef(file);
    ASSERT_TRUE(ref);
    ASSERT_TRUE(ref->FolderItem());
    EXPECT_TRUE(ref->FolderItem()->IsSameFile(*file));
    EXPECT_TRUE(ref->Equals(*MacFS::Ref::FromPath(mRoot / "proj" / "p.rbo")));

    // Another file put in its place (made while the first still existed, so another inode).
    mTemp.Write("proj/q", "new");
    // The path stays valid but now belongs to another file, so a ref that merely remembered the
    // path would still find an item.
    fs::rename(mRoot / "proj" / "q", mRoot / "proj" / "p.rbo");
    EXPECT_EQ(ref->FolderItem(), nullptr);
}

TEST_F(MacFSTest, TheRootGoesThroughItsVolume) {
    const auto root = FolderItem::FromPath("/");
    // The case rests on this: the root has no parent folder through which a ref could be made.
    ASSERT_EQ(root->Parent(), nullptr);
    const auto ref = MacFS::MacFSRef(root);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->POSIXPath(), fs::path("/"));
    EXPECT_EQ(MacFS::RootFSRef(root->VolumeRefNum())->POSIXPath(), fs::path("/"));
}

TEST(MacFSEncodingTest, HfsEncodingIsUTF16) {
    EXPECT_EQ(MacFS::hfsEncoding(), TextEncoding::UTF16());
    EXPECT_EQ(MacFS::hfsEncoding(), MacFS::hfsEncoding());
}
