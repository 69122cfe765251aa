/*
 * Fills WendleTranslationSet with entries and checks the WendleTranslationGroup that Export makes
 * from them. The group starts with a version and a language record, followed by one nested group
 * for each entry. Entries first wait in the group unconverted: SaveToBytes can write them as they
 * are, while RawRecords turns them into records in the group's list. The tests hold both routes to
 * the same bytes, and check that sets, exported groups and copies don't disturb one another.
 */
#include <gtest/gtest.h>

#include "RblBytes.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace {

// Keys in list order, repeats included, which a lookup by key could not show.
std::vector<std::string> keys(const WendleFileRecordGroup& group) {
    std::vector<std::string> result;
    for (const auto& record : group.AllItems()) result.push_back(record->Key);
    return result;
}

// The index must name a record that holds a group, because the result is dereferenced unchecked;
// in an exported group the first entry is at 2. The reference lives as long as the records do.
const WendleFileRecordGroup& entry(const WendleFileRecordGroup& records, size_t index) {
    return **records.AllItems().at(index)->Value.IfGroup();
}

TEST(WendleTranslationSet, WithoutEntriesExportsVersionAndLanguageOnly) {
    // The set is a temporary that is gone after this statement, so the group must not depend on
    // it.
    const auto group = WendleTranslationSet("fr").Export();
    EXPECT_EQ(group->Language(), "fr");
    EXPECT_EQ(keys(*group->RawRecords()), (std::vector<std::string>{"vers", "lang"}));
    EXPECT_EQ(*group->RawRecords()->Value("vers").IfInteger(), 0);
    EXPECT_EQ(group->RawRecords()->Value("lang").AsText(), "fr");
}

TEST(WendleTranslationSet, EachEntryBecomesItsOwnNestedGroupInOrder) {
    WendleTranslationSet set("de");
    set.AddEntry(1, "Window1.kA", "A", "");
    // Same identifier, other platform: the two must not be merged.
    set.AddEntry(2, "Window1.kA", "A mac", "B");
    const auto group = set.Export();
    const auto& records = *group->RawRecords();
    EXPECT_EQ(keys(records), (std::vector<std::string>{"vers", "lang", "enty", "enty"}));
    EXPECT_TRUE(records.Value("enty").IsEmpty());  // ambiguous with two entries

    const auto& first = entry(records, 2);
    EXPECT_EQ(keys(first), (std::vector<std::string>{"plat", "idnt", "oval", "tval"}));
    EXPECT_EQ(*first.Value("plat").IfInteger(), 1);
    EXPECT_EQ(first.Value("idnt").AsText(), "Window1.kA");
    ASSERT_NE(first.Value("tval").IfText(), nullptr);  // an empty translation is still a text
    EXPECT_EQ(first.Value("tval").AsText(), "");
    EXPECT_EQ(*entry(records, 3).Value("plat").IfInteger(), 2);
    EXPECT_EQ(entry(records, 3).Value("tval").AsText(), "B");
}

TEST(WendleTranslationSet, ExportBuildsIndependentGroups) {
    WendleTranslationSet set("");
    set.AddEntry(0, "M.k", "x", "y");
    const auto first = set.Export();
    const auto second = set.Export();
    EXPECT_NE(first->RawRecords(), second->RawRecords());
    // With exactly one entry the lookup by key gives that entry's group.
    EXPECT_EQ(first->RawRecords()->Value("enty").IfGroup()->get(), &entry(*first->RawRecords(), 2));
    EXPECT_EQ(first->SaveToBytes(), second->SaveToBytes());
}

TEST(WendleTranslationSet, AFieldRecordKeptByACallerOutlivesTheSetAndItsGroup) {
    std::shared_ptr<WendleFileRecord> translated;
    {
        WendleTranslationSet set("fr");
        // Texts too long for the internal buffer of common std::string implementations, so they
        // lie in memory of their own, which must still exist after the block ends.
        set.AddEntry(0, "Window1.kGreeting", "Good morning to everyone here", "Bonjour à tout le monde ici");
        const auto group = set.Export();
        // Index 3 is the translation, after platform, identifier and default text. The pointer
        // copied here is all that remains after the block.
        translated = entry(*group->RawRecords(), 2).AllItems().at(3);
    }
    EXPECT_EQ(translated->Key, "tval");
    EXPECT_EQ(translated->Value.AsText(), "Bonjour à tout le monde ici");
}

// A group that is only saved writes its entries without making their records: the bytes must be
// those its records write.
TEST(WendleTranslationSet, AGroupSavedBeforeItsRecordsAreMadeWritesTheSameBytes) {
    WendleTranslationSet set("fr");
    set.AddEntry(0, "Window1.kGreeting", "Good morning", "Bonjour à tous");
    set.AddEntry(-2, "Window1.kEmpty", "", "");
    set.AddEntry(3, "Module1.kBroken", "caf\xE9", "x");  // not UTF-8: written with a replacement
    // RawRecords is not called on this group, so its entries are written while still waiting.
    const std::string direct = set.Export()->SaveToBytes();
    const auto group = set.Export();
    // This call turns the three waiting entries into records; with version and language that makes
    // five.
    ASSERT_EQ(group->RawRecords()->AllItems().size(), 5u);
    EXPECT_EQ(direct, group->SaveToBytes());
    // Equal bytes would also result if both routes were wrong in the same way, so the text itself
    // is checked. The single invalid byte becomes the three of U+FFFD.
    EXPECT_NE(direct.find(RblBytes::Strn("oval", "caf\xEF\xBF\xBD")), std::string::npos);
}

TEST(WendleTranslationSet, AnEntryAddedAfterAnExportStaysOutOfThatGroup) {
    WendleTranslationSet set("fr");
    set.AddEntry(0, "M.kOne", "one", "un");
    const auto before = set.Export();
    // Taken from a second export so that the first stays untouched, its entry still waiting, while
    // the set grows.
    const std::string oneEntry = set.Export()->SaveToBytes();
    set.AddEntry(0, "M.kTwo", "two", "deux");
    EXPECT_EQ(before->SaveToBytes(), oneEntry);
    EXPECT_EQ(keys(*before->RawRecords()), (std::vector<std::string>{"vers", "lang", "enty"}));
    EXPECT_EQ(keys(*set.Export()->RawRecords()), (std::vector<std::string>{"vers", "lang", "enty", "enty"}));
}

// If the two shared one list, both counts would be 3 and the entry at index 3 could be that of the
// other set.
TEST(WendleTranslationSet, ACopiedSetAndItsCopyGainEntriesApart) {
    WendleTranslationSet set("fr");
    set.AddEntry(0, "M.kOne", "one", "un");
    WendleTranslationSet copy = set;
    copy.AddEntry(0, "M.kTwo", "two", "deux");
    set.AddEntry(0, "M.kThree", "three", "trois");
    EXPECT_EQ(set.EntryCount(), 2u);
    EXPECT_EQ(copy.EntryCount(), 2u);
    const auto group = copy.Export();
    EXPECT_EQ(entry(*group->RawRecords(), 3).Value("idnt").AsText(), "M.kTwo");
}

// A copy shares the group's records, so the entries waiting in both become records once.
TEST(WendleTranslationSet, ACopiedGroupWritesItsEntriesOnceWhicheverMakesTheirRecords) {
    WendleTranslationSet set("fr");
    set.AddEntry(0, "M.kOne", "one", "un");
    const auto group = set.Export();
    const std::string bytes = group->SaveToBytes();
    WendleTranslationGroup copy = *group;
    // Makes the records through the original first. The copy then finds them in the shared list
    // and must not add its own waiting entries again, which would give a second entry.
    group->RawRecords();
    EXPECT_EQ(keys(*copy.RawRecords()), (std::vector<std::string>{"vers", "lang", "enty"}));
    EXPECT_EQ(copy.SaveToBytes(), bytes);
    EXPECT_EQ(group->SaveToBytes(), bytes);
}

TEST(WendleTranslationSet, RecordsAndAppendedEntriesKeepTheOrderTheyWereAddedIn) {
    auto entries = [](const char* identifier) {
        return std::make_shared<const WendleTranslationEntries>(WendleTranslationEntries{{1, identifier, "a", "b"}});
    };
    WendleTranslationGroup group("de");
    group.AppendEntries(entries("M.kFirst"));
    // RawRecords has to turn the waiting first entry into a record before it returns, or the
    // record added here would come ahead of it.
    group.RawRecords()->Add(std::make_shared<WendleFileRecord>("xtra", 7));
    group.AppendEntries(entries("M.kSecond"));
    // Saved with the first entry already a record and the second still waiting; the order must be
    // the same once both are records.
    const std::string direct = group.SaveToBytes();
    const auto& records = *group.RawRecords();
    EXPECT_EQ(keys(records), (std::vector<std::string>{"enty", "xtra", "enty"}));
    EXPECT_EQ(entry(records, 0).Value("idnt").AsText(), "M.kFirst");
    EXPECT_EQ(entry(records, 2).Value("idnt").AsText(), "M.kSecond");
    EXPECT_EQ(group.SaveToBytes(), direct);
}

}  // namespace
