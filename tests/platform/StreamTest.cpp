#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "platform/TextInputStream.h"
#include "platform/TextOutputStream.h"
#include "support/TemporaryFolder.h"

using namespace std::chrono_literals;

namespace {

class StreamTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> file(const char* name) const { return temp.Item()->Child(name); }
    std::vector<std::string> lines(const std::string& content, const TextEncoding* encoding = nullptr) const {
        temp.Write("lines.txt", content);
        auto in = file("lines.txt")->OpenAsTextFile();
        in->Encoding = encoding;
        std::vector<std::string> result;
        while (!in->EndOfFile()) result.push_back(in->ReadLine());
        return result;
    }
    TemporaryFolder temp;
};

TEST_F(StreamTest, BinaryNumbersAreBigEndianUnlessAskedOtherwise) {
    auto out = file("n.bin")->CreateBinaryFile();
    ASSERT_NE(out, nullptr);
    out->WriteUInt32(0x52624246);
    out->WriteInt16(-2);
    out->LittleEndian = true;
    out->WriteUInt32(0x01020304);
    out->WriteDouble(1.5);
    out->Close();
    EXPECT_EQ(TemporaryFolder::Read(temp.Path() / "n.bin").substr(0, 10), std::string("RbBF\xFF\xFE\x04\x03\x02\x01", 10));

    auto in = file("n.bin")->OpenAsBinaryFile();
    EXPECT_EQ(in->Length(), 18u);
    EXPECT_EQ(in->ReadUInt32(), 0x52624246u);
    EXPECT_EQ(in->ReadInt16(), -2);
    in->LittleEndian = true;
    EXPECT_EQ(in->ReadUInt32(), 0x01020304u);
    EXPECT_EQ(in->ReadDouble(), 1.5);
    EXPECT_TRUE(in->EndOfFile());
}

TEST_F(StreamTest, ReadingPastTheEndNeverMakesUpValues) {
    temp.Write("short.bin", "abc");
    auto in = file("short.bin")->OpenAsBinaryFile();
    EXPECT_THROW(in->ReadUInt32(), IOException);
    in->SetPosition(1);
    EXPECT_EQ(in->Read(10), "bc");  // fewer bytes at the end
    EXPECT_EQ(in->Read(10), "");
    EXPECT_THROW(in->Write("x"), IOException);  // opened for reading only
}

TEST_F(StreamTest, WritesAtAPositionPatchEarlierBytes) {
    auto out = file("patch.bin")->CreateBinaryFile();
    out->WriteUInt32(0);
    out->Write("payload");
    out->SetPosition(0);
    out->WriteUInt32(7);
    out->SetPosition(out->Length());
    out->Write("!");
    out->SetPosition(4);
    EXPECT_EQ(out->Read(7), "payload");  // reads see pending writes
    out->Close();
    EXPECT_THROW(out->Write("x"), IOException);
    EXPECT_EQ(TemporaryFolder::Read(temp.Path() / "patch.bin"), std::string("\0\0\0\x07payload!", 12));
}

// The syncs that run beside a large write must never let a file whose bytes did not reach the disk
// pass for complete: the system tells a failed sync only once, to the sync that met it. (The null
// device takes writes but refuses every sync.)
TEST_F(StreamTest, AFailedSyncBesideTheWritingIsNeverLost) {
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed" : "synced");
        const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        BinaryStream out(fd, "/dev/null", true);
        out.StartWritebackEarly();
        const std::string piece(256 * 1024, 'x');
        for (int count = 0; count < 6; ++count) out.Write(piece);
        // The sync asked for after the first run of bytes fails on the thread beside the writing.
        for (int wait = 0; wait < 1000 && !out.WriteFailed(); ++wait) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(out.WriteFailed());
        EXPECT_THROW(closeFirst ? out.Close() : out.Sync(), IOException);
        EXPECT_TRUE(out.WriteFailed());
    }
}

TEST_F(StreamTest, OpeningWhatIsNoFileGivesNoStream) {
    EXPECT_EQ(file("absent")->OpenAsBinaryFile(), nullptr);
    EXPECT_EQ(file("absent")->OpenAsTextFile(), nullptr);
    EXPECT_EQ(temp.Item()->OpenAsBinaryFile(), nullptr);  // a folder
    EXPECT_EQ(temp.Item()->OpenAsTextFile(), nullptr);

    // A pipe would block the open until someone writes, a device may never end: neither is a file
    // that a stored path may lead the readers to.
    ASSERT_EQ(mkfifo((temp.Path() / "pipe").c_str(), 0600), 0);
    int error = 0;
    EXPECT_EQ(BinaryStream::Open(temp.Path() / "pipe", false, &error), nullptr);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(file("pipe")->OpenAsTextFile(), nullptr);
    EXPECT_EQ(file("pipe")->CreateBinaryFile(), nullptr);
    EXPECT_EQ(FolderItem::FromPath("/dev/zero")->OpenAsTextFile(), nullptr);
    EXPECT_EQ(FolderItem::FromPath("/dev/zero")->OpenAsBinaryFile(), nullptr);
}

TEST_F(StreamTest, LinesEndInCrOrLfOrCrLf) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR is two line ends
        {"", {}},
        {"\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},  // bytes pass unchanged, mark included
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(lines(c.content), c.lines);
    }
}

TEST_F(StreamTest, CrLfAcrossTheReadBufferIsOneLineEnd) {
    for (size_t length : {65535u, 65536u, 131071u}) {
        SCOPED_TRACE(length);
        const std::string first(length, 'x');
        const auto got = lines(first + "\r\nsecond\r\n");
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], first);
        EXPECT_EQ(got[1], "second");
    }
}

TEST_F(StreamTest, TextIsConvertedOnlyWhenAnEncodingIsSet) {
    EXPECT_EQ(lines("caf\x8E\r"), std::vector<std::string>{"caf\x8E"});
    EXPECT_EQ(lines("caf\x8E\r", TextEncoding::MacRoman()), std::vector<std::string>{"caf\xC3\xA9"});

    temp.Write("all.txt", "one\rtwo");
    auto in = file("all.txt")->OpenAsTextFile();
    EXPECT_EQ(in->ReadLine(), "one");
    EXPECT_EQ(in->ReadAll(), "two");
    EXPECT_TRUE(in->EndOfFile());
    EXPECT_EQ(in->LastErrorCode(), 0);

    auto out = file("out.txt")->CreateTextFile();
    out->Encoding = TextEncoding::MacRoman();
    out->Delimiter = "\r";
    out->WriteLine("caf\xC3\xA9");
    out->Encoding = nullptr;
    out->Write("\xC3\xA9");
    out->Close();
    EXPECT_EQ(TemporaryFolder::Read(temp.Path() / "out.txt"), "caf\x8E\r\xC3\xA9");
}

}  // namespace
