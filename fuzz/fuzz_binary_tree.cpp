// Feeds arbitrary bytes to the binary project file reader and builds items trees of what it
// reads, in full and in reduced mode. Besides the sanitizers' checks and fatal assertions: a
// parse ends normally or with a KeltoException; a finished parse gives a tree, and a full tree
// replays into a builder without failing, giving a tree equal to it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoBinaryFileReader.h"
#include "support/BinaryProjectWriter.h"

namespace {

using FuzzChecks::Require;

// The tree that the parser's stream builds; nullptr when the parse ended by a KeltoException.
std::shared_ptr<KeltoItemsTree> build(KeltoParsing& parser, bool reduced, int32_t mode) {
    const auto builder = std::make_shared<KeltoItemsTreeBuilder>(reduced);
    const auto environment = std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman());
    try {
        parser.Parse(builder, std::make_shared<KeltoParseResults>(), mode, nullptr, environment);
    } catch (const KeltoException&) {
        return nullptr;
    }
    Require(builder->ItemsTree() != nullptr);
    return builder->ItemsTree();
}

std::vector<std::string> seeds() {
    std::string encrypted;
    BinaryProjectFormat::AppendIntItem(encrypted, RBTag::Code("Cont"), 5);
    return {
        BinaryProjectWriter()
            .BeginBlock("Proj", 1)
            .Strn("Name", "Project")
            .Int("DEnc", 134217984)
            .EndBlock()
            .BeginBlock("pObj", 2)
            .Strn("Name", "Strings")
            .Int("Cont", 0)
            .BeginGroup("Cnst", 3)
            .Strn("name", "kGreeting")
            .Int("flag", 64)
            .BeginGroup("CIns", 4)
            .Int("pltf", 0)
            .Int("lang", 3)
            .Strn("defn", "Bonjour")
            .EndGroup()
            .EndGroup()
            .BeginGroup("Meth", 5)
            .Strn("name", "Run")
            .BeginGroup("sorc", 6)
            .Strn("srcl", "Sub Run()")
            .Strn("srcl", "End Sub")
            .EndGroup()
            .EndGroup()
            .EndBlock()
            .Bytes(),
        BinaryProjectWriter()
            .BeginBlock("pVew", 7)
            .Strn("Name", "Window1")
            .Rect("rEdt", 10, 20, 300, 200)
            .BeginGroup("Ctrl", 8)
            .Strn("Name", "PushButton1")
            .Padding(5)
            .EndGroup()
            .EndBlock(BinaryProjectWriter::BlockPadding::None)
            .EncryptedBlock("pObj", 9, encrypted)
            .ExternalReference("pExt", 10, "Module", 0, {{RBTag::Code("ppth"), "Module.rbo"}})
            .Bytes(),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChecks::Start(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto block = MemoryBlock::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    KeltoBinaryFileReader reader;
    if (!reader.Open(block, nullptr)) {
        return 0;
    }
    build(reader, true, KeltoParsing::ParseMainFileOnly);
    const auto tree = build(reader, false, KeltoParsing::ParseMainFileOnly);
    if (!tree) {
        return 0;
    }
    const auto copy = build(*tree, false, KeltoParsing::ParseMainFileOnly);
    Require(copy != nullptr);
    std::shared_ptr<KeltoItem> differing;
    std::shared_ptr<KeltoItem> other;
    Require(tree->RootItem()->Equals(copy->RootItem(), differing, other, false, false));
    return 0;
}
