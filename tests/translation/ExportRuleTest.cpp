/*
 * Checks which translation entries an export makes from one constant. Each table row gives a
 * default value, instances and three language numbers; collectorOf puts the constant M.k into a
 * small tree and collects it, and the exported entries are compared with the expected ones, order
 * included. Two further tests cover repeating an export and destination numbers outside the
 * language table.
 */
#include <gtest/gtest.h>

#include "ConstantsCollectorFixture.h"
#include "platform/RuntimeException.h"

using namespace ConstantsFixture;

namespace {

// Rows are filled in by position, so a new field belongs at the end with a default, like flags,
// which only the row for a constant that is not dynamic has to give.
struct ExportCase {
    const char* what;
    std::string_view defaultValue;
    std::vector<Instance> instances;  // (project platform, language, text)
    int32_t primary, fallback, destination;
    std::vector<Entry> entries;       // identifier "M.k"
    int32_t flags = kDynamic;
};

// An omitted translation stands for a reference that no destination instance took up; it is still
// exported, with an empty text.
Entry entry(int32_t platform, std::string reference, std::string translation = "") {
    return {platform, "M.k", std::move(reference), std::move(translation)};
}

ConstantsCollector collectorOf(std::string_view defaultValue, const std::vector<Instance>& instances, int32_t flags) {
    auto tree = FixtureTrees::NewTree();
    AddConstant(AddContainer(tree->RootItem(), "pMod", "M"), "k", flags, defaultValue, instances);
    auto collector = CollectorLoading(nullptr);
    collector.CollectFromTree(*tree);
    return collector;
}

TEST(ExportRule, EntriesOfOneConstant) {
    // With languages 1, 0 and 2 the references are A for platform 0 and C for platform 2. The
    // destination instance B has platform 0, so it takes A and comes first; C is left over and
    // follows untranslated.
    const std::vector<Instance> sample{{0, 1, "A"}, {0, 2, "B"}, {2, 1, "C"}};
    // Entries with a destination text come first, then the unused references, ascending by project
    // platform and not by the code written to the file: -1, 0, 1, 3, 5, 7 come out as 1, 0, 1, 1,
    // 3, 1. Platform 0 gets a reference even without an instance, hence the empty entry in that
    // row.
    const ExportCase cases[] = {
        {"destination takes the reference of its platform, the rest follow", "", sample, 1, 0, 2,
         {entry(0, "A", "B"), entry(2, "C")}},
        {"no destination instance: every reference platform, ascending", "", sample, 1, 0, 3,
         {entry(0, "A"), entry(2, "C")}},
        {"an empty primary text falls back", "", {{0, 1, ""}, {0, 2, "D"}}, 1, 2, 3, {entry(0, "D")}},
        {"only the first matching instance counts", "", {{0, 1, ""}, {0, 1, "later"}, {0, 2, "fb"}}, 1, 2, 3,
         {entry(0, "fb")}},
        {"the fallback fills an empty primary platform", "", {{5, 1, ""}, {5, 2, "E"}}, 1, 2, 3,
         {entry(0, ""), entry(3, "E")}},
        {"primary and fallback equal: a later empty primary text stays", "", {{2, 1, "x"}, {2, 1, ""}, {2, 2, "y"}},
         1, 1, 3, {entry(0, ""), entry(2, "")}},
        {"the same with another fallback", "", {{2, 1, "x"}, {2, 1, ""}, {2, 2, "y"}}, 1, 2, 3,
         {entry(0, ""), entry(2, "y")}},
        {"primary 0 takes the default value", "Def", {{0, 2, "F"}}, 0, 2, 3, {entry(0, "Def")}},
        {"primary 0 without default value falls back", "", {{0, 2, "F"}}, 0, 2, 3, {entry(0, "F")}},
        {"language 0 instances give platform references", "Def", {{2, 0, "P2"}}, 0, 0, 3,
         {entry(0, "Def"), entry(2, "P2")}},
        {"a destination platform without reference gets the default value", "Def", {{0, 1, "A"}, {2, 3, "T"}}, 1, 1,
         3, {entry(2, "Def", "T"), entry(0, "A")}},
        {"of two destination instances of a platform the second gets the default value", "Def",
         {{0, 1, "A"}, {0, 3, "T1"}, {0, 3, "T2"}}, 1, 1, 3, {entry(0, "A", "T1"), entry(0, "Def", "T2")}},
        {"no instance, no default value", "", {}, 1, 2, 3, {entry(0, "")}},
        {"no instance: the default value only with a reference language 0", "Def", {}, 1, 0, 3, {entry(0, "Def")}},
        {"no instance and two reference languages", "Def", {}, 1, 2, 3, {entry(0, "")}},
        {"project platform codes and file platform codes", "",
         {{1, 1, "a"}, {3, 1, "b"}, {7, 1, "c"}, {-1, 1, "d"}, {5, 1, "e"}}, 1, 1, 3,
         {entry(1, "d"), entry(0, ""), entry(1, "a"), entry(1, "b"), entry(3, "e"), entry(1, "c")}},
        {"a constant that is not dynamic", "Def", sample, 1, 0, 2, {}, 0x3F},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const auto collector = collectorOf(testCase.defaultValue, testCase.instances, testCase.flags);
        EXPECT_EQ(EntriesOf(*collector.Export(testCase.primary, testCase.fallback, testCase.destination)),
                  testCase.entries);
    }
}

TEST(ExportRule, ExportChangesNothingAndCanBeRepeated) {
    const auto collector = collectorOf("Def", {{0, 1, "A"}, {0, 2, "B"}, {2, 1, "C"}}, kDynamic);
    const auto first = EntriesOf(*collector.Export(1, 0, 2));
    EXPECT_EQ(EntriesOf(*collector.Export(1, 0, 2)), first);
    // Taking up a reference during an export must not use up the collector's own instances, so all
    // three are still there.
    EXPECT_EQ(collector.Constants().at(0).Values.size(), 3u);
}

TEST(ExportRule, DestinationOutsideTheLanguageTableIsRefused) {
    const auto collector = collectorOf("", {}, kDynamic);
    const auto lines = static_cast<int32_t>(ConstantsCollector::AllLanguageDescriptions(true).size());
    for (const int32_t destination : {-1, lines, 100000}) {
        SCOPED_TRACE(destination);
        EXPECT_THROW(collector.Export(1, 0, destination), OutOfBoundsException);
    }
}

}  // namespace
