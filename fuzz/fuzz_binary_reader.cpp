// Feeds arbitrary bytes to the binary project file reader, as a whole file and as one block's
// items. Besides the sanitizers' checks: a parse ends normally or with a KeltoException (any other
// exception means a length went unchecked), and a second parse of the same reader sends the same
// events with the same outcome.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSeeds.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "platform/MemoryBlock.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoBinaryFileReader.h"
#include "support/BinaryProjectWriter.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Writes each event into one text; answers BlockEnter by the block tag's low bits, so that every
// road of the whole-block rule is taken.
class DigestProcessor : public KeltoProcessing {
public:
    std::string digest;

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding*) override {
        digest += "I" + RBTag::ToStr(static_cast<uint32_t>(itemType)) + RBTag::ToStr(tag) + data->AsBinaryString();
    }
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override {
        require(header->len() == 32 && payload != nullptr);
        digest += "B" + RBTag::ToStr(tag) + std::to_string(blockID);
        if (tag & 1) isEncrypted = false;
        if (tag & 2) skipBlock = true;
        return (tag & 4) == 0;
    }
    void GroupEnter(uint32_t tag, int32_t groupID) override { digest += "G" + RBTag::ToStr(tag) + std::to_string(groupID); }
    void GroupLeave(uint32_t tag, int32_t groupID) override { digest += "g" + RBTag::ToStr(tag) + std::to_string(groupID); }
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>&,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>&, const std::shared_ptr<FolderItem>&,
                       int32_t) override {
        require(header->len() >= 20);
        digest += "H" + header->AsBinaryString();
    }
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string&, const std::shared_ptr<FolderItem>&) override {
        digest += "b" + RBTag::ToStr(tag) + std::to_string(blockID);
    }
    void ProcessFinished() override { digest += "F"; }
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string&, const std::shared_ptr<FolderItem>&,
                                                                 const std::shared_ptr<KeltoItemsTree>&) override {
        std::abort();  // readers never ask for clones
    }
    void ExternalsProcessingFinished() override { std::abort(); }
};

// The digest of one parse, ending in the exception's message when the parse failed.
std::string parseOnce(KeltoBinaryFileReader& reader) {
    auto processor = std::make_shared<DigestProcessor>();
    try {
        reader.Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
    } catch (const KeltoException& e) {
        processor->digest += "!" + e.Message();
    }
    return processor->digest;
}

void parseTwice(KeltoBinaryFileReader& reader) {
    const std::string first = parseOnce(reader);
    require(parseOnce(reader) == first);
}

std::vector<std::string> seeds() {
    using Padding = BinaryProjectWriter::BlockPadding;
    std::string items;
    BinaryProjectFormat::AppendIntItem(items, RBTag::Code("Cont"), 5);
    return {
        BinaryProjectWriter().Bytes(),
        BinaryProjectWriter()
            .BeginBlock("Proj", 0)
            .Strn("Name", "Project")
            .Int("DEnc", 134217984)
            .BeginGroup("Cnst", 1)
            .Strn("name", "kGreeting")
            .BeginGroup("CIns", 2)
            .Int("lang", 3)
            .Strn("defn", "Hallo")
            .EndGroup()
            .EndGroup()
            .EndBlock()
            .BeginBlock("pObj", 4)
            .Rect("rEdt", 10, 20, 300, 200)
            .Padding(5)
            .Int("flag", 64)
            .EndBlock()
            .Bytes(),
        BinaryProjectWriter()
            .BeginBlock("pVew", 2)
            .Strn("Name", "Window1")
            .EndBlock(Padding::None)
            .EncryptedBlock("pEEx", 3, items, Padding::None)
            .ExternalReference("pExt", 5, "Module", 0, {{RBTag::Code("ppth"), "Module.rbo"}})
            .Bytes(),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSeeds::WriteIfAsked(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto block = MemoryBlock::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size));

    KeltoBinaryFileReader wholeFile;
    if (wholeFile.Open(block, nullptr)) {
        parseTwice(wholeFile);
    }

    KeltoBinaryFileReader itemsOnly;
    itemsOnly.Open(KeltoDataRef(block, 0, size));
    parseTwice(itemsOnly);
    return 0;
}
