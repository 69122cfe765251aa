// The whole road from arbitrary bytes: the input, written as a project file beside an external
// item file, is loaded through the library's entry (externals included, no user interface), its
// constants collected and exported, the translation file saved and read back; the tree is
// written by the binary, XML and text writers, and every file they wrote is loaded again.
// Besides the sanitizers' checks, with failed assertions fatal: every step ends normally or with
// the library's own refusal (KeltoException, and the collector's WendleExporterException); the
// translation file reads back as it was written; every project a writer wrote loads again with
// the external items it wrote, and its constants are those of the tree it was written from.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoProcessingExportHelper.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/CollectedConstants.h"
#include "support/TextProjectLines.h"
#include "translation/ConstantsCollector.h"
#include "translation/WendleExporterException.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"
#include "writers/KeltoWriters.h"

namespace fs = std::filesystem;
namespace T = TextProjectLines;

namespace {

using FuzzChecks::Require;

constexpr int32_t kDynamic = 0x40;

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out.flush()));
}

// The external item file that the seeds refer to (as "ExtModule": its reference's name need
// not be its own).
std::string externalModule() {
    return BinaryProjectWriter()
        .BeginBlock("pObj", 20)
        .Strn("Name", "ExtStrings")
        .Int("Cont", 0)
        .BeginGroup("Cnst", 21)
        .Strn("name", "kExt")
        .Int("flag", kDynamic)
        .Strn("defn", "Welcome")
        .BeginGroup("CIns", 22)
        .Int("pltf", 0)
        .Int("lang", 3)
        .Strn("defn", "Bienvenue")
        .EndGroup()
        .EndGroup()
        .EndBlock()
        .Bytes();
}

// Loads without user interface (with KELTO_FUZZ_VERBOSE set, the messages go to the debug log,
// for reproducing a failure), external items included; the tree, or nullptr.
std::shared_ptr<KeltoItemsTree> load(const fs::path& file) {
    static const bool verbose = std::getenv("KELTO_FUZZ_VERBOSE") != nullptr;
    std::shared_ptr<KeltoItemsTree> tree;
    return KeltoSupport::LoadPrjItemsTree(FolderItem::FromPath(file), tree, true, false, verbose) ? tree : nullptr;
}

void collectAndSave(const KeltoItemsTree& tree, const fs::path& folder) {
    ConstantsCollector collector([](const auto&, auto&) { return false; });
    try {
        collector.CollectFromTree(tree);
    } catch (const WendleExporterException&) {
        return;
    } catch (const KeltoException&) {
        return;
    }
    const auto group = collector.Export(1, 0, 3)->Export();
    const auto file = FolderItem::FromPath(folder / "French.rbl");
    Require(group->SaveToRBL(file));
    WendleTranslationGroup readBack;
    Require(readBack.LoadFromRBL(file));
    Require(readBack.SaveToBytes() == group->SaveToBytes());
}

// Writes the tree, its stored externals too, in the format; the files written, none when the
// writer refused the tree or reported errors (then it replaced nothing).
std::vector<std::shared_ptr<FolderItem>> write(const std::shared_ptr<KeltoItemsTree>& tree, int32_t format,
                                               const fs::path& folder) {
    auto options = std::make_shared<KeltoExportOptions>(tree->DefaultProjectEncoding(), false);
    options->forcedOutputFolder = FolderItem::FromPath(folder);
    options->forcedOutputFormat = format;
    options->movePreviousFilesToTrash = false;
    const auto writer = KeltoSupport::NewFileWriter(tree->OrigFileRef(), tree->InputFormat(), options);
    Require(writer != nullptr);
    const auto results = std::make_shared<KeltoParseResults>();
    try {
        tree->Parse(writer, results, KeltoParsing::ParseStoredExternals, nullptr, nullptr);
    } catch (const KeltoException&) {
        return {};
    }
    if (!results->errMsgs.empty()) {
        // Nothing took a final name; only an incomplete XML document stays, under its temporary one.
        for (const auto& entry : fs::directory_iterator(folder)) {
            Require(entry.path().extension() == ".rbtemp");
        }
        return {};
    }
    return std::dynamic_pointer_cast<KeltoProcessingExportHelper>(writer)->FilesCreated();
}

std::vector<std::string> seeds() {
    BinaryProjectWriter binary;
    binary.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    binary.ExternalReference("pExt", 2, "ExtModule", 0, {{RBTag::Code("ppth"), "ExtModule.rbo"}});
    binary.BeginBlock("pObj", 3).Strn("Name", "Strings").Int("Cont", 0);
    binary.BeginGroup("Cnst", 4).Strn("name", "kGreeting").Int("flag", kDynamic).Strn("defn", "Hello");
    binary.BeginGroup("CIns", 5).Int("pltf", 2).Int("lang", 3).Strn("defn", "Bonjour Mac").EndGroup();
    binary.EndGroup().EndBlock();
    return {
        binary.Bytes(),
        T::File(T::ProjectIdentifier(), {"##OrigFileName:Main.rbp", "##OrigFormat:3"},
                {T::FileHeader(), T::BlockStart("Proj", 1), " Name/S: Main", "Proj/b: ", T::BlockStart("pObj", 3),
                 " Name/S: Strings", " Cnst/G: 4", "  name/S: kHello", "  flag/N: 64", "  defn/S: Hello",
                 "  CIns/G: 5", "   pltf/N: 0", "   lang/N: 3", "   defn/S: Bonjour", "  CIns/g: 5", " Cnst/g: 4",
                 "pObj/b: ", T::End()}),
        "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n<block type=\"Project\" ID=\"1\">\n"
        " <ObjName>Main</ObjName>\n</block>\n<block type=\"Module\" ID=\"3\">\n <ObjName>Strings</ObjName>\n"
        " <Constant>\n  <ItemName>kHello</ItemName>\n  <ItemFlags>64</ItemFlags>\n  <ItemDef>Hello</ItemDef>\n"
        "  <ConstantInstance>\n   <ItemPlatform>0</ItemPlatform>\n   <ItemLanguage>3</ItemLanguage>\n"
        "   <ItemDef>Bonjour</ItemDef>\n  </ConstantInstance>\n </Constant>\n</block>\n</RBProject>\n",
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChecks::Start(seeds());
    KeltoWriters::RegisterWriters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path in = FuzzChecks::Fresh("pipeline/in");
    writeFile(in / "Main.rbp", std::string_view(reinterpret_cast<const char*>(data), size));
    writeFile(in / "ExtModule.rbo", externalModule());
    const auto tree = load(in / "Main.rbp");
    if (!tree) {
        return 0;
    }
    collectAndSave(*tree, FuzzChecks::Fresh("pipeline/rbl"));
    const std::string constants = CollectedConstants::Text(*tree);
    for (const int32_t format : {KeltoExportOptions::FormatBinary, KeltoExportOptions::FormatXML,
                                 KeltoExportOptions::FormatText}) {
        const fs::path out = FuzzChecks::Fresh("pipeline/out" + std::to_string(format));
        const auto written = write(tree, format, out);
        if (written.empty()) {
            continue;
        }
        // The main project's file comes last; it takes its externals along, found through the
        // references it was written with (there is no user to ask), and holds the same constants,
        // or is refused by the collector at the same item.
        const auto copy = load(written.back()->NativePath());
        Require(copy != nullptr);
        const std::string reloaded = CollectedConstants::Text(*copy);
        if (reloaded != constants && std::getenv("KELTO_FUZZ_VERBOSE")) {
            std::fprintf(stderr, "format %d\nread:\n%s\nwritten and read back:\n%s\n", format, constants.c_str(),
                         reloaded.c_str());
        }
        Require(reloaded == constants);
    }
    return 0;
}
