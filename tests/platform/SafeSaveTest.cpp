/*
 * Checks that SafeSave replaces a file completely or not at all. Bytes go through Stream or
 * TextStream into a temporary beside the target, and only Commit makes them appear under the
 * target's name. Each failure path, whether an exception, Discard, a lost write or a blocked
 * commit, must leave the old bytes in place, and most are also checked for leftover temporaries.
 * Links, new files and unusable targets follow at the end.
 */
#include "platform/SafeSave.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <stdexcept>

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextOutputStream.h"
#include "support/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override { target = temp.Write("doc.rbl", kOld); }

    // Nothing but the files the test made: no temporary left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp.Path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also carries.
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    // Holds a NUL and a CR LF, so a text conversion or a cut at the NUL would show in the
    // comparison. The length counts all 11 bytes.
    static inline const std::string kOld = std::string("old\0bytes\r\n", 11);
    TemporaryFolder temp;
    fs::path target;
};

TEST_F(SafeSaveTest, CommitReplacesTheFileAndKeepsItsPermissions) {
    chmod(target.c_str(), 0640);
    {
        SafeSave save(target);
        // Being in the same folder keeps both names on one file system, which a rename needs.
        EXPECT_EQ(save.TemporaryPath().parent_path(), temp.Path());
        EXPECT_EQ(modeOf(save.TemporaryPath()) & 0007, 0u);  // others may not read the new bytes either
        save.Stream().Write("new");
        // Both streams feed the same temporary in call order, giving "new text" and a line end.
        save.TextStream()->WriteLine(" text");
        EXPECT_EQ(TemporaryFolder::Read(target), kOld);  // nothing shows before the commit
        save.Commit();
        EXPECT_TRUE(save.Committed());
        EXPECT_THROW(save.Commit(), IOException);
    }
    EXPECT_EQ(TemporaryFolder::Read(target), "new text\n");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.rbl"});
}

TEST_F(SafeSaveTest, AFailedWriteLeavesTheOldFileByteForByte) {
    try {
        SafeSave save(target);
        save.Stream().Write(std::string(100000, 'x'));
        // Leaves the block without Commit, so the destructor alone has to clean up.
        throw std::runtime_error("writer failed half way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(TemporaryFolder::Read(target), kOld);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.rbl"});

    SafeSave discarded(target);
    discarded.Stream().Write("x");
    discarded.Discard();
    EXPECT_THROW(discarded.Commit(), IOException);
    EXPECT_EQ(TemporaryFolder::Read(target), kOld);
}

// The file-size limit makes writes past it fail (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mPrevious);
        mPreviousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = mPrevious;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mPrevious);
        signal(SIGXFSZ, mPreviousHandler);
    }
    // The limit and the signal handler belong to the whole process, so exactly one object may
    // restore them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mPrevious{};
    sighandler_t mPreviousHandler;
};

TEST_F(SafeSaveTest, LostBytesAreNeverCommittedEvenWhenTheWriterWentOn) {
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "writer closed the stream" : "writer kept the stream open");
        SafeSave save(target);
        {
            // 200000 bytes do not fit in 65536. The limit ends with this block, so the later write
            // no longer meets it, and Commit has to refuse because of the earlier failure.
            const FileSizeLimit limit(64 * 1024);
            EXPECT_THROW(save.Stream().Write(std::string(200000, 'x')), IOException);
        }
        save.Stream().Write("more");  // a careless writer carries on
        if (closeFirst) save.Stream().Close();
        EXPECT_THROW(save.Commit(), IOException);
        EXPECT_FALSE(save.Committed());
        EXPECT_EQ(TemporaryFolder::Read(target), kOld);
        EXPECT_FALSE(fs::exists(save.TemporaryPath()));
    }
}

// Large enough for the bytes to go to the disk, and be synced, while the writing goes on; an early
// piece patched at the end too.
TEST_F(SafeSaveTest, ALargeFileIsCommittedByteForByte) {
    std::string expected;
    // 320 pieces of 16384 to 16703 bytes make 5293920 in all. The uneven lengths and changing
    // letters make a lost, repeated or shifted run of bytes visible.
    for (int piece = 0; piece < 5 * 64; ++piece) expected += std::string(16 * 1024 + piece, static_cast<char>('a' + piece % 26));
    {
        SafeSave save(target);
        for (size_t at = 0; at < expected.size(); at += 40000) save.Stream().Write(std::string_view(expected).substr(at, 40000));
        expected.replace(0, 5, "start");
        save.Stream().SetPosition(0);
        save.Stream().Write("start");
        save.Commit();
    }
    EXPECT_EQ(TemporaryFolder::Read(target), expected);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.rbl"});
}

TEST_F(SafeSaveTest, AFailedCommitRemovesTheTemporary) {
    const fs::path blocked = temp.MakeFolder("blocked");
    SafeSave save(blocked / "x");
    save.Stream().Write("x");
    // Made only after the constructor has accepted the target, so that the failure comes in
    // Commit: a file cannot be renamed over a folder.
    temp.Write("blocked/x/occupied", "");  // a non-empty folder now stands where the file goes
    EXPECT_THROW(save.Commit(), IOException);
    EXPECT_FALSE(fs::exists(save.TemporaryPath()));
    EXPECT_EQ(TemporaryFolder::Read(target), kOld);
}

TEST_F(SafeSaveTest, ALinkedTargetIsWrittenThrough) {
    // The link text is relative and is resolved from the link's own folder, so it leads to the
    // target.
    fs::create_symlink("doc.rbl", temp.Path() / "link.rbl");
    {
        SafeSave save(FolderItem::FromPath(temp.Path() / "link.rbl"));
        EXPECT_EQ(save.Destination(), target);
        save.Stream().Write("through");
        save.Commit();
    }
    EXPECT_TRUE(fs::is_symlink(temp.Path() / "link.rbl"));
    EXPECT_EQ(TemporaryFolder::Read(target), "through");
}

TEST_F(SafeSaveTest, ANewFileIsCreatedAndAClosedStreamStillCommits) {
    const fs::path fresh = temp.Path() / "fresh.txt";
    {
        SafeSave save(fresh);
        auto text = save.TextStream();
        text->Write("done");
        text->Close();
        save.Commit();
    }
    EXPECT_EQ(TemporaryFolder::Read(fresh), "done");
}

TEST_F(SafeSaveTest, TargetsThatCannotBeWrittenAreRefusedAtOnce) {
    EXPECT_THROW(SafeSave{temp.Path()}, IOException);                     // a folder
    EXPECT_THROW(SafeSave{temp.Path() / "missing" / "x"}, IOException);   // no such folder
    // A link that names itself never resolves to a file.
    fs::create_symlink("loop", temp.Path() / "loop");
    EXPECT_THROW(SafeSave{temp.Path() / "loop"}, IOException);
    EXPECT_THROW(SafeSave{std::shared_ptr<FolderItem>()}, NilObjectException);
    // File names are commonly limited to 255 bytes, so adding more than five to this name would
    // make the temporary impossible to create. Nothing is written, and the commit still creates
    // the file.
    SafeSave longName(temp.Path() / std::string(250, 'n'));  // the temporary's name stays legal
    longName.Commit();
    EXPECT_TRUE(fs::exists(temp.Path() / std::string(250, 'n')));
}

}  // namespace
