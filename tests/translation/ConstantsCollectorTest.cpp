/*
 * Runs the collector over hand-built project trees and checks the constants it finds, the
 * languages they use and the translation set it exports. Most tests build a tree, collect from it
 * through a loader or directly with CollectFromTree(), and compare flattened lists made by the two
 * helpers below. The large fixture project serves the tests of collecting, of repeated loads and
 * of the round trip through a file, so a change to it alters expected values in all three.
 */
#include <gtest/gtest.h>

#include "ConstantsCollectorFixture.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "support/TemporaryFolder.h"
#include "translation/WendleExporterException.h"

using namespace ConstantsFixture;
using FixtureTrees::AddGroup;
using FixtureTrees::AddInt;
using FixtureTrees::AddString;

namespace {

constexpr int32_t kISOLatin1 = 0x0201;

// Joins container and constant name with a dot, which shows order, trimming and origin in one
// list, for instance "Strings.kHello".
std::vector<std::string> identifiers(const ConstantsCollector& collector) {
    std::vector<std::string> result;
    for (const auto& constant : collector.Constants()) result.push_back(constant.Path + "." + constant.Name);
    return result;
}

// Flattens the instances to platform, language and value, in stored order and with duplicates
// kept, so that a whole list compares in one step.
std::vector<std::tuple<int32_t, int32_t, std::string>> instances(const RBConstant& constant) {
    std::vector<std::tuple<int32_t, int32_t, std::string>> result;
    for (const auto& instance : constant.Values) {
        result.emplace_back(instance.PlatformCode(), instance.LangCode(), instance.Value());
    }
    return result;
}

// A project in Mac Roman with a module, a window and one external module of its own:
//   module "  Strings  ": kHello (dynamic, four instances, one twice), kPlain (flag 0x3F),
//     kNoFlag (no 'flag'), a hidden group holding a constant, kCafe (switches encodings);
//   window "Window1": kTitle; external "ExtModule" (its own tree, UTF-8): kExt.
std::shared_ptr<KeltoItemsTree> fixtureProject() {
    auto tree = FixtureTrees::NewTree(TextEncoding::MacRoman());
    const auto& root = tree->RootItem();
    const auto module = AddContainer(root, "pMod", "  Strings  ", 1);
    // The blanks around the module's name and after "kHello " must be gone in the result,
    // "Strings.kHello". The repeated French instance is there to show that duplicates are kept.
    const auto hello = AddConstant(module, "kHello ", kDynamic | 1, "Hello",
                                   {{0, 1, "Hello"}, {0, 3, "Bonjour"}, {2, 1, "Hello Mac"}, {0, 3, "Bonjour"}});
    // Placed inside another constant: the collector takes 'kHello' as a whole and does not look
    // for further constants beneath it.
    AddConstant(hello, "kInsideAConstant", kDynamic, "never collected");
    AddConstant(module, "kPlain", 0x3F, "plain", {{0, 5, "Ciao"}});
    // Built by hand because AddConstant() always writes a 'flag'. With neither 'flag' nor 'defn'
    // the constant is still collected, as not dynamic and with an empty default.
    const auto noFlag = AddGroup(module, RBTag::Code("Cnst"), 0);
    AddString(noFlag, RBTag::Code("name"), "kNoFlag");
    const auto hidden = KeltoItem::Create(module, KeltoItem::TypeGrup, RBTag::Code("Meth"), true, false, nullptr, 0, -1);
    AddConstant(hidden, "kHidden", kDynamic, "never collected");

    // The name is read as UTF-8; the texts after 'Enco' in ISO Latin 1, after 'Enco' 0 in the
    // project's own encoding (Mac Roman: 0x8E is "é").
    const auto cafe = AddGroup(module, RBTag::Code("Cnst"), 0);
    AddString(cafe, RBTag::Code("name"), "Caf\xC3\xA9");
    // An 'Enco' child governs the texts that follow it among the constant's children, those inside
    // later instances included, so the order of the calls from here on is part of the test.
    AddInt(cafe, RBTag::Code("Enco"), kISOLatin1);
    AddString(cafe, RBTag::Code("defn"), "\xE9t\xE9");
    AddInstance(cafe, {0, 4, "Gr\xFC\xDF"});
    AddInt(cafe, RBTag::Code("Enco"), 0);
    // Read in Mac Roman again; had ISO Latin 1 stayed in force, this byte would not come out as
    // "é".
    AddInstance(cafe, {0, 8, "\x8E"});
    AddInt(cafe, RBTag::Code("flag"), kDynamic);

    AddContainer(root, "pExt", "ExtModule", 2);  // the main tree keeps only the reference block
    const auto window = AddContainer(root, "pObj", "Window1", 3);
    AddConstant(window, "kTitle", kDynamic, "Title", {{0, 1, "Title"}});

    auto external = FixtureTrees::NewTree(TextEncoding::UTF8());
    const auto externalModule = AddContainer(external->RootItem(), "pMod", "ExtModule", 2);
    // The only instance in the fixture for language 2, so Japanese appears among the used
    // languages only if the external tree is collected too.
    AddConstant(externalModule, "kExt", kDynamic, "", {{5, 2, "Ext"}});
    tree->AddExternalItem("ExtModule", external);
    return tree;
}

TEST(ConstantsCollector, CollectsTheConstantsOfTheMainTreeThenOfItsExternals) {
    auto collector = CollectorLoading(fixtureProject());
    ASSERT_TRUE(collector.Collect(nullptr));

    // Main tree first, in the order of its items, then the external one. The constants inside
    // 'kHello' and in the hidden group are absent.
    EXPECT_EQ(identifiers(collector), (std::vector<std::string>{"Strings.kHello", "Strings.kPlain", "Strings.kNoFlag",
                                                                "Strings.Caf\xC3\xA9", "Window1.kTitle",
                                                                "ExtModule.kExt"}));
    const auto& constants = collector.Constants();
    std::vector<bool> dynamic;
    for (const auto& constant : constants) dynamic.push_back(constant.IsDynamic);
    // 'kPlain' has 0x3F and 'kNoFlag' no flag at all, so these two are false; the fourth is true
    // although its 'flag' is its last child.
    EXPECT_EQ(dynamic, (std::vector<bool>{true, false, false, true, true, true}));

    EXPECT_EQ(constants[0].DefaultValue, "Hello");
    using Values = std::vector<std::tuple<int32_t, int32_t, std::string>>;
    EXPECT_EQ(instances(constants[0]),
              (Values{{0, 1, "Hello"}, {0, 3, "Bonjour"}, {2, 1, "Hello Mac"}, {0, 3, "Bonjour"}}));
    EXPECT_TRUE(constants[2].Values.empty());
    EXPECT_EQ(constants[2].DefaultValue, "");
    // The bytes E9 74 E9 in ISO Latin 1 have become UTF-8, where each "é" takes two bytes.
    EXPECT_EQ(constants[3].DefaultValue, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(instances(constants[3]), (Values{{0, 4, "Gr\xC3\xBC\xC3\x9F"}, {0, 8, "\xC3\xA9"}}));
    EXPECT_EQ(instances(constants[5]), (Values{{5, 2, "Ext"}}));

    // Sorted by language code with each language once, although 1 and 3 occur several times.
    // Constants that are not dynamic count as well: Italian comes from 'kPlain' alone.
    const std::vector<ConstantsCollector::LanguagePair> used{{1, "English"}, {2, "Japanese"}, {3, "French"},
                                                             {4, "German"},  {5, "Italian"},  {8, "Spanish"}};
    EXPECT_EQ(collector.UsedLanguageDescriptions(), used);
}

TEST(ConstantsCollector, LaterChildrenOverrideEarlierOnesAndTypeIsKept) {
    auto tree = FixtureTrees::NewTree();
    const auto module = AddContainer(tree->RootItem(), "pMod", "M");
    const auto constant = AddConstant(module, "kFirst", kDynamic, "first");
    // The second 'defn', 'flag' and 'name' replace what AddConstant() wrote before, so the
    // constant ends as not dynamic, with the text "second".
    AddString(constant, RBTag::Code("defn"), "second");
    AddInt(constant, RBTag::Code("flag"), 0x3F);
    AddInt(constant, RBTag::Code("type"), 4);
    // Tabs and line ends are trimmed like blanks.
    AddString(constant, RBTag::Code("name"), "\t kSecond \n");

    // The loader would fail, but it plays no part here, as the tree goes straight to
    // CollectFromTree().
    auto collector = CollectorLoading(nullptr);
    collector.CollectFromTree(*tree);
    ASSERT_EQ(collector.Constants().size(), 1u);
    const auto& record = collector.Constants()[0];
    EXPECT_EQ(record.Name, "kSecond");
    EXPECT_EQ(record.Path, "M");
    EXPECT_EQ(record.DefaultValue, "second");
    EXPECT_FALSE(record.IsDynamic);
    EXPECT_EQ(record.Type, 4);
}

// An instance's parts may stand in any order, among other children; the first of each counts.
TEST(ConstantsCollector, AnInstanceTakesItsFirstPlatformLanguageAndText) {
    auto tree = FixtureTrees::NewTree();
    const auto constant = AddConstant(AddContainer(tree->RootItem(), "pMod", "M"), "kOrder", kDynamic, "");
    const auto instance = AddGroup(constant, RBTag::Code("CIns"), 0);
    // The rule is the reverse of that for a constant's own children: here the first 'defn', 'lang'
    // and 'pltf' win and the later ones are ignored, which gives 2, 3 and "first text". The
    // unknown 'xtra' does no harm.
    AddString(instance, RBTag::Code("defn"), "first text");
    AddInt(instance, RBTag::Code("xtra"), 9);
    AddInt(instance, RBTag::Code("lang"), 3);
    AddInt(instance, RBTag::Code("pltf"), 2);
    AddString(instance, RBTag::Code("defn"), "second text");
    AddInt(instance, RBTag::Code("lang"), 4);
    AddInt(instance, RBTag::Code("pltf"), 5);

    auto collector = CollectorLoading(nullptr);
    collector.CollectFromTree(*tree);
    ASSERT_EQ(collector.Constants().size(), 1u);
    EXPECT_EQ(instances(collector.Constants()[0]),
              (std::vector<std::tuple<int32_t, int32_t, std::string>>{{2, 3, "first text"}}));
}

TEST(ConstantsCollector, AConstantWithoutNameIsNoError) {
    auto tree = FixtureTrees::NewTree();
    // The group hangs directly under the root, so no container name exists. That matters only for
    // a constant with a name, as the next test shows; here path and name both stay empty.
    const auto unnamed = AddGroup(tree->RootItem(), RBTag::Code("Cnst"), 0);  // not even a container
    AddString(unnamed, RBTag::Code("defn"), "text");

    auto collector = CollectorLoading(nullptr);
    collector.CollectFromTree(*tree);
    ASSERT_EQ(collector.Constants().size(), 1u);
    EXPECT_EQ(collector.Constants()[0].Name, "");
    EXPECT_EQ(collector.Constants()[0].Path, "");
    EXPECT_EQ(collector.Constants()[0].DefaultValue, "text");
}

// A constant that cannot be read stops the collection; what was read before it stays, the
// languages of the failing constant's earlier instances included.
TEST(ConstantsCollector, AnUnreadableConstantStopsTheCollection) {
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<KeltoItem>& root)> addBrokenConstant;
        std::string message;
    };
    // Makes a case for each kind of container: nullopt leaves the 'Name' child out, while a text
    // of blanks adds one that is empty after trimming. Both must give the same message.
    const auto inContainer = [](std::optional<std::string_view> containerName) {
        return [containerName](const std::shared_ptr<KeltoItem>& root) {
            const auto block = FixtureTrees::AddBlock(root, RBTag::Code("pMod"), 2);
            if (containerName) AddString(block, RBTag::Code("Name"), *containerName);
            const auto constant = AddGroup(block, RBTag::Code("Cnst"), 0);
            // The instance comes before the name on purpose: language 7 is noted before the name
            // is read and the missing container name found.
            AddInstance(constant, {0, 7, "read before the name"});
            AddString(constant, RBTag::Code("name"), " kBroken ");
        };
    };
    const std::vector<Case> cases{
        {"container name of blanks only", inContainer(" \t "), "Internal error: Container name not found for kBroken"},
        {"container without name", inContainer(std::nullopt), "Internal error: Container name not found for kBroken"},
        {"instance without language",
         [](const std::shared_ptr<KeltoItem>& root) {
             const auto constant = AddConstant(AddContainer(root, "pMod", "M2", 2), "kBroken", kDynamic, "");
             AddInstance(constant, {0, 7, "complete"});
             const auto incomplete = AddGroup(constant, RBTag::Code("CIns"), 0);
             AddInt(incomplete, RBTag::Code("pltf"), 0);
             AddString(incomplete, RBTag::Code("defn"), "no language");
         },
         "Constant instance without 'lang' for kBroken"},
        {"instance with a text alone: the platform is named first",
         [](const std::shared_ptr<KeltoItem>& root) {
             const auto constant = AddConstant(AddContainer(root, "pMod", "M2", 2), "kBroken", kDynamic, "");
             AddInstance(constant, {0, 7, "complete"});
             // Both 'pltf' and 'lang' are missing, and the message has to name the platform.
             AddString(AddGroup(constant, RBTag::Code("CIns"), 0), RBTag::Code("defn"), "text alone");
         },
         "Constant instance without 'pltf' for kBroken"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto tree = FixtureTrees::NewTree();
        // A good constant in front of the broken one, to show that what was collected before the
        // error survives it.
        AddConstant(AddContainer(tree->RootItem(), "pMod", "M1"), "kGood", kDynamic, "", {{0, 1, "good"}});
        testCase.addBrokenConstant(tree->RootItem());

        auto collector = CollectorLoading(tree);
        try {
            collector.Collect(nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const WendleExporterException& error) {
            EXPECT_EQ(error.Message(), testCase.message);
        }
        // The broken constant itself is not in the list, even though its language is among those
        // counted below.
        EXPECT_EQ(identifiers(collector), std::vector<std::string>{"M1.kGood"});
        EXPECT_EQ(collector.UsedLanguageDescriptions().size(), 2u);  // 1 and 7
    }
}

TEST(ConstantsCollector, EachCollectStartsAfreshAndAFailedLoadLeavesItEmpty) {
    std::vector<std::shared_ptr<KeltoItemsTree>> loads{fixtureProject(), FixtureTrees::NewTree(), nullptr};
    size_t next = 0;
    // Gives out one entry per Collect(), in order: the full project, an empty one, then a failed
    // load. A fourth call would throw from at(). The list and the counter are captured by
    // reference and must outlive the collector.
    ConstantsCollector collector([&](const std::shared_ptr<FolderItem>&, std::shared_ptr<KeltoItemsTree>& tree) {
        const auto loaded = loads.at(next++);
        if (!loaded) return false;
        tree = loaded;
        return true;
    });
    EXPECT_TRUE(collector.UsedLanguageDescriptions().empty());  // before the first collection

    ASSERT_TRUE(collector.Collect(nullptr));
    EXPECT_EQ(collector.Constants().size(), 6u);

    ASSERT_TRUE(collector.Collect(nullptr));  // a project without constants
    // The six constants of the first project are gone, so a new collection replaces the old one
    // instead of adding to it.
    EXPECT_TRUE(collector.Constants().empty());
    EXPECT_TRUE(collector.UsedLanguageDescriptions().empty());

    ASSERT_TRUE(collector.Collect(nullptr) == false);
    EXPECT_TRUE(collector.Constants().empty());
    EXPECT_TRUE(collector.UsedLanguageDescriptions().empty());
    // An empty collection can still be exported; the file then has its two leading records and no
    // entries.
    EXPECT_EQ(collector.Export(1, 0, 2)->Export()->RawRecords()->AllItems().size(), 2u);  // "vers", "lang"
}

TEST(ConstantsCollector, RefusesMissingObjects) {
    // An empty loader is refused on construction, not at the first Collect().
    EXPECT_THROW(ConstantsCollector(nullptr), NilObjectException);

    // This loader reports success without setting a tree, which must end in an exception instead
    // of counting as an empty project.
    ConstantsCollector lying([](const std::shared_ptr<FolderItem>&, std::shared_ptr<KeltoItemsTree>&) { return true; });
    EXPECT_THROW(lying.Collect(nullptr), NilObjectException);

    const auto rootless = KeltoItemsTree::Create(nullptr, nullptr, 1, TextEncoding::UTF8());
    EXPECT_THROW(CollectorLoading(nullptr).CollectFromTree(*rootless), NilObjectException);
}

TEST(ConstantsCollector, AnExternalTreeFiledTwiceIsCollectedOnce) {
    auto tree = FixtureTrees::NewTree();
    auto external = FixtureTrees::NewTree();
    AddConstant(AddContainer(external->RootItem(), "pMod", "Ext"), "k", kDynamic, "");
    tree->AddExternalItem("Ext", external);
    // The same tree object under a second name. Its constant must appear once, with the path taken
    // from the container inside the tree, not from the name it was filed under.
    tree->AddExternalItem("Ext copy", external);

    auto collector = CollectorLoading(nullptr);
    collector.CollectFromTree(*tree);
    EXPECT_EQ(identifiers(collector), std::vector<std::string>{"Ext.k"});
}

// From the loaded project to a translation file and back: every entry arrives as exported.
TEST(ConstantsCollector, CollectExportWriteAndReadBack) {
    auto collector = CollectorLoading(fixtureProject());
    ASSERT_TRUE(collector.Collect(nullptr));
    // Language 1 gives the reference texts and 3 the translations, which is why the file read back
    // below says "fr".
    const auto set = collector.Export(1, 0, 3);
    // The two constants that are not dynamic are missing. Both French instances of 'kHello' give
    // an entry, and platform 2 has a reference text but no translation. A constant without an
    // instance in language 1 falls back to its default text, as the fourth entry shows; the
    // Japanese text of 'kExt' belongs to neither language and is left out.
    const std::vector<Entry> expected{
        {0, "Strings.kHello", "Hello", "Bonjour"},
        {0, "Strings.kHello", "Hello", "Bonjour"},
        {2, "Strings.kHello", "Hello Mac", ""},
        {0, "Strings.Caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", ""},
        {0, "Window1.kTitle", "Title", ""},
        {0, "ExtModule.kExt", "", ""},
    };
    // Checked before writing as well, so a difference found after reading back points to the file
    // and not to the export.
    EXPECT_EQ(EntriesOf(*set), expected);

    TemporaryFolder folder;
    const auto file = folder.Item()->Child("output.rbl");
    ASSERT_TRUE(set->Export()->SaveToRBL(file));
    WendleTranslationGroup readBack;
    ASSERT_TRUE(readBack.LoadFromRBL(file)) << readBack.LastErrorMessage();
    EXPECT_EQ(readBack.Language(), "fr");
    EXPECT_EQ(EntriesOf(*readBack.RawRecords()), expected);
}

}  // namespace
