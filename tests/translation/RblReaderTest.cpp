/*
 * Feeds byte strings to WendleTranslationGroup::LoadFromBytes and checks whether the load
 * succeeds, the exact error message and the records that remain. The inputs are built from the
 * RblBytes helpers, so that lengths and type codes can be made to contradict the bytes that
 * follow. A file is an eight-byte magic followed by records, each with a four-byte key and a
 * four-byte length before its body. An entry's body is further records; another record's body is a
 * type code, a value length and the value.
 */
#include <gtest/gtest.h>

#include "RblBytes.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace {

using namespace RblBytes;

const std::string kName = "t.rbl";

// Message for a fault in one record. The position is the offset at which that record's key starts,
// not the byte where reading stopped.
std::string recordError(uint64_t position, const std::string& message) {
    return "Error during file read (name " + kName + ", position: " + std::to_string(position) + "): " + message;
}
// Message for a fault of the file as a whole, which has no position: a wrong magic, or a missing
// or unsupported version.
std::string fileError(const std::string& message) { return "Error during file read (name " + kName + "): " + message; }

// `depth` entries, each holding the next, the innermost holding `innermost`.
std::string nested(int depth, const std::string& innermost) {
    std::string bytes;
    for (int level = 0; level < depth; ++level) {
        // The length counts what lies inside the entry, not its own eight-byte header. With depth
        // 2 and 20 innermost bytes, the outer entry says 8 + 20 = 28 and the inner one 20.
        bytes += "enty" + Int32(static_cast<int32_t>(8 * (depth - level - 1) + innermost.size()));
    }
    return bytes + innermost;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::string error;  // empty: the load succeeds
};

// The version is judged after the records are read: version 1 alone gives the version message, but
// a record of unknown type behind it wins with its own. The version must occur once, at top level,
// and read as 0. A text 0 passes; a second version record, one inside an entry or a byte block
// does not.
TEST(RblReader, AcceptsOrRefusesEachFileWithTheRightMessage) {
    // The magic takes 8 bytes and the version record 20: key, length, type code, value length and
    // value, 4 bytes each.
    const std::string vers = kMagic + Version();  // the first record after it starts at 28
    const std::string version = fileError("missing or unsupported version");
    // A text may leave bytes of its record unused, while a long or a byte block must fill it
    // exactly. A two-byte text needs 8 + 2 = 10 bytes, so a record length of 9 is refused. An
    // entry's body starts at 28 + 8 = 36: length -8 would lead back to 28 and the same record
    // again, -40 to -4. A bad record behind a 20-byte one inside an entry is reported at 36 + 20 =
    // 56. Of nested entries 32 are accepted; the next one, at 28 + 32 * 8 = 284, is refused
    // however many follow.
    const ReadCase cases[] = {
        {"the magic alone", kMagic, version},
        {"shorter than the magic", "rbloc", fileError("not an rbl file")},
        {"empty file", "", fileError("not an rbl file")},
        {"another magic", "rblocalX" + Version(), fileError("not an rbl file")},
        {"capital magic, type codes and nested key", "RBLOCALE" + Record("vers", Typed("LONG", 4, Int32(0))) +
                                                         Record("ENTY", Record("idnt", Typed("STRN", 1, "x"))), ""},
        {"version 1", kMagic + Version(1), version},
        {"two version records", vers + Version(), version},
        {"a version only inside an entry", kMagic + Record("enty", Version()), version},
        {"a bad record after version 1 is reported first", kMagic + Version(1) + Record("lang", Typed("xxxx", 0, "")),
         recordError(28, "unknown type: xxxx")},
        {"version as the text 0", kMagic + Strn("vers", "0"), ""},
        {"version as a byte block", kMagic + Record("vers", Typed("bind", 1, "0")), version},
        {"no language", vers, ""},
        {"unknown key with a valid value", vers + Long("what", 9), ""},
        {"empty entry", vers + Record("enty", 0, ""), ""},
        {"text with trailing bytes", vers + Record("lang", 8 + 2 + 3, Typed("strn", 2, "de") + "xyz"), ""},
        {"long value length 2", kMagic + Record("vers", 10, Typed("long", 2, std::string(2, '\0'))), recordError(8, "unknown 'long' type")},
        {"long with trailing bytes", vers + Record("plat", 16, Typed("long", 4, Int32(0)) + "abcd"),
         recordError(28, "inconsistent data length")},
        {"unknown type", vers + Record("lang", Typed("utf8", 2, "de")), recordError(28, "unknown type: utf8")},
        {"text longer than its record", vers + Record("lang", 9, Typed("strn", 2, "de")),
         recordError(28, "invalid data length")},
        {"negative text length", vers + Record("lang", 8, Typed("strn", -1, "")), recordError(28, "invalid data length")},
        {"negative record length of a text", vers + Record("lang", -1, Typed("strn", 2, "de")),
         recordError(28, "invalid data length")},
        {"negative byte block length", vers + Record("blob", 8, Typed("bind", -4, "")),
         recordError(28, "invalid data length")},
        {"byte block shorter than its record", vers + Record("blob", 12, Typed("bind", 2, "ab") + "cd"),
         recordError(28, "inconsistent data length")},
        {"length past the end of the file", vers + Record("lang", 1000, Typed("strn", 2, "de")),
         recordError(28, "inconsistent data length")},
        {"huge text length", vers + Record("lang", 0x7FFFFFFF, Typed("strn", 0x7FFFFFF0, "de")),
         recordError(28, "inconsistent data length")},
        {"file ends inside a record header", vers + "ent", recordError(28, "inconsistent data length")},
        {"file ends inside a value", vers + Record("lang", Typed("strn", 2, "de")).substr(0, 17),
         recordError(28, "inconsistent data length")},
        {"nested records run past their entry", vers + Record("enty", 12, Long("plat", 0)),
         recordError(28, "inconsistent data length")},
        {"a bad nested record is named, not its entry", vers + Record("enty", Long("plat", 0) + Record("idnt", Typed("txt ", 0, ""))),
         recordError(56, "unknown type: txt ")},
        {"entry of length -8", vers + Record("enty", -8, ""), recordError(28, "inconsistent data length")},
        {"entry of length -1", vers + Record("enty", -1, ""), recordError(28, "inconsistent data length")},
        {"entry whose negative length reaches before the file's start",
         vers + Record("enty", -40, "") + Strn("lang", "de"), recordError(28, "inconsistent data length")},
        {"nesting as deep as allowed", vers + nested(32, Long("plat", 0)), ""},
        {"nesting too deep", vers + nested(33, Long("plat", 0)), recordError(28 + 32 * 8, "records nested too deeply")},
        {"very deep nesting", vers + nested(100000, ""), recordError(28 + 32 * 8, "records nested too deeply")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WendleTranslationGroup group;
        // Result and message must agree: a load that succeeds leaves the message empty.
        EXPECT_EQ(group.LoadFromBytes(c.bytes, kName), c.error.empty());
        EXPECT_EQ(group.LastErrorMessage(), c.error);
    }
}

TEST(RblReader, ReadsBackWhatTheWriterWrote) {
    WendleTranslationSet set("ja");
    set.AddEntry(0, "Window1.kGreeting", "Hello", "\xE3\x81\x93\xE3\x82\x93");
    set.AddEntry(3, "App.kEmpty", "", "");
    // This language must give way to the one in the file.
    WendleTranslationGroup group("xx");
    ASSERT_TRUE(group.LoadFromBytes(set.Export()->SaveToBytes(), kName));
    EXPECT_EQ(group.Language(), "ja");
    const auto& records = group.RawRecords()->AllItems();
    // The version, the language and two entries, so the entries are at 2 and 3. They are fetched
    // by index because a key that occurs twice can't be looked up.
    ASSERT_EQ(records.size(), 4u);
    const auto& second = **records[3]->Value.IfGroup();
    EXPECT_EQ(*second.Value("plat").IfInteger(), 3);
    EXPECT_EQ(second.Value("idnt").AsText(), "App.kEmpty");
    EXPECT_EQ((**records[2]->Value.IfGroup()).Value("tval").AsText(), "\xE3\x81\x93\xE3\x82\x93");
    // The writer reproduces the bytes it read.
    EXPECT_EQ(group.SaveToBytes(), set.Export()->SaveToBytes());
}

TEST(RblReader, KeepsTheRecordsReadBeforeAFailureAndReplacesEarlierContent) {
    WendleTranslationGroup group("de");
    ASSERT_TRUE(group.LoadFromBytes(GreetingExample(), kName));
    // The last record has 20 bytes and is cut to 19, so the load fails after the version and the
    // language were read.
    ASSERT_FALSE(group.LoadFromBytes(kMagic + Version() + Strn("lang", "fr") + Long("plat", 0).substr(0, 19), kName));
    // A failed load leaves no language, neither the earlier one nor that of the record it kept.
    EXPECT_EQ(group.Language(), "");
    // The example loaded before has three top-level records, so a count of two shows that none of
    // them was carried over.
    ASSERT_EQ(group.RawRecords()->AllItems().size(), 2u);
    EXPECT_EQ(group.RawRecords()->Value("lang").AsText(), "fr");
    EXPECT_TRUE(group.LoadFromBytes(GreetingExample(), kName));
    EXPECT_EQ(group.LastErrorMessage(), "");
    EXPECT_EQ(group.Language(), "de");
}

// The example's records start at 8, 28 and 46, and it ends at 149. Sizes 0 to 7 lack the magic and
// 8 lacks the version; 9 to 27, 29 to 45 and 47 to 148 cut the record that starts at 8, 28 or 46.
// A cut deep inside the entry is still reported at 46, because the entry's own length already
// reaches past the end.
TEST(RblReader, EveryTruncationOfTheExampleIsRefusedUnlessItEndsAtATopLevelRecord) {
    const std::string example = GreetingExample();
    const std::vector<std::string> allowed = {
        fileError("not an rbl file"), fileError("missing or unsupported version"),
        recordError(8, "inconsistent data length"), recordError(28, "inconsistent data length"),
        recordError(46, "inconsistent data length")};
    for (size_t size = 0; size < example.size(); ++size) {
        SCOPED_TRACE(size);
        WendleTranslationGroup group;
        const bool loaded = group.LoadFromBytes(example.substr(0, size), kName);
        EXPECT_EQ(loaded, size == 28 || size == 46);  // after "vers", after "lang"
        if (!loaded) {
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), group.LastErrorMessage()), allowed.end());
        }
    }
}

}  // namespace
