/*
 * Checks how WendleFileRecordGroup answers lookups by key while keeping its records in a list. Add
 * puts a record in both places; Value finds it by key, ignoring case, and AllItems gives the list
 * in the order added. A key added more than once has no single answer, so Value then returns an
 * empty value and the records can be reached through the list alone. The last test covers the
 * conversions of WendleRecordValue, which callers apply to what a lookup returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/RuntimeException.h"
#include "translation/WendleFileRecordGroup.h"

namespace {

std::shared_ptr<WendleFileRecord> record(const char* key, int32_t value) {
    return std::make_shared<WendleFileRecord>(key, value);
}

// Three equal keys matter: a group that merely dropped the key at the second would file it afresh
// at the third. The values are the positions, so they also prove the order of the list.
TEST(WendleFileRecordGroup, RepeatedKeysBecomeAmbiguousButStayListed) {
    struct Case {
        const char* name;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {"same key three times", {"enty", "enty", "enty"}},
        {"keys differing in case", {"lang", "LANG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WendleFileRecordGroup group;
        for (size_t i = 0; i < c.keys.size(); ++i) group.Add(record(c.keys[i], static_cast<int32_t>(i)));
        EXPECT_TRUE(group.Value(c.keys[0]).IsEmpty());
        ASSERT_EQ(group.AllItems().size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(*group.AllItems()[i]->Value.IfInteger(), static_cast<int32_t>(i));
    }
}

TEST(WendleFileRecordGroup, LooksUpSingleKeysIgnoringCase) {
    WendleFileRecordGroup group;
    // A lookup that finds nothing returns an empty value instead of throwing, so a missing key
    // looks the same as a record without a value.
    EXPECT_TRUE(group.Value("vers").IsEmpty());
    group.Add(record("vers", 7));
    group.Add(std::make_shared<WendleFileRecord>("lang"));
    EXPECT_EQ(*group.Value("VERS").IfInteger(), 7);
    EXPECT_TRUE(group.Value("lang").IsEmpty());  // a record without value
    EXPECT_TRUE(group.Value("tval").IsEmpty());  // never added
    EXPECT_THROW(group.Add(nullptr), NilObjectException);
}

// Keys of any length can be filed here; the limit of four bytes applies when a group is saved.
// Folding may change the number of letters: the six of Straße match the seven of STRASSE.
TEST(WendleFileRecordGroup, FoldsShortLongAndNonASCIIKeysAlike) {
    struct Case {
        const char* filed;
        const char* asked;
    };
    const Case cases[] = {
        {"Vers", "vERS"},
        {"\xC3\x84" "bc", "\xC3\xA4" "BC"},  // Äbc, äBC
        {"Stra\xC3\x9F" "e", "STRASSE"},     // Straße: full folding
        {"Identifier", "IDENTIFIER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filed);
        WendleFileRecordGroup group;
        group.Add(record(c.filed, 1));
        EXPECT_EQ(group.Value(c.asked).AsInteger(), 1);
        // The second spelling must fall on the first one's key, which makes both ambiguous.
        group.Add(record(c.asked, 2));
        EXPECT_TRUE(group.Value(c.filed).IsEmpty());  // the same key twice
    }
}

TEST(WendleFileRecordGroup, ManyKeysStayFiledAndRepeatsAmbiguous) {
    // Enough distinct keys that the group files them in its hash map, with repeats before and after.
    WendleFileRecordGroup group;
    const auto key = [](int i) { return "k" + std::to_string(i); };
    for (int i = 0; i < 40; ++i) group.Add(record(key(i).c_str(), i));
    group.Add(record("K3", 100));   // a repeat of a key filed while the group was small
    group.Add(record("k39", 101));  // and of one filed after
    group.Add(record("k40", 40));
    // 40 keys, two repeats and the new k40. Repeats stay in the list although their keys no longer
    // answer.
    ASSERT_EQ(group.AllItems().size(), 43u);
    for (int i = 0; i <= 40; ++i) {
        SCOPED_TRACE(key(i));
        if (i == 3 || i == 39) {
            EXPECT_TRUE(group.Value(key(i)).IsEmpty());
        } else {
            EXPECT_EQ(*group.Value("K" + std::to_string(i)).IfInteger(), i);  // ignoring case
        }
    }
}

TEST(WendleFileRecordGroup, AllItemsIsTheGroupsOwnList) {
    WendleFileRecordGroup group;
    // AllItems returns the list itself, so a record pushed here bypasses the filing by key that
    // Add does.
    group.AllItems().push_back(record("plat", 1));
    EXPECT_EQ(group.AllItems().size(), 1u);
    EXPECT_TRUE(group.Value("plat").IsEmpty());  // listed, not filed by key
}

// No value counts as 0 or as empty text, but a text must be a number from end to end: 12a and the
// empty text give no integer. A byte block can be read as text but never as a number, even when
// its byte is the digit 0. The reader's tests show the same split for the version record.
TEST(WendleRecordValue, ConversionsForCallersThatExpectAKind) {
    EXPECT_EQ(WendleRecordValue().AsInteger(), 0);
    EXPECT_EQ(WendleRecordValue().AsText(), "");
    EXPECT_EQ(WendleRecordValue(-3).AsText(), "-3");
    EXPECT_EQ(WendleRecordValue("12").AsInteger(), 12);
    EXPECT_EQ(WendleRecordValue("12a").AsInteger(), std::nullopt);
    EXPECT_EQ(WendleRecordValue("").AsInteger(), std::nullopt);
    EXPECT_EQ(WendleRecordValue(MemoryBlock::FromBytes("ab")).AsText(), "ab");
    EXPECT_EQ(WendleRecordValue(MemoryBlock::FromBytes("0")).AsInteger(), std::nullopt);
    EXPECT_TRUE(WendleRecordValue(WendleRecordValue::Group()).IsEmpty());  // a null group is no value
}

}  // namespace
