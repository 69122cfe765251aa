/*
 * Checks how the language table is split into lines, where its text is looked for, and how
 * collectors number and name languages with it. A language's number is the index of its line, so
 * the parsing rules decide which language an instance or an export destination means. The later
 * tests go through a collector, whose language lists and exports rest on the table loaded before.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ConstantsCollectorFixture.h"
#include "platform/FolderItem.h"
#include "support/TemporaryFolder.h"
#include "translation/ZE_VizadevoDezeziruv.h"

using namespace ConstantsFixture;

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Copies the parsed lines into pairs of strings, which GoogleTest can compare and print by itself.
Lines linesOf(std::string_view text) {
    Lines result;
    for (const auto& line : LanguageTable::Lines(text)) result.emplace_back(line.code, line.description);
    return result;
}

// Any text but the empty one gives one line more than it has line ends. CR followed by LF counts
// as one end, so "a\n\rb" has two ends and three lines. Dropping an empty line would shift the
// number of each language after it.
TEST(LanguageTable, ReadingRules) {
    const Lines twoLanguages{{"", "None"}, {"en", "English"}};
    const struct {
        const char* what;
        std::string_view text;
        Lines lines;
    } cases[] = {
        {"empty text", "", {}},
        {"LF", ";None\nen;English", twoLanguages},
        {"CR", ";None\ren;English", twoLanguages},
        {"CR LF", ";None\r\nen;English", twoLanguages},
        {"mixed line ends", "a\rb\nc\r\nd", {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}},
        {"LF CR is two line ends", "a\n\rb", {{"a", ""}, {"", ""}, {"b", ""}}},
        {"an empty line keeps its number", "a;A\n\nc;C", {{"a", "A"}, {"", ""}, {"c", "C"}}},
        {"a final line end gives a last empty line", "a;A\r\n", {{"a", "A"}, {"", ""}}},
        {"only a line end", "\n", {{"", ""}, {"", ""}}},
        {"further fields are ignored", "de;German;Deutsch", {{"de", "German"}}},
        {"a line without separator is all code", "whole line", {{"whole line", ""}}},
        {"a separator alone", ";", {{"", ""}}},
        {"fields are not trimmed", " fr ; French ", {{" fr ", " French "}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(linesOf(testCase.text), testCase.lines);
    }
}

TEST(LanguageTable, IsLookedForInResourcesThenInTheDataFolder) {
    TemporaryFolder prefix;
    const auto program = prefix.Write("bin/rblocalizer", "");
    const auto executable = FolderItem::FromPath(program);
    // With no table in either place the answer is an empty text, not an exception.
    EXPECT_EQ(LanguageTable::ReadText(executable), "");

    // The less preferred place is filled first, so the next step shows that Resources wins over
    // share when both hold a table.
    const auto installed = prefix.Write(std::filesystem::path("share/rblocalizer") / LanguageTable::FileName, "en;installed");
    EXPECT_EQ(LanguageTable::ReadText(executable), "en;installed");
    const auto bundled = prefix.Write(std::filesystem::path("Resources") / LanguageTable::FileName, "en;bundled");
    EXPECT_EQ(LanguageTable::ReadText(executable), "en;bundled");

    std::filesystem::remove(bundled);
    prefix.MakeFolder(std::filesystem::path("Resources") / LanguageTable::FileName);  // a folder is no table
    EXPECT_EQ(LanguageTable::ReadText(executable), "en;installed");

    EXPECT_TRUE(LanguageTable::SearchFolders(nullptr).empty());
    EXPECT_EQ(LanguageTable::ReadText(nullptr), "");
}

// The table that comes with the program, found beside the test program as beside the application.
TEST(LanguageTable, TheProgramsOwnTableIsFoundAndRead) {
    // The expected path is normalised to fold the ".." steps out of the fixture path.
    const auto source =
        (std::filesystem::path(KELTO_TEST_FIXTURES) / "../../resources" / LanguageTable::FileName).lexically_normal();
    EXPECT_EQ(ZE_VizadevoDezeziruv(), TemporaryFolder::Read(source));

    CollectorLoading(nullptr);  // loads the table
    const std::vector<ConstantsCollector::LanguagePair> languages{
        {1, "English"}, {2, "Japanese"}, {3, "French"}, {4, "German"},
        {5, "Italian"}, {6, "Dutch"},    {7, "Swedish"}, {8, "Spanish"}};
    EXPECT_EQ(ConstantsCollector::AllLanguageDescriptions(false), languages);
    auto withNone = languages;
    withNone.insert(withNone.begin(), {0, "Default"});
    EXPECT_EQ(ConstantsCollector::AllLanguageDescriptions(true), withNone);

    const auto collector = CollectorLoading(nullptr);
    std::vector<std::string> codes;
    // The destination number picks the table line whose code becomes the exported set's language:
    // 3 gives "fr". This ties the numbers in the list above to their codes.
    for (const auto& [number, description] : languages) codes.push_back(collector.Export(0, 0, number)->Language());
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "ja", "fr", "de", "it", "nl", "sv", "es"}));
}

TEST(LanguageTable, UsedLanguagesAscendingEachOnceAndOutsideTheTableByNumber) {
    auto tree = FixtureTrees::NewTree();
    // Language 5 occurs on platforms 0 and 2 but is listed once. -1 and 99 have no line in the
    // table, so they are kept under a name made from the number instead of being dropped.
    AddConstant(AddContainer(tree->RootItem(), "pMod", "M"), "k", kDynamic, "",
                {{0, 5, "a"}, {0, 0, "b"}, {0, 2, "c"}, {2, 5, "d"}, {0, 99, "e"}, {0, -1, "f"}});
    auto collector = CollectorLoading(nullptr);
    collector.CollectFromTree(*tree);
    const std::vector<ConstantsCollector::LanguagePair> used{
        {-1, "Language -1"}, {0, "Default"}, {2, "Japanese"}, {5, "Italian"}, {99, "Language 99"}};
    EXPECT_EQ(collector.UsedLanguageDescriptions(), used);
    // The reference choices: the default values first and once, then the others as used.
    const std::vector<ConstantsCollector::LanguagePair> references{
        {0, "Default"}, {-1, "Language -1"}, {2, "Japanese"}, {5, "Italian"}, {99, "Language 99"}};
    EXPECT_EQ(collector.ReferenceLanguageDescriptions(), references);

    auto withoutInstances = FixtureTrees::NewTree();
    AddConstant(AddContainer(withoutInstances->RootItem(), "pMod", "M"), "k", kDynamic, "source");
    // Collecting again replaces the earlier result: languages 2, 5 and the others are gone.
    // Language 0 stays on offer although no instance uses it, because as a reference it stands for
    // the constants' default values.
    collector.CollectFromTree(*withoutInstances);
    EXPECT_EQ(collector.ReferenceLanguageDescriptions(), (std::vector<ConstantsCollector::LanguagePair>{{0, "Default"}}));
}

}  // namespace
