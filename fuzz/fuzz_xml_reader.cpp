// Feeds arbitrary bytes to the XML project file reader, written as a file (the reader loads files
// only), and parses what it recognises into a digest of its events and into a tree builder.
// Besides the sanitizers' checks: a parse ends normally or with a KeltoException (anything else
// means an unchecked case), a second parse of the same reader sends the same events with the same
// outcome, and the builder accepts every stream that the reader finishes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoXMLFileReader.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Writes each event into one text; answers BlockEnter by the block tag's low bits, so that every
// road of the whole-block rule is taken, the payload parse of encrypted blocks included.
class DigestProcessor : public KeltoProcessing {
public:
    std::string digest;
    // Group IDs rise from parse to parse of one reader: they are digested above this one.
    int64_t firstGroupID = 0;

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override {
        require(data != nullptr);
        digest += "I" + RBTag::ToStr(static_cast<uint32_t>(itemType)) + RBTag::ToStr(tag) + data->AsBinaryString() +
                  (encoding ? encoding->InternetName() : "-");
    }
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override {
        require(header && header->len() >= 32 && (payload != nullptr) == isEncrypted);
        digest += "B" + RBTag::ToStr(tag) + std::to_string(blockID);
        if (tag & 1) isEncrypted = false;
        if (tag & 2) skipBlock = true;
        return (tag & 4) == 0;
    }
    void GroupEnter(uint32_t tag, int32_t groupID) override { digest += "G" + RBTag::ToStr(tag) + id(groupID); }
    void GroupLeave(uint32_t tag, int32_t groupID) override { digest += "g" + RBTag::ToStr(tag) + id(groupID); }
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>&,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>&, const std::shared_ptr<FolderItem>&,
                       int32_t format) override {
        require(header->len() == 20 && format == KeltoXMLFileReader::FormatXML);
        digest += "H";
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

private:
    std::string id(int32_t groupID) const { return std::to_string(groupID - firstGroupID); }
};

// The digest of one parse, ending in the exception's message when the parse failed.
std::string parseOnce(KeltoXMLFileReader& reader) {
    auto processor = std::make_shared<DigestProcessor>();
    processor->firstGroupID = reader.getNextGroupID();
    try {
        reader.Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
    } catch (const KeltoException& e) {
        processor->digest += "!" + e.Message();
    }
    return processor->digest;
}

// A finished stream builds a tree; the Windows Latin 1 default makes the builder convert texts.
void build(KeltoXMLFileReader& reader) {
    auto builder = std::make_shared<KeltoItemsTreeBuilder>(false);
    const auto environment = std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::WindowsLatin1());
    bool finished = false;
    try {
        reader.Parse(builder, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr, environment);
        finished = true;
    } catch (const KeltoException&) {
    }
    require(!finished || builder->ItemsTree() != nullptr);
}

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::vector<std::string> seeds() {
    std::string payload;
    BinaryProjectFormat::AppendIntItem(payload, RBTag::Code("Cont"), 5);
    BinaryProjectFormat::AppendStrnItem(payload, RBTag::Code("Name"), "Secret");
    const std::string header = "426C6F6B704F626A000000090000000000000400000000010000000000000000";
    return {
        "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n"
        "<block type=\"Project\" ID=\"1\">\n <DefaultEncoding>134217984</DefaultEncoding>\n</block>\n"
        "<block type=\"Module\" ID=\"-7\">\n <ObjName>M\xC3\xB3" "dulo</ObjName>\n <TextEncoding>1280</TextEncoding>\n"
        " <Constant>\n  <ItemName>kHello</ItemName>\n  <ItemFlags>64</ItemFlags>\n"
        "  <ConstantInstance>\n   <ItemPlatform>2</ItemPlatform>\n   <ItemDef>Caf\xC3\xA9 &amp; more</ItemDef>\n"
        "  </ConstantInstance>\n </Constant>\n"
        " <EditBounds><Rect left=\"10\" top=\"20\" width=\"300\" height=\"200\"/></EditBounds>\n"
        " <PropertyVal Name=\"Tabs\"><Hex bytes=\"3\">410D42</Hex></PropertyVal>\n"
        " <Property Flags=\"2\" Compatibility=\"\" Shared=\"true\">Count As Integer</Property>\n"
        " <ComputedProperty><Declaration>x As Integer</Declaration><GetAccessor>1</GetAccessor></ComputedProperty>\n"
        "</block>\n</RBProject>\n",
        "<RBProject><block type=\"Encrypted\" ID=\"9\"><EncryptedProjectItem headerbytes=\"" + header + "\"><Hex bytes=\"" +
            std::to_string(payload.size()) + "\">" + hexOf(payload) + "</Hex></EncryptedProjectItem></block>"
            "<block type=\"Window\" ID=\"3\"><Control><ControlClass>PushButton</ControlClass>"
            "<PropertyVal Name=\"Caption\">OK</PropertyVal></Control></block></RBProject>",
    };
}

std::filesystem::path inputFile() {
    static const std::filesystem::path path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "fuzz_xml_reader.XXXXXX").string();
        require(mkdtemp(folder.data()) != nullptr);
        return std::filesystem::path(folder) / "Input.xml";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSeeds::WriteIfAsked(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = inputFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(static_cast<bool>(out.flush()));
    }
    KeltoXMLFileReader reader;
    if (!reader.Open(FolderItem::FromPath(path))) {
        return 0;
    }
    require(parseOnce(reader) == parseOnce(reader));
    build(reader);
    return 0;
}
