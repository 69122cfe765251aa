/*
 * Tests a template dictionary whose text keys match regardless of case and whose entries stay in
 * insertion order.
 */
#include "foundation/TextDict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(TextDict, KeysCompareIgnoringCase) {
    TextDict<int> dict;
    dict.SetValue("Window1", 1);
    for (const char* spelling : {"Window1", "WINDOW1", "window1"}) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(dict.HasKey(spelling));
        EXPECT_EQ(dict.Value(spelling), 1);
        EXPECT_EQ(dict.Lookup(spelling, -1), 1);
    }
    // Letters beyond ASCII fold too.
    dict.SetValue("Straße", 2);
    // Folding may change the length of a key: the six letters of "Straße" are found by the seven
    // of "STRASSE".
    EXPECT_TRUE(dict.HasKey("STRASSE"));
    EXPECT_FALSE(dict.HasKey("Window2"));
    EXPECT_EQ(dict.Lookup("Window2", -1), -1);
}

TEST(TextDict, KeepsInsertionOrderAndFirstSpelling) {
    TextDict<std::string> dict{{"Zeta", "z"}, {"alpha", "a"}, {"Mid", "m"}};
    dict.SetValue("ALPHA", "A");  // replaces in place
    EXPECT_EQ(dict.Keys(), (Names{"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(dict.Values(), (Names{"z", "A", "m"}));
    EXPECT_EQ(dict.Count(), 3u);

    // Removal ignores case as well and moves later entries down: "Mid" goes from index 2 to 1, so
    // a position remembered for a key has to follow.
    dict.Remove("zeta");
    EXPECT_EQ(dict.Keys(), (Names{"alpha", "Mid"}));
    EXPECT_EQ(dict.Key(1), "Mid");
    EXPECT_EQ(dict.Value("mid"), "m");  // indexes behind the removed entry still find their values
    dict.SetValue("new", "n");
    EXPECT_EQ(dict.Keys(), (Names{"alpha", "Mid", "new"}));

    dict.Clear();
    EXPECT_EQ(dict.Count(), 0u);
    EXPECT_FALSE(dict.HasKey("alpha"));
}

TEST(TextDict, MissingKeysAndIndexesRaise) {
    TextDict<int> dict{{"a", 1}};
    EXPECT_THROW(dict.Value("b"), KeyNotFoundException);
    EXPECT_THROW(dict.Remove("b"), KeyNotFoundException);
    // With one entry, 0 is the last valid index. The failed calls must leave that entry in place,
    // hence the count of 1 below.
    EXPECT_THROW(dict.Key(1), OutOfBoundsException);
    EXPECT_EQ(dict.Count(), 1u);
}

}  // namespace
