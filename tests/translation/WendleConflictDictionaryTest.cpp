/*
 * Files pairs of translation tuples in a WendleConflictDictionary, the file's tuple as key and the
 * database's as value, and checks order, identity and the refusal of null.
 */
#include "translation/WendleConflictDictionary.h"

#include <gtest/gtest.h>

#include "platform/RuntimeException.h"
#include "translation/WendleFileRecordGroup.h"
#include "translation/WendleTranslationGroup.h"

namespace {

// Each call makes a new object, so equal names still give different keys.
std::shared_ptr<WendleTranslationTuple> tuple(const char* constName) {
    WendleFileRecordGroup entry;
    entry.Add(std::make_shared<WendleFileRecord>("idnt", constName));
    return std::make_shared<WendleTranslationTuple>(WendleTranslationGroup("de"), entry);
}

// Keys are the tuple objects: two tuples of the same constant are two keys.
TEST(WendleConflictDictionary, KeepsTheOrderFiledAndFindsKeysByIdentity) {
    const auto b = tuple("App.b"), a = tuple("App.a"), aAgain = tuple("App.a");
    const auto dbB = tuple("App.b"), dbA = tuple("App.a"), dbA2 = tuple("App.a");
    WendleConflictDictionary conflicts;
    // Filed before the key for App.a, so a dictionary sorted by name would show a different order.
    conflicts.SetValue(b, dbB);
    conflicts.SetValue(a, dbA);
    // One database tuple may be the value of several keys.
    conflicts.SetValue(aAgain, dbA);
    conflicts.SetValue(b, dbA2);  // refiled: new value, same place

    ASSERT_EQ(conflicts.Count(), 3u);
    EXPECT_EQ(conflicts.Conflicts()[0].fileTuple, b);
    EXPECT_EQ(conflicts.Conflicts()[0].databaseTuple, dbA2);
    EXPECT_EQ(conflicts.Conflicts()[1].fileTuple, a);
    EXPECT_EQ(conflicts.Conflicts()[2].fileTuple, aAgain);

    EXPECT_THROW(conflicts.SetValue(nullptr, dbA), NilObjectException);
    EXPECT_THROW(conflicts.SetValue(a, nullptr), NilObjectException);
    // The refused calls must leave no half-filed pair behind.
    EXPECT_EQ(conflicts.Count(), 3u);
}

}  // namespace
