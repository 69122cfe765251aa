// Feeds arbitrary lines to the text project reader's data-line parsing (after a valid first line).
// Besides the sanitizers' checks: a parse ends normally or with a KeltoException; the events form a
// well-formed stream (one header first, blocks that do not nest, groups that match and close
// inside their block, items only inside an entered block); and a second parse of the same lines
// sends the same events with the same outcome, so expanding optimized groups changes nothing.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSeeds.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "platform/MemoryBlock.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoTextFileReader.h"
#include "support/TextProjectLines.h"

namespace {

namespace T = TextProjectLines;

void require(bool condition) {
    if (!condition) std::abort();
}

// Writes each event into one text and checks the stream's shape; answers BlockEnter by the block
// tag's low bits, so that every road of the whole-block rule is taken.
class CheckingProcessor : public KeltoProcessing {
public:
    std::string digest;

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding*) override {
        require(mHeader && (mEntered || mWholeItems++ == 0) && data != nullptr);
        digest += "I" + RBTag::ToStr(static_cast<uint32_t>(itemType)) + RBTag::ToStr(tag) + data->AsBinaryString();
    }
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*, bool& isEncrypted,
                    bool& skipBlock) override {
        require(mHeader && !mInBlock && header->len() == 32);
        digest += "B" + RBTag::ToStr(tag) + std::to_string(blockID);
        if (tag & 1) isEncrypted = false;
        if (tag & 2) skipBlock = true;
        const bool enter = (tag & 4) == 0;
        mInBlock = true;
        mEntered = enter && !isEncrypted;
        mWholeItems = 0;
        return enter;
    }
    void GroupEnter(uint32_t tag, int32_t groupID) override {
        require(mEntered);
        mGroups.emplace_back(tag, groupID);
        digest += "G" + RBTag::ToStr(tag) + std::to_string(groupID);
    }
    void GroupLeave(uint32_t tag, int32_t groupID) override {
        require(mEntered && !mGroups.empty() && mGroups.back() == std::make_pair(tag, groupID));
        mGroups.pop_back();
        digest += "g" + RBTag::ToStr(tag) + std::to_string(groupID);
    }
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>&,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>&, const std::shared_ptr<FolderItem>&,
                       int32_t) override {
        require(!mHeader && header->len() >= 20);
        mHeader = true;
        digest += "H" + header->AsBinaryString();
    }
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string&, const std::shared_ptr<FolderItem>&) override {
        require(mInBlock && mGroups.empty());
        mInBlock = mEntered = false;
        digest += "b" + RBTag::ToStr(tag) + std::to_string(blockID);
    }
    void ProcessFinished() override { std::abort(); }  // parseFile leaves it to its callers
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string&, const std::shared_ptr<FolderItem>&,
                                                                 const std::shared_ptr<KeltoItemsTree>&) override {
        std::abort();  // readers never ask for clones
    }
    void ExternalsProcessingFinished() override { std::abort(); }

private:
    bool mHeader = false;
    bool mInBlock = false;
    bool mEntered = false;
    int mWholeItems = 0;
    std::vector<std::pair<uint32_t, int32_t>> mGroups;
};

// Reaches the data-line parsing of the reader on a text held in memory.
class LinesReader : public KeltoTextFileReader {
public:
    explicit LinesReader(std::string_view text) { setInput(MemoryBlock::FromBytes(text), nullptr, "PrjText"); }

    // The digest of one parse, ending in the exception's message when the parse failed.
    std::string ParseOnce() {
        auto processor = std::make_shared<CheckingProcessor>();
        const ParseScope scope(*this, std::make_shared<KeltoParseResults>(), nullptr);
        headerSent = false;
        try {
            parseFile(processor);
        } catch (const KeltoException& e) {
            processor->digest += "!" + e.Message();
        }
        return processor->digest;
    }
};

std::vector<std::string> seeds() {
    const std::string header = BinaryProjectFormat::SimulatedFileHeader();
    std::string items;
    BinaryProjectFormat::AppendIntItem(items, RBTag::Code("Cont"), 5);
    return {
        T::Joined({T::FileHeader(), T::BlockStart("pObj", 258), " Name/S: Demo", " Cont/N: -5", " rEdt/R: 1,2,3,4",
                   " PDef/G: 3", "  name/h: 5769647468", "  PVal/N: 300", " PDef/g: 3", "pObj/b: ", T::End()},
                  "\n"),
        T::Joined({T::FileHeader(), T::BlockStart("pObj", 1), " PDef/D: 12 (name/S: Width, PVal/N: 40)",
                   " Meth/G: ", "  sorc/d: (name/S: x, srbp/N: 1", "\t\tSub Foo()", "\t\t\tx = 1", "\t\tEnd Sub", "  )",
                   " Meth/g: ", "pObj/b: ", T::End()},
                  "\n"),
        T::Joined({T::FileHeader(), T::BlockStart("pEnc", 2, true), " ncry/e: " + T::Base64(items), "pEnc/b: ",
                   T::BlockStart("pDec", 3, true), " ncry/e: " + T::Base64(items), "pDec/b: ", T::End()},
                  "\n"),
        T::Joined({RBTag::ToStr(RBTag::ZeRE) + "/s: " + T::Hex(header), T::BlockStart("pVew", 4), " Name/s: " + T::Hex("W"),
                   "# a comment", "", "pVew/b: ", T::End()},
                  "\n"),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSeeds::WriteIfAsked(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LinesReader reader(T::FirstLine(T::ProjectIdentifier()) + "\n" + std::string(text));
    const std::string first = reader.ParseOnce();
    require(reader.ParseOnce() == first);
    return 0;
}
