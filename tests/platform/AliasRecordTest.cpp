#include "platform/AliasRecord.h"

#include <gtest/gtest.h>

#include "platform/MemoryBlock.h"

namespace {

// UTF-16BE units of an ASCII text.
std::string utf16(std::string_view ascii) {
    std::string units;
    for (char c : ascii) {
        units.push_back('\0');
        units.push_back(c);
    }
    return units;
}

// A record laid out by hand, byte by byte, so that the parser is checked against the layout and
// not against our own encoder.
std::string handMadeRecord() {
    std::string r(150, '\0');
    auto put16 = [&](size_t at, uint16_t v) {
        r[at] = static_cast<char>(v >> 8);
        r[at + 1] = static_cast<char>(v & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v >> 16));
        put16(at + 2, static_cast<uint16_t>(v & 0xFFFF));
    };
    auto pascal = [&](size_t at, std::string_view s) {
        r[at] = static_cast<char>(s.size());
        r.replace(at + 1, s.size(), s);
    };
    put32(0, 0x12345678);
    put16(6, 2);
    put16(8, 0);
    pascal(10, "Macintosh HD");
    put32(38, 0xB0B0B0B0);
    put16(42, 0x482B);
    put32(46, 77);
    pascal(50, "p.rbo");
    put32(114, 4242);
    put16(130, 1);
    put16(132, 2);
    put16(138, 0x4E);
    auto entry = [&](int16_t tag, std::string_view data) {
        BigEndian::AppendUInt16(r, static_cast<uint16_t>(tag));
        BigEndian::AppendUInt16(r, static_cast<uint16_t>(data.size()));
        r.append(data);
        if (data.size() % 2) r.push_back('\0');
    };
    entry(0, "lib");
    entry(1, std::string("\0\0\0\x4D", 4));  // directory IDs: skipped
    entry(2, "Macintosh HD:Users:me:lib:p.rbo");
    std::string name;
    BigEndian::AppendUInt16(name, 5);
    entry(14, name + utf16("p.rbo"));
    std::string volume;
    BigEndian::AppendUInt16(volume, 12);
    entry(15, volume + utf16("Macintosh HD"));
    entry(18, "Users/me/lib/p.rbo");
    entry(19, "/");
    entry(-1, "");
    put16(4, static_cast<uint16_t>(r.size()));
    return r;
}

}  // namespace

TEST(AliasRecordTest, ParsesAHandMadeRecord) {
    const auto record = AliasRecord::Parse(handMadeRecord());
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
    EXPECT_EQ(record->unicodeFileName, utf16("p.rbo"));
    EXPECT_EQ(record->unicodeVolumeName, utf16("Macintosh HD"));
    EXPECT_EQ(record->posixPath, "Users/me/lib/p.rbo");
    EXPECT_EQ(record->mountPoint, "/");
    EXPECT_EQ(record->FullPOSIXPath(), "/Users/me/lib/p.rbo");
}

TEST(AliasRecordTest, EncodeThenParseKeepsEveryField) {
    AliasRecord record;
    record.kind = AliasRecord::KindFolder;
    record.volumeName = "Data";
    record.fileName = "odd";  // odd lengths exercise the pad bytes
    record.parentDirID = 9;
    record.levelsFrom = 0;
    record.levelsTo = 3;
    record.parentName = "x";
    record.colonPath = "Data:x:odd:";
    record.unicodeFileName = utf16("odd");
    record.posixPath = "x/odd";
    record.mountPoint = "/Volumes/Data";

    const std::string bytes = record.Encode();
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
    record.fileName = std::string(100, 'n');
    record.volumeName = std::string(40, 'v');
    const auto back = AliasRecord::Parse(record.Encode());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->fileName, std::string(63, 'n'));
    EXPECT_EQ(back->volumeName, std::string(27, 'v'));
}

TEST(AliasRecordTest, MalformedRecordsGiveNothing) {
    const std::string good = handMadeRecord();
    auto with16 = [&](size_t at, uint16_t v) {
        std::string r = good;
        r[at] = static_cast<char>(v >> 8);
        r[at + 1] = static_cast<char>(v & 0xFF);
        return r;
    };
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
    record.unicodeFileName = utf16("abc");
    std::string bytes = record.Encode();
    // The count of the name entry (first entry: tag at 150, length at 152, count at 154).
    bytes[154] = 0;
    bytes[155] = 9;
    EXPECT_FALSE(AliasRecord::Parse(bytes).has_value());
}

TEST(AliasRecordTest, EveryPrefixOfARecordParsesOrIsRefusedWithoutFault) {
    // Lying sizes on every prefix: the parser must neither read past the data nor accept a
    // record whose size field names bytes that are missing.
    const std::string good = handMadeRecord();
    for (size_t length = 0; length < good.size(); ++length) {
        std::string prefix = good.substr(0, length);
        EXPECT_FALSE(AliasRecord::Parse(prefix).has_value()) << length;
        if (length >= 150) {
            prefix[4] = static_cast<char>(length >> 8);
            prefix[5] = static_cast<char>(length & 0xFF);
            (void)AliasRecord::Parse(prefix);  // may be accepted with fewer entries or refused
        }
    }
}

TEST(AliasRecordTest, FullPOSIXPathJoinsTolerantly) {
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
    AliasRecord onlyInside;
    onlyInside.posixPath = "a/b";
    EXPECT_FALSE(onlyInside.FullPOSIXPath().has_value());
}

TEST(SaveInfoHeaderTest, MakeStripAndAnnouncedData) {
    const std::string alias = "ALIASDATA";
    const std::string saved = SaveInfoHeader::Prepend(alias);
    EXPECT_EQ(saved.substr(0, 12), std::string("\x00\xF1\xD1\x73\x01\x02\x01\x00\x00\x00\x00\x09", 12));
    EXPECT_TRUE(SaveInfoHeader::IsPresent(saved));
    EXPECT_FALSE(SaveInfoHeader::IsPresent(alias));
    EXPECT_FALSE(SaveInfoHeader::IsPresent(std::string("\x00\xF1\xD1", 3)));
    EXPECT_EQ(SaveInfoHeader::Strip(saved), alias);
    EXPECT_EQ(SaveInfoHeader::Strip(alias), alias);
    EXPECT_EQ(SaveInfoHeader::Strip(saved.substr(0, 12)), "");
    EXPECT_EQ(SaveInfoHeader::Strip(saved.substr(0, 6)), "");
    EXPECT_EQ(SaveInfoHeader::AliasData(saved), alias);
    EXPECT_EQ(SaveInfoHeader::AliasData(saved + "tail"), alias);
    EXPECT_FALSE(SaveInfoHeader::AliasData(saved.substr(0, saved.size() - 1)).has_value());
    EXPECT_FALSE(SaveInfoHeader::AliasData(alias).has_value());
    std::string wrongWord = saved;
    wrongWord[5] = 9;
    EXPECT_FALSE(SaveInfoHeader::AliasData(wrongWord).has_value());
}
