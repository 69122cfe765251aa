// Texts through each writer: the copy, read back the way a user loads a project (its encoding
// probed, nothing forced), holds the texts of the original; an export whose copy could not be read
// so is refused before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoProcessingExportHelper.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperEncodings.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoFileReader.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "writers/KeltoWriters.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

constexpr int32_t UTF8Code = 134217984;

// A project whose 'Proj' block holds `marks` (a 'Targ' or 'PSIV') and a module with one constant.
std::string project(const std::string& mark, const std::string& moduleName,
                    const std::function<void(BinaryProjectWriter&)>& constant) {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).Strn("Name", "Main");
    if (mark == "Targ") writer.Int("Targ", 1);
    if (mark == "PSIV") writer.Strn("PSIV", "2008 (KeltoTools 1.0)");
    writer.EndBlock();
    writer.BeginBlock("pObj", 2).Strn("Name", moduleName).BeginGroup("Cnst", 3);
    constant(writer);
    return writer.EndGroup().EndBlock().Bytes();
}

std::string macRomanProject() {
    return project("Targ", "M\x97" "dulo", [](auto& c) { c.Strn("name", "kHello").Strn("defn", "Ol\x87"); });
}

// The values of a tree as a reader of it sees them: each text decoded in the encoding that its
// item is read in (the last 'Enco' before it in its container, else the container's first, else
// the container's own, else the tree's default). Not the UTF-8 marks that a UTF-8 copy gains.
void summarize(const KeltoItem& item, const TextEncoding* inherited, Lines& lines, const std::string& indent) {
    const auto& members = item.Children(false);
    const TextEncoding* first = inherited;
    for (const auto& member : members) {
        if (member->Tag() == RBTag::Code("Enco")) {
            first = KeltoHelper::Encoding(member->IntValue());
            break;
        }
    }
    const TextEncoding* current = first;
    for (const auto& member : members) {
        const uint32_t tag = member->Tag();
        if (tag == RBTag::Code("Enco")) current = KeltoHelper::Encoding(member->IntValue());
        if (tag == RBTag::Code("PSIV") || tag == RBTag::Code("DEnc")) continue;
        std::string value;
        if (member->Type() == KeltoItem::TypeStrn && member->DataRef()) {
            value = "=" + current->ToUTF8(member->DataRef()->AsBinaryString());
        } else if (member->Type() == KeltoItem::TypeInt) {
            value = "=" + std::to_string(member->IntValue());
        }
        lines.push_back(indent + member->DebugTagStr() + value);
        summarize(*member, current, lines, indent + " ");
    }
}

Lines summary(const std::shared_ptr<KeltoItemsTree>& tree) {
    Lines lines;
    if (tree) summarize(*tree->RootItem(), tree->DefaultProjectEncoding(), lines, "");
    return lines;
}

struct Case {
    std::string name;
    std::string bytes;  // the binary project "Main.rbp"
    const TextEncoding* exportEncoding;
    // The refusal of the binary and text writers ("" when the copy reads back as the original);
    // the XML writer, whose copy is UTF-8 whatever the export encoding, always reads back.
    std::string refusal;
    // The encoding the project is read in, when the library user gives one; else probed.
    const TextEncoding* readIn = nullptr;
};

class ExportEncodingsTest : public ::testing::TestWithParam<std::tuple<Case, int32_t>> {
protected:
    void SetUp() override { KeltoWriters::RegisterWriters(); }

    TemporaryFolder folder;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
};

TEST_P(ExportEncodingsTest, CopyReadsBackAsTheOriginalOrIsRefused) {
    const auto& [situation, format] = GetParam();
    const fs::path input = folder.Write("in/Main.rbp", situation.bytes);
    const fs::path out = folder.MakeFolder("out");
    auto options = WriterTests::OptionsInto(out, situation.exportEncoding);
    options->forcedOutputFormat = format;

    KeltoFileReader reader;
    ASSERT_TRUE(reader.Open(FolderItem::FromPath(input)));
    const TextEncoding* readIn = situation.readIn ? situation.readIn : KeltoSupport::DetermineDefaultEncoding(reader);
    auto writer = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(
        KeltoSupport::NewFileWriter(FolderItem::FromPath(input), reader.InputFormat(), options));
    ASSERT_NE(writer, nullptr);
    const auto results = std::make_shared<KeltoParseResults>();
    std::string refusal;
    try {
        reader.Parse(writer, results, KeltoParsing::ParseMainFileOnly, nullptr,
                     std::make_shared<const KeltoHelper::ParseEnvironment>(readIn));
    } catch (const KeltoException& error) {
        refusal = error.Msg();
    }
    const std::string expected = format == KeltoExportOptions::FormatXML ? "" : situation.refusal;
    if (!expected.empty()) {
        EXPECT_TRUE(refusal.starts_with(expected)) << refusal;
        writer.reset();  // what it began goes with it
        EXPECT_TRUE(WriterTests::Entries(out).empty());
        return;
    }
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(writer->FilesCreated().size(), 1u);
    std::shared_ptr<KeltoItemsTree> original;
    std::shared_ptr<KeltoItemsTree> copy;
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(FolderItem::FromPath(input), original, false, false, false));
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(writer->FilesCreated()[0], copy, false, false, false));
    EXPECT_EQ(summary(copy), summary(original));
}

const Case kCases[] = {
    {"MacRomanToUTF8", macRomanProject(), TextEncoding::UTF8(), ""},
    {"UTF8ToMacRoman",
     project("PSIV", "M\xC3\xB3" "dulo", [](auto& c) { c.Strn("name", "kHello").Strn("defn", "Ol\xC3\xA1"); }),
     TextEncoding::MacRoman(), "The project 'Main.rbp' can not be exported as macintosh: its copy would be read as UTF-8"},
    {"ConstantWithItsOwnEnco",
     project("Targ", "M\x97" "dulo",
             [](auto& c) { c.Int("Enco", UTF8Code).Strn("name", "kHello").Strn("defn", "Ol\xC3\xA1"); }),
     TextEncoding::UTF8(), ""},
    {"BlanksOnlyText", project("Targ", "Module1", [](auto& c) { c.Strn("name", "kBlank").Strn("defn", "   "); }),
     TextEncoding::MacRoman(), ""},
    // A Shift-JIS lead byte without its second byte: no text to convert.
    {"TextTheTargetCannotHold", project("Targ", "Module1", [](auto& c) { c.Strn("name", "kOdd").Strn("defn", "a\x81"); }),
     TextEncoding::UTF8(), "The text of 'defn' in Module1:kOdd can not be written in UTF-8", TextEncoding::ShiftJIS()},
};

// From a tree's replay the names in a refusal are the tree's own bytes, not copies of them: the
// message names the item all the same.
TEST(ExportEncodingsFromATree, ARefusalNamesTheItemAsFromEvents) {
    KeltoWriters::RegisterWriters();
    TemporaryFolder folder;
    const auto ui = std::make_shared<ScriptedUserInterface>();
    const UserInterfaceScope scope{ui};
    const Case& odd = kCases[4];
    ASSERT_EQ(odd.name, "TextTheTargetCannotHold");
    const fs::path input = folder.Write("in/Main.rbp", odd.bytes);
    std::shared_ptr<KeltoItemsTree> tree;
    ASSERT_TRUE(KeltoSupport::LoadPrjItemsTree(FolderItem::FromPath(input), tree, false, false, false));
    for (const int32_t format : {KeltoExportOptions::FormatBinary, KeltoExportOptions::FormatText}) {
        SCOPED_TRACE(format);
        auto options = WriterTests::OptionsInto(folder.MakeFolder("out" + std::to_string(format)), odd.exportEncoding);
        options->forcedOutputFormat = format;
        const auto writer = KeltoSupport::NewFileWriter(FolderItem::FromPath(input), tree->InputFormat(), options);
        ASSERT_NE(writer, nullptr);
        std::string refusal;
        try {
            tree->Parse(writer, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr,
                        std::make_shared<const KeltoHelper::ParseEnvironment>(odd.readIn));
        } catch (const KeltoException& error) {
            refusal = error.Msg();
        }
        EXPECT_TRUE(refusal.starts_with(odd.refusal)) << refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, ExportEncodingsTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(KeltoExportOptions::FormatBinary,
                                                              KeltoExportOptions::FormatText,
                                                              KeltoExportOptions::FormatXML)),
                         [](const auto& param) {
                             const int32_t format = std::get<1>(param.param);
                             return std::get<0>(param.param).name +
                                    (format == KeltoExportOptions::FormatBinary ? "Binary"
                                     : format == KeltoExportOptions::FormatText ? "Text"
                                                                                : "XML");
                         });

}  // namespace
