// The whole road without windows: a binary project file with an external module, loaded through
// the library's entry, its constants collected and exported, the translation file written and
// read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "ConstantsCollectorFixture.h"
#include "core/RBTag.h"
#include "platform/FolderItem.h"
#include "support/BinaryProjectWriter.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"

using namespace ConstantsFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int32_t kISOLatin1 = 0x0201;

// A 'CIns' group with its platform, language and value bytes.
BinaryProjectWriter& instance(BinaryProjectWriter& writer, const Instance& value) {
    return writer.BeginGroup("CIns", 0)
        .Int("pltf", value.platform)
        .Int("lang", value.language)
        .Strn("defn", value.value)
        .EndGroup();
}

// A 'Cnst' group: 'name', 'flag', 'type', 'defn', then one 'CIns' per instance.
BinaryProjectWriter& constant(BinaryProjectWriter& writer, std::string_view name, int32_t flags,
                              std::string_view defaultValue, const std::vector<Instance>& instances) {
    writer.BeginGroup("Cnst", 0).Strn("name", name).Int("flag", flags).Int("type", 8).Strn("defn", defaultValue);
    for (const auto& value : instances) instance(writer, value);
    return writer.EndGroup();
}

// Project/Main.rbp, Mac Roman (no 'PSIV'): the reference to ExtModule, then the module
// "  Strings " with
//   kGreeting  dynamic (flag 0x41), per-language and per-platform instances;
//   kPlain     not dynamic (flag 0x3F);
//   kDefault   dynamic, a default value and no instance;
//   Café       dynamic; its name in UTF-8, then ISO Latin 1 for 'defn' and two instances, then
//              'Enco' 0: the project's Mac Roman for the last instance (0x8E is "é" there).
std::string mainProject() {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    writer.ExternalReference("pExt", 3, "ExtModule", 0, {{RBTag::Code("ppth"), "Items\\ExtModule.rbo"}});

    writer.BeginBlock("pObj", 2).Strn("Name", "  Strings ").Int("Cont", 0);
    constant(writer, "kGreeting ", kDynamic | 1, "Hello",
             {{0, 1, "Hello"}, {0, 3, "Bonjour"}, {2, 3, "Bonjour Mac"}, {5, 1, "Hello Linux"}, {0, 8, "Hola"}});
    constant(writer, "kPlain", 0x3F, "plain", {{0, 5, "Ciao"}});
    constant(writer, "kDefault", kDynamic, "Default only", {});
    writer.BeginGroup("Cnst", 0).Strn("name", "Caf\xC3\xA9").Int("flag", kDynamic).Int("Enco", kISOLatin1);
    writer.Strn("defn", "\xE9t\xE9");
    instance(writer, {0, 1, "caf\xE9"});
    instance(writer, {0, 4, "Gr\xFC\xDF"});
    writer.Int("Enco", 0);
    instance(writer, {0, 3, "\x8Et\x8E"});
    writer.EndGroup().EndBlock();
    return writer.Bytes();
}

// Project/Items/ExtModule.rbo: the external module with a dynamic constant of its own.
std::string externalModule() {
    BinaryProjectWriter writer;
    writer.BeginBlock("pObj", 3).Strn("Name", "ExtModule").Int("Cont", 0);
    constant(writer, "kExt", kDynamic, "Welcome", {{0, 1, "Welcome"}, {0, 3, "Bienvenue"}, {2, 1, "Welcome Mac"}});
    writer.EndBlock();
    return writer.Bytes();
}

using Values = std::vector<std::tuple<int32_t, int32_t, std::string>>;

struct Collected {
    std::string identifier;
    bool dynamic;
    std::string defaultValue;
    Values values;
    bool operator==(const Collected&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Collected& record) {
        out << record.identifier << (record.dynamic ? " dynamic" : "") << " \"" << record.defaultValue << "\"";
        for (const auto& [platform, language, value] : record.values) {
            out << " (" << platform << ", " << language << ", \"" << value << "\")";
        }
        return out;
    }
};

std::vector<Collected> collected(const ConstantsCollector& collector) {
    std::vector<Collected> records;
    for (const auto& record : collector.Constants()) {
        Values values;
        for (const auto& value : record.Values) {
            values.emplace_back(value.PlatformCode(), value.LangCode(), value.Value());
        }
        records.push_back({record.Path + "." + record.Name, record.IsDynamic, record.DefaultValue, values});
    }
    return records;
}

class ConstantsRoadTest : public ::testing::Test {
protected:
    ConstantsRoadTest() {
        folder.Write("Project/Items/ExtModule.rbo", externalModule());
        project = FolderItem::FromPath(folder.Write("Project/Main.rbp", mainProject()));
    }

    TemporaryFolder folder;
    std::shared_ptr<FolderItem> project;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
};

TEST_F(ConstantsRoadTest, CollectsEveryConstantOfTheProjectAndItsExternalModule) {
    ConstantsCollector collector;
    ASSERT_TRUE(collector.Collect(project));
    EXPECT_THAT(ui->Messages(), IsEmpty());
    EXPECT_THAT(ui->Dialogs(), IsEmpty());

    const std::vector<Collected> expected{
        {"Strings.kGreeting", true, "Hello",
         {{0, 1, "Hello"}, {0, 3, "Bonjour"}, {2, 3, "Bonjour Mac"}, {5, 1, "Hello Linux"}, {0, 8, "Hola"}}},
        {"Strings.kPlain", false, "plain", {{0, 5, "Ciao"}}},
        {"Strings.kDefault", true, "Default only", {}},
        {"Strings.Caf\xC3\xA9", true, "\xC3\xA9t\xC3\xA9",
         {{0, 1, "caf\xC3\xA9"}, {0, 4, "Gr\xC3\xBC\xC3\x9F"}, {0, 3, "\xC3\xA9t\xC3\xA9"}}},
        {"ExtModule.kExt", true, "Welcome", {{0, 1, "Welcome"}, {0, 3, "Bienvenue"}, {2, 1, "Welcome Mac"}}},
    };
    EXPECT_EQ(collected(collector), expected);
    EXPECT_THAT(collector.UsedLanguageDescriptions(),
                ElementsAre(ConstantsCollector::LanguagePair{1, "English"}, ConstantsCollector::LanguagePair{3, "French"},
                            ConstantsCollector::LanguagePair{4, "German"}, ConstantsCollector::LanguagePair{5, "Italian"},
                            ConstantsCollector::LanguagePair{8, "Spanish"}));
}

TEST_F(ConstantsRoadTest, ExportedEntriesSurviveTheTranslationFile) {
    ConstantsCollector collector;
    ASSERT_TRUE(collector.Collect(project));
    const auto set = collector.Export(1, 0, 3);
    const std::vector<Entry> expected{
        {0, "Strings.kGreeting", "Hello", "Bonjour"},
        {2, "Strings.kGreeting", "Hello", "Bonjour Mac"},  // no platform-2 reference: the default value
        {3, "Strings.kGreeting", "Hello Linux", ""},
        {0, "Strings.kDefault", "Default only", ""},  // fallback 0: the default value
        {0, "Strings.Caf\xC3\xA9", "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {0, "ExtModule.kExt", "Welcome", "Bienvenue"},
        {2, "ExtModule.kExt", "Welcome Mac", ""},
    };
    EXPECT_EQ(EntriesOf(*set), expected);

    const auto file = folder.Item()->Child("French.rbl");
    ASSERT_TRUE(set->Export()->SaveToRBL(file));
    WendleTranslationGroup readBack;
    ASSERT_TRUE(readBack.LoadFromRBL(file)) << readBack.LastErrorMessage();
    EXPECT_EQ(readBack.Language(), "fr");
    EXPECT_EQ(EntriesOf(*readBack.RawRecords()), expected);
}

// The external module is gone and the user aborts the locate dialog: the load is cancelled and
// the collector, full from the load before, is left empty.
TEST_F(ConstantsRoadTest, AbortingTheSearchForAMissingExternalLeavesNothingCollected) {
    ConstantsCollector collector;
    ASSERT_TRUE(collector.Collect(project));
    ASSERT_FALSE(collector.Constants().empty());

    std::filesystem::remove(folder.Path() / "Project/Items/ExtModule.rbo");
    ui->AnswerDialog(nullptr);
    EXPECT_FALSE(collector.Collect(project));
    EXPECT_THAT(collector.Constants(), IsEmpty());
    EXPECT_THAT(collector.UsedLanguageDescriptions(), IsEmpty());
    ASSERT_EQ(ui->Dialogs().size(), 1u);
    EXPECT_EQ(ui->Dialogs()[0].title, "Locate 'ExtModule'");
    EXPECT_THAT(ui->Messages(), ElementsAre("The process failed: Cancelled"));
}

}  // namespace
