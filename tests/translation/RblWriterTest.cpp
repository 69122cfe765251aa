/*
 * Saves record lists with WendleTranslationGroup::SaveToBytes and compares the result with bytes
 * put together by hand, then tries lists that can't be written. Records enter a group through
 * RawRecords and follow the magic in list order. Saving adds no version or language of its own;
 * those are records that WendleTranslationSet::Export puts in. A refused save throws, and the
 * exception type tells a bad key from a missing value or a missing object.
 */
#include <gtest/gtest.h>

#include "RblBytes.h"
#include "platform/RuntimeException.h"
#include "translation/WendleAssertionException.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace {

using namespace RblBytes;

// Takes the records by value so that each can be moved into the shared pointer the group's list
// holds.
std::string saved(std::vector<WendleFileRecord> records) {
    WendleTranslationGroup group;
    for (auto& record : records) group.RawRecords()->Add(std::make_shared<WendleFileRecord>(std::move(record)));
    return group.SaveToBytes();
}

TEST(RblWriter, ReproducesTheGreetingExampleByteForByte) {
    WendleTranslationSet set("de");
    set.AddEntry(0, "Window1.kGreeting", "Hello", "Hallo");
    const std::string bytes = set.Export()->SaveToBytes();
    // 8 for the magic, 20 for the version, 18 for the language and 103 for the entry, which is its
    // header of 8 and fields of 20, 33, 21 and 21.
    EXPECT_EQ(bytes.size(), 149u);
    EXPECT_EQ(bytes, GreetingExample());
}

TEST(RblWriter, WritesEachValueKind) {
    struct Case {
        const char* name;
        WendleFileRecord record;
        std::string expected;
    };
    // A text or byte block carries a type code and its own length, so an empty text still has a
    // body of 8 bytes. A group has neither, so an empty one has length 0.
    const Case cases[] = {
        {"empty text", {"tval", ""}, Record("tval", 8, Typed("strn", 0, ""))},
        {"negative integer", {"plat", -2}, Long("plat", -2)},
        {"text in another encoding is written as UTF-8",
         {"oval", Text{"caf\x8E", TextEncoding::MacRoman()}}, Strn("oval", "caf\xC3\xA9")},
        {"text without encoding keeps its bytes", {"oval", Text{"caf\x8E", nullptr}}, Strn("oval", "caf\x8E")},
        {"byte block", {"blob", MemoryBlock::FromBytes(std::string("\0\1\2", 3))},
         Record("blob", Typed("bind", 3, std::string("\0\1\2", 3)))},
        {"empty nested group", {"enty", std::make_shared<WendleFileRecordGroup>()}, Record("enty", 0, "")},
        {"a group under another key is nested all the same",
         {"xtra", [] {
              auto inner = std::make_shared<WendleFileRecordGroup>();
              inner->Add(std::make_shared<WendleFileRecord>("plat", 3));
              return inner;
          }()},
         Record("xtra", Long("plat", 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saved({c.record}), kMagic + c.expected);
    }
}

TEST(RblWriter, AnEmptyRecordListWritesTheMagicOnly) {
    // The language given to the constructor is not written, since no record holds it. The reader
    // refuses these eight bytes for want of a version.
    EXPECT_EQ(WendleTranslationGroup("de").SaveToBytes(), kMagic);
}

TEST(RblWriter, RefusesKeysThatAreNotFourBytes) {
    // The literal is split because b, c and d are hex digits and would otherwise be taken into the
    // escape before them.
    for (const char* key : {"", "abc", "abcde", "\xC3\xA4" "bc" "d"}) {  // the last: four letters, five bytes
        SCOPED_TRACE(key);
        WendleTranslationGroup group;
        group.RawRecords()->Add(std::make_shared<WendleFileRecord>(key, 1));
        EXPECT_THROW(group.SaveToBytes(), WendleAssertionException);
        EXPECT_EQ(group.LastErrorMessage(), "illegal key length");
    }
}

TEST(RblWriter, RefusesRecordsWithoutWritableValue) {
    WendleTranslationGroup group;
    group.RawRecords()->Add(std::make_shared<WendleFileRecord>("lang"));
    EXPECT_THROW(group.SaveToBytes(), UnsupportedFormatException);
    // Unlike a bad key, a record without a value leaves no message behind; the exception alone
    // reports it.
    EXPECT_EQ(group.LastErrorMessage(), "");
    // Add refuses null, so the null goes straight into the list. It goes in front because the
    // record without a value would otherwise throw its own exception first.
    group.RawRecords()->AllItems().insert(group.RawRecords()->AllItems().begin(), nullptr);
    EXPECT_THROW(group.SaveToBytes(), NilObjectException);
}

TEST(RblWriter, SavingKeepsAnEarlierErrorAndNeedsARecordList) {
    WendleTranslationGroup group;
    // The load keeps the record read before the bad one, and its message.
    ASSERT_FALSE(group.LoadFromBytes(kMagic + Version() + Long("bad!", 5).substr(0, 10), "x.rbl"));
    const std::string earlier = group.LastErrorMessage();
    EXPECT_EQ(group.SaveToBytes(), kMagic + Version());
    EXPECT_EQ(group.LastErrorMessage(), earlier);

    // As long as the magic but different from it. Such a load leaves no record list at all, so
    // saving has nothing to walk and throws.
    ASSERT_FALSE(group.LoadFromBytes("nonsense", "x.rbl"));
    EXPECT_EQ(group.RawRecords(), nullptr);
    EXPECT_THROW(group.SaveToBytes(), NilObjectException);
}

}  // namespace
