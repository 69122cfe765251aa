/*
 * Tests reading and writing of binary alias records, and of the 12-byte save-info header that can
 * precede them. A record has a fixed part of 150 bytes, with a 16-bit total size at offset 4,
 * followed by tagged entries that each carry a length. One valid record built here serves as the
 * base: tests parse it whole, damage single fields or cut it short, and expect an empty optional
 * where the bytes contradict each other. The record parser doesn't accept the header, so callers
 * have to take it off first.
 */
#include "platform/AliasRecord.h"

#include <gtest/gtest.h>

#include "platform/MemoryBlock.h"
#include "support/AliasRecordBytes.h"

namespace {

using testsupport::Utf16Units;

// A record laid out byte by byte, with the fixed fields the layout helper leaves zero patched in.
std::string handMadeRecord() {
    testsupport::AliasSpec spec;
    spec.fileName = "p.rbo";
    spec.levelsFrom = 1;
    spec.levelsTo = 2;
    spec.parentName = "lib";
    spec.directoryIDs = std::string("\0\0\0\x4D", 4);  // skipped by the reader
    spec.colonPath = "Macintosh HD:Users:me:lib:p.rbo";
    spec.unicodeFileName = Utf16Units("p.rbo");
    spec.unicodeVolumeName = Utf16Units("Macintosh HD");
    spec.posixPath = "Users/me/lib/p.rbo";
    spec.mountPoint = "/";
    std::string r = testsupport::AliasRecordBytes(spec);
    // Writes `v` with the highest byte first: 0x12345678 at offset 0 becomes 12 34 56 78.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // The offsets belong to the user type (0), the volume's creation time (38), the parent
    // directory ID (46) and the file number (114). Distinct values make a mix-up between fields
    // visible.
    put32(0, 0x12345678);
    put32(38, 0xB0B0B0B0);
    put32(46, 77);
    put32(114, 4242);
    // The 16-bit file system ID, high byte first, giving 0x4E.
    r[138] = 0;
    r[139] = 0x4E;
    return r;
}

}  // namespace

TEST(AliasRecordTest, ParsesAHandMadeRecord) {
    const auto record = AliasRecord::Parse(handMadeRecord());
    // A fatal check, because the lines below dereference the optional, which is undefined when it
    // is empty.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->userType, 0x12345678u);
    EXPECT_EQ(record->kind, AliasRecord::KindFile);
    EXPECT_EQ(record->volumeName, "Macintosh HD");
    EXPECT_EQ(record->volumeCreated, 0xB0B0B0B0u);
    EXPECT_EQ(record->parentDirID, 77u);
    EXPECT_EQ(record->fileName, "p.rbo");
    EXPECT_EQ(record->fileNumber, 4242u);
    EXPECT_EQ(record->levelsFrom, 1);
    EXPECT_EQ(record->levelsTo, 2);
    EXPECT_EQ(record->fileSystemID, 0x4E);
    EXPECT_EQ(record->parentName, "lib");
    EXPECT_EQ(record->colonPath, "Macintosh HD:Users:me:lib:p.rbo");
    EXPECT_EQ(record->unicodeFileName, Utf16Units("p.rbo"));
    EXPECT_EQ(record->unicodeVolumeName, Utf16Units("Macintosh HD"));
    EXPECT_EQ(record->posixPath, "Users/me/lib/p.rbo");
    EXPECT_EQ(record->mountPoint, "/");
    EXPECT_EQ(record->FullPOSIXPath(), "/Users/me/lib/p.rbo");
}

TEST(AliasRecordTest, EncodeThenParseKeepsEveryField) {
    // `unicodeVolumeName` is deliberately not set, so that the test can check that an absent entry
    // comes back absent and not as an empty name.
    AliasRecord record;
    record.kind = AliasRecord::KindFolder;
    record.volumeName = "Data";
    record.fileName = "odd";  // odd lengths exercise the pad bytes
    record.parentDirID = 9;
    record.levelsFrom = 0;
    record.levelsTo = 3;
    record.parentName = "x";
    record.colonPath = "Data:x:odd:";
    record.unicodeFileName = Utf16Units("odd");
    record.posixPath = "x/odd";
    record.mountPoint = "/Volumes/Data";

    const std::string bytes = record.Encode();
    // The size field counts the whole record, including the fixed part and the pad bytes, which
    // keep the total even.
    EXPECT_EQ(BigEndian::ReadUInt16(bytes, 4), bytes.size());
    EXPECT_EQ(bytes.size() % 2, 0u);
    const auto back = AliasRecord::Parse(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, record.kind);
    EXPECT_EQ(back->volumeName, record.volumeName);
    EXPECT_EQ(back->fileName, record.fileName);
    EXPECT_EQ(back->parentDirID, record.parentDirID);
    EXPECT_EQ(back->levelsFrom, 0);
    EXPECT_EQ(back->levelsTo, 3);
    EXPECT_EQ(back->parentName, record.parentName);
    EXPECT_EQ(back->colonPath, record.colonPath);
    EXPECT_EQ(back->unicodeFileName, record.unicodeFileName);
    EXPECT_FALSE(back->unicodeVolumeName.has_value());
    EXPECT_EQ(back->FullPOSIXPath(), "/Volumes/Data/x/odd");
}

TEST(AliasRecordTest, LongNamesAreCutInTheFixedPartOnly) {
    AliasRecord record;
    // Each name sits behind a length byte in a field of fixed size, which leaves room for 63 bytes
    // of file name and 27 of volume name. The rest is cut off and doesn't make Encode fail.
    record.fileName = std::string(100, 'n');
    record.volumeName = std::string(40, 'v');
    const auto back = AliasRecord::Parse(record.Encode());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->fileName, std::string(63, 'n'));
    EXPECT_EQ(back->volumeName, std::string(27, 'v'));
}

TEST(AliasRecordTest, MalformedRecordsGiveNothing) {
    const std::string good = handMadeRecord();
    // Returns a copy of the valid record with one big-endian 16-bit field replaced, so `good`
    // stays intact for the other cases.
    auto with16 = [&](size_t at, uint16_t v) {
        std::string r = good;
        r[at] = static_cast<char>(v >> 8);
        r[at + 1] = static_cast<char>(v & 0xFF);
        return r;
    };
    // Each row breaks one rule. 149 is one byte short of the fixed part, both as data length and
    // as size field. The length bytes at 10 and 50 are set to 28 and 64, one more than the 27 and
    // 63 their fields can hold. Offset 152 is the length of the first entry, and 0xFFFF reaches
    // far beyond the end.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the fixed part", good.substr(0, 149)},
        {"truncated inside the entries", good.substr(0, good.size() - 10)},
        {"size field past the data", with16(4, static_cast<uint16_t>(good.size() + 2))},
        {"size field under 150", with16(4, 149)},
        {"version 3", with16(6, 3)},
        {"volume name longer than its field", std::string(good).replace(10, 1, 1, '\x1C')},
        {"file name longer than its field", std::string(good).replace(50, 1, 1, '\x40')},
        {"entry length past the record", with16(150 + 2, 0xFFFF)},
        {"save-info header in front", SaveInfoHeader::Prepend(good)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(AliasRecord::Parse(c.bytes).has_value());
    }
}

TEST(AliasRecordTest, UnicodeNameCountMustFitItsEntry) {
    AliasRecord record;
    record.unicodeFileName = Utf16Units("abc");
    std::string bytes = record.Encode();
    // The count of the name entry (first entry: tag at 150, length at 152, count at 154).
    bytes[154] = 0;
    // A count of 9 needs 18 bytes of UTF-16 units, but "abc" supplied only 6. The entry's own
    // length is left correct, so the count itself must be checked.
    bytes[155] = 9;
    EXPECT_FALSE(AliasRecord::Parse(bytes).has_value());
}

TEST(AliasRecordTest, EveryPrefixOfARecordParsesOrIsRefusedWithoutFault) {
    // Lying sizes on every prefix: the parser must neither read past the data nor accept a
    // record whose size field names bytes that are missing.
    const std::string good = handMadeRecord();
    // Stops before the full length, because the complete record is valid.
    for (size_t length = 0; length < good.size(); ++length) {
        std::string prefix = good.substr(0, length);
        // The size field still names the full record here, so every shorter prefix has to be
        // refused.
        EXPECT_FALSE(AliasRecord::Parse(prefix).has_value()) << length;
        // From here on the prefix holds the whole fixed part, so its size field can be rewritten
        // to agree with the cut. The parser then gets past the size check and has to notice by
        // itself where an entry breaks off.
        if (length >= 150) {
            prefix[4] = static_cast<char>(length >> 8);
            prefix[5] = static_cast<char>(length & 0xFF);
            (void)AliasRecord::Parse(prefix);  // may be accepted with fewer entries or refused
        }
    }
}

TEST(AliasRecordTest, FullPOSIXPathJoinsTolerantly) {
    // Exactly one slash joins the two parts, whether both, one or neither brings its own. An empty
    // inner path gives the mount point alone.
    const struct {
        const char* mount;
        const char* inside;
        const char* joined;
    } cases[] = {
        {"/", "Users/me/p.rbp", "/Users/me/p.rbp"},
        {"/", "/Users/me/p.rbp", "/Users/me/p.rbp"},
        {"/Volumes/Data", "p.rbp", "/Volumes/Data/p.rbp"},
        {"/Volumes/Data/", "/p.rbp", "/Volumes/Data/p.rbp"},
        {"/", "", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inside);
        AliasRecord record;
        record.mountPoint = c.mount;
        record.posixPath = c.inside;
        EXPECT_EQ(record.FullPOSIXPath(), c.joined);
    }
    // Without a mount point there is no full path, even though the inner path is known.
    AliasRecord onlyInside;
    onlyInside.posixPath = "a/b";
    EXPECT_FALSE(onlyInside.FullPOSIXPath().has_value());
}

TEST(SaveInfoHeaderTest, MakeStripAndAnnouncedData) {
    const std::string alias = "ALIASDATA";
    const std::string saved = SaveInfoHeader::Prepend(alias);
    // The last four header bytes hold the length of the alias data, big-endian: "ALIASDATA" has 9
    // bytes. The explicit 12 is needed because the literal starts with a zero byte.
    EXPECT_EQ(saved.substr(0, 12), std::string("\x00\xF1\xD1\x73\x01\x02\x01\x00\x00\x00\x00\x09", 12));
    EXPECT_TRUE(SaveInfoHeader::IsPresent(saved));
    EXPECT_FALSE(SaveInfoHeader::IsPresent(alias));
    EXPECT_FALSE(SaveInfoHeader::IsPresent(std::string("\x00\xF1\xD1", 3)));
    EXPECT_EQ(SaveInfoHeader::Strip(saved), alias);
    // Data without a header comes back unchanged, so Strip can be applied whether or not there is
    // one.
    EXPECT_EQ(SaveInfoHeader::Strip(alias), alias);
    EXPECT_EQ(SaveInfoHeader::Strip(saved.substr(0, 12)), "");
    // A header cut off after 6 bytes gives empty data and not the leftover header bytes.
    EXPECT_EQ(SaveInfoHeader::Strip(saved.substr(0, 6)), "");
    EXPECT_EQ(SaveInfoHeader::AliasData(saved), alias);
    // AliasData goes by the announced length of 9, so the extra "tail" is ignored, while one
    // missing byte in the next check gives nothing at all.
    EXPECT_EQ(SaveInfoHeader::AliasData(saved + "tail"), alias);
    EXPECT_FALSE(SaveInfoHeader::AliasData(saved.substr(0, saved.size() - 1)).has_value());
    EXPECT_FALSE(SaveInfoHeader::AliasData(alias).has_value());
    std::string wrongWord = saved;
    // Changes a byte behind the first four, from 2 to 9, to show that AliasData checks this part
    // of the header too.
    wrongWord[5] = 9;
    EXPECT_FALSE(SaveInfoHeader::AliasData(wrongWord).has_value());
}
