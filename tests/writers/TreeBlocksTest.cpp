// A tree's replay offers its blocks to the writers, which then take the members from the tree
// itself: the file must be the one that the replay's events make, byte for byte, and a broken
// tree is refused either way: a value with members with the replay's message on both paths, a
// block or root among a block's members with the binary and text writers' walk's on the tree path
// and the writer's own on the events (the XML writer leaves such a block to the events).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoProcessingExportHelper.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/FixtureTrees.h"
#include "support/TemporaryFolder.h"
#include "writers/KeltoWriters.h"

using namespace WriterTests;

namespace {

// Blocks with what the writers treat apart: nested groups, texts printable and not, an 'Icon'
// group (its texts go in hexadecimal), a block-level 'Cont', a source group that the optimised
// text form folds, an empty text, an encrypted block and an external reference, whose held-back
// paths come as events.
std::string project() {
    BinaryProjectWriter project;
    project.BeginBlock("pObj", 1)
        .Strn("Name", "Window1")
        .Int("Cont", 7)
        .Rect("bnds", 10, 20, 300, 200)
        .BeginGroup("Ctrl", 2)
        .BeginGroup("PDef", 3).Strn("name", "Caption").Strn("PVal", "Gr\x9F\xA7" "e\tx").EndGroup()
        .BeginGroup("Icon", 4).Strn("data", "printable").EndGroup()
        .Strn("Bdat", std::string("\x00\x01\xFF", 3))
        .Strn("text", "")
        .EndGroup()
        .BeginGroup("Meth", 5)
        .Strn("name", "Open")
        .BeginGroup("sorc", 6).Strn("srcl", "Sub Open()").Strn("srcl", "  Beep").Strn("srcl", "End Sub").EndGroup()
        .EndGroup()
        .EndBlock();
    project.EncryptedBlock("pObj", 7, "secret payload");
    project.ExternalReference("pExt", 8, "Ext", 1, {{RBTag::Code("ppth"), "Ext.rbo"}});
    return project.Bytes();
}

struct Form {
    const char* name;
    int32_t format;
    bool optimized;  // text only: folded groups, group IDs shown
    // The window and the encrypted block, and for the XML writer, which replaces the stored paths
    // itself, the external reference too: the others hold its paths back, and those come as events.
    int blocksTaken;
};

void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

class TreeBlocksTest : public ::testing::TestWithParam<Form> {
protected:
    std::shared_ptr<KeltoExportOptions> optionsInto(const std::filesystem::path& folder) const {
        auto options = OptionsInto(folder, TextEncoding::UTF8());
        options->forcedOutputFormat = GetParam().format;
        options->optimizedTxtFormat = GetParam().optimized;
        options->suppressGrpIDs = !GetParam().optimized;
        return options;
    }
    // The tree's replay into a new writer, with its blocks offered or through events alone; the
    // written bytes. With the offers, the blocks the writer took from the tree are counted.
    std::string written(const std::shared_ptr<KeltoItemsTree>& tree, bool eventsOnly, int* blocksTaken = nullptr) {
        KeltoWriters::RegisterWriters();
        const std::filesystem::path folder = output.MakeFolder(eventsOnly ? "events" : "tree");
        const auto writer = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(
            KeltoSupport::NewFileWriter(tree->OrigFileRef(), tree->InputFormat(), optionsInto(folder)));
        EXPECT_NE(writer, nullptr);
        const auto offers = std::make_shared<OffersCounted>(writer);
        const std::shared_ptr<KeltoProcessing> processor =
            eventsOnly ? std::shared_ptr<KeltoProcessing>(std::make_shared<EventsOnly>(writer)) : offers;
        const auto results = std::make_shared<KeltoParseResults>();
        tree->Parse(processor, results, KeltoParsing::ParseStoredExternals, nullptr, nullptr);
        EXPECT_TRUE(results->errMsgs.empty()) << ::testing::PrintToString(results->errMsgs);
        if (blocksTaken) {
            *blocksTaken = offers->blocksTaken;
        }
        return TemporaryFolder::Read(writer->LastOutputFile()->NativePath());
    }

    TemporaryFolder input;
    TemporaryFolder output;
};

TEST_P(TreeBlocksTest, TreeAndEventsWriteTheSameFile) {
    const auto tree = BuildTree(input.Write("Main.rbp", project()), TextEncoding::MacRoman());
    const std::string fromEvents = written(tree, true);
    EXPECT_FALSE(fromEvents.empty());
    int blocksTaken = 0;
    EXPECT_EQ(written(tree, false, &blocksTaken), fromEvents);
    EXPECT_EQ(blocksTaken, GetParam().blocksTaken);
}

// A value holding an item: the walk refuses it as the replay does, with the replay's message.
TEST_P(TreeBlocksTest, AValueWithMembersIsRefusedEitherWay) {
    const auto tree = BuildTree(input.Write("Main.rbp", project()), TextEncoding::MacRoman());
    const auto window = tree->RootItem()->ChildByIndex(0);
    FixtureTrees::AddInt(window->ChildByTag(RBTag::Name, false), RBTag::Code("oops"), 1);
    for (const bool eventsOnly : {true, false}) {
        SCOPED_TRACE(eventsOnly ? "events" : "tree");
        try {
            written(tree, eventsOnly);
            ADD_FAILURE() << "no exception";
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), "internal error: non-container has children (in class: KeltoItemsTree)");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, TreeBlocksTest,
                         ::testing::Values(Form{"Binary", KeltoExportOptions::FormatBinary, false, 2},
                                           Form{"Text", KeltoExportOptions::FormatText, false, 2},
                                           Form{"OptimizedText", KeltoExportOptions::FormatText, true, 2},
                                           Form{"XML", KeltoExportOptions::FormatXML, false, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
