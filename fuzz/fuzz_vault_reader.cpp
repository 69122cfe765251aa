// Makes a vault folder from arbitrary bytes and reads it with the vault reader into a tree
// builder. The input is split at NUL bytes: the first part is the contents file, every further
// part a file of the vault, its relative path on its first line (parts whose path is no plain
// relative path of at most four short names are dropped). Besides the sanitizers' checks and
// fatal assertions: opening and parsing end normally or with a KeltoException; a finished parse
// gives a tree; a second parse of the same reader ends the same way, with the same messages; and
// nothing outside the vault's folder is made.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoVaultReader.h"
#include "support/TextProjectLines.h"

namespace fs = std::filesystem;
namespace T = TextProjectLines;

namespace {

using FuzzChecks::Require;

constexpr char kPartSeparator = '\0';

// A relative path of one to four names of letters, digits, '.', '_' and '-', none "." or "..".
bool plainRelativePath(std::string_view path) {
    if (path.empty() || path.size() > 200 || path.front() == '/' || path.back() == '/') return false;
    int names = 0;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == ".." || name.size() > 64 || ++names > 4) return false;
        for (const char c : name) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '_' || c == '-';
            if (!plain) return false;
        }
        start = end + 1;
    }
    return true;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out.flush()));
}

// The vault folder made of the input.
fs::path makeVault(std::string_view input) {
    const fs::path vault = FuzzChecks::Fresh("input") / "V.rbvault";
    fs::create_directories(vault);
    bool first = true;
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find(kPartSeparator, start), input.size());
        const std::string_view part = input.substr(start, end - start);
        start = end + 1;
        if (first) {
            writeFile(vault / "Contents.rbvx", part);
            first = false;
            continue;
        }
        const size_t lineEnd = part.find('\n');
        const std::string_view path = part.substr(0, lineEnd);
        if (lineEnd == std::string_view::npos || !plainRelativePath(path) || path == "Contents.rbvx") continue;
        if (fs::is_directory(vault / path)) continue;
        std::error_code error;
        fs::create_directories((vault / path).parent_path(), error);
        if (error || !fs::is_directory((vault / path).parent_path())) continue;  // a file stands in the way
        writeFile(vault / path, part.substr(lineEnd + 1));
    }
    return vault;
}

// How one parse ended: the exception's message, or the messages of the results.
std::string parseOnce(KeltoVaultReader& reader) {
    const auto builder = std::make_shared<KeltoItemsTreeBuilder>(false);
    const auto results = std::make_shared<KeltoParseResults>();
    try {
        reader.Parse(builder, results, KeltoParsing::ParseMainFileOnly, nullptr,
                     std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::UTF8()));
    } catch (const KeltoException& error) {
        return "!" + error.Message();
    }
    Require(builder->ItemsTree() != nullptr);
    std::string outcome;
    for (const auto* list : {&results->errMsgs, &results->warnMsgs}) {
        for (const auto& message : *list) outcome += message + "\n";
        outcome += "--\n";
    }
    return outcome;
}

std::string joinedParts(const std::vector<std::string>& parts) {
    std::string input;
    for (const auto& part : parts) input += (input.empty() ? "" : std::string(1, kPartSeparator)) + part;
    return input;
}

std::string contents(const std::vector<std::string>& items) {
    std::vector<std::string> lines{T::FirstLine(T::VaultItemIdentifier()), "##OrigFileName:V.rbp", "##OrigFormat:1",
                                   "##Project Items:"};
    lines.insert(lines.end(), items.begin(), items.end());
    lines.emplace_back("##VaultHdrEnd#");
    return T::Joined(lines, "\n");
}

std::string itemFile(const std::string& path, const std::vector<std::string>& dataLines) {
    return path + "\n" + T::File(T::VaultItemIdentifier(), {"##OrigFileName:Item.rbo"}, dataLines, "\n");
}

std::vector<std::string> seeds() {
    return {
        joinedParts({contents({"#V\tProj\t00000001", "#Window1\tpVew\t00000005", "#App\tpObj\t0000001A",
                               "##External Files:", "#Ext\tpExt\t00000009\t/Externals/Ext.rbvx"}),
                     itemFile("Proj_00000001_V.rbvx", {T::BlockStart("Proj", 1), " Name/S: V", "Proj/b: "}),
                     itemFile("Windows/pVew_00000005_Window1.rbvx",
                              {T::BlockStart("pVew", 5), " Name/S: Window1", " Ctrl/G: 6", "  Name/S: Button1",
                               " Ctrl/g: 6", "pVew/b: "}),
                     itemFile("Classes/Deep/pObj_0000001A_App.rbvx",
                              {T::BlockStart("pObj", 26), " Name/S: App", " Cnst/G: 7", "  name/S: kHello",
                               "  flag/N: 64", "  CIns/G: 8", "   lang/N: 3", "   defn/S: Bonjour", "  CIns/g: 8",
                               " Cnst/g: 7", "pObj/b: "}),
                     itemFile("Externals/Ext.rbvx", {T::BlockStart("pObj", 9), " Name/S: Ext", "pObj/b: "}),
                     itemFile("Notes.rbvf", {})}),
        joinedParts({contents({"#Twice\tpObj\t00000002", "#Twice\tpObj\t00000002", "#Gone\tpObj\t00000003"}),
                     itemFile("A/pObj_00000002_Twice.rbvx", {T::BlockStart("pObj", 2), " Name/S: A", "pObj/b: "}),
                     itemFile("B/POBJ_00000002_twice.rbvx", {T::BlockStart("pObj", 2), " Name/S: B", "pObj/b: "})}),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChecks::Start(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path vault = makeVault(std::string_view(reinterpret_cast<const char*>(data), size));
    KeltoVaultReader reader;
    bool opened = false;
    try {
        opened = reader.Open(FolderItem::FromPath(vault));
    } catch (const KeltoException&) {
    }
    if (opened) {
        const std::string first = parseOnce(reader);
        Require(parseOnce(reader) == first);
    }
    // The vault's own folder holds whatever the reader made; nothing beside it.
    for (const auto& entry : fs::directory_iterator(vault.parent_path())) Require(entry.path() == vault);
    return 0;
}
