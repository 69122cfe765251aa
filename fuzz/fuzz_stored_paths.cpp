// Feeds arbitrary bytes to what turns an external item's stored references back into files:
// alias records (MacFS::GetAliasInfo, MacFS::ResolveAlias), saved information, the stored path
// entries of every kind (KeltoHelper::LocateExternalFile) and relative paths
// (RelativePath::ResolveRelativePath, with and without making folders), all from a base folder
// inside a scratch folder that holds a few files. The input is split at NUL bytes into entries,
// each a kind byte ('a' alis, 's' svin, 'p' ppth, anything else path) and the value.
// Besides the sanitizers' checks and fatal assertions: nothing raises; a relative path that makes
// folders makes them only inside the base folder and answers an item inside it, or nullptr;
// every file found exists and is no folder.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "core/RBTag.h"
#include "files/KeltoHelperLocate.h"
#include "foundation/MacFS.h"
#include "foundation/RelativePath.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/SavedInfo.h"
#include "support/AliasRecordBytes.h"

namespace fs = std::filesystem;

namespace {

using FuzzChecks::Require;

constexpr char kEntrySeparator = '\0';

uint32_t kindOf(char letter) {
    switch (letter) {
        case 'a':
            return RBTag::Code("alis");
        case 's':
            return RBTag::Code("svin");
        case 'p':
            return RBTag::Code("ppth");
        default:
            return RBTag::Code("path");
    }
}

bool inside(const fs::path& folder, const fs::path& path) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The base folder, "Project" with an item file and a subfolder, beside a sibling folder outside it.
fs::path makeBase() {
    const fs::path root = FuzzChecks::Fresh("paths");
    fs::create_directories(root / "Project" / "Items");
    fs::create_directories(root / "Outside");
    std::ofstream(root / "Project" / "Items" / "Window1.rbo") << "item";
    std::ofstream(root / "Outside" / "Other.rbo") << "other";
    return root / "Project";
}

// What lies below `folder`, every entry by its path.
std::vector<fs::path> entriesBelow(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

void checkOne(const std::shared_ptr<FolderItem>& base, uint32_t kind, std::string_view value) {
    if (kind == RBTag::Code("alis") || kind == RBTag::Code("svin")) {
        const auto record = MemoryBlock::FromBytes(value);
        std::string name;
        std::string path;
        MacFS::GetAliasInfo(record, name, path);
        MacFS::ResolveAlias(MemoryBlock::FromBytes(value), base);
        SavedInfo::GetRelative(base, value);
    } else {
        const fs::path folder = base->NativePath();
        RelativePath::ResolveRelativePath(base, value, false);
        const auto made = RelativePath::ResolveRelativePath(base, value, true);
        Require(!made || made->NativePath() == folder || inside(folder, made->NativePath()));
        RelativePath::IsRelPathLocal(base, value);
        RelativePath::DisplayPath(value);
    }
    KeltoHelper::LocateExternalFile(base, value, kind);
}

std::string entry(char kind, std::string_view value) { return std::string(1, kind) + std::string(value); }

std::vector<std::string> seeds() {
    testsupport::AliasSpec alias;
    alias.fileName = "Window1.rbo";
    alias.parentName = "Items";
    alias.colonPath = "Macintosh HD:Users:me:Project:Items:Window1.rbo";
    alias.unicodeFileName = testsupport::Utf16Units("Window1.rbo");
    alias.posixPath = "/Users/me/Project/Items/Window1.rbo";
    const std::string aliasBytes = testsupport::AliasRecordBytes(alias);
    const std::string separator(1, kEntrySeparator);
    return {
        entry('p', "Items\\Window1.rbo") + separator + entry('p', "..\\Outside\\Other.rbo") + separator +
            entry('x', "Macintosh HD:Users:me:Project:Items:Window1.rbo"),
        entry('a', aliasBytes) + separator + entry('s', aliasBytes),
        entry('r', "/Items/New/Deeper/Window1.rbo") + separator + entry('r', "/../Outside/Made/x") + separator +
            entry('r', ":Items:Window1.rbo"),
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChecks::Start(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path folder = makeBase();
    const auto base = FolderItem::FromPath(folder);
    const std::vector<fs::path> outsideBefore = entriesBelow(folder.parent_path() / "Outside");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<KeltoPathEntry> entries;
    for (size_t start = 0; start < input.size();) {
        const size_t end = std::min(input.find(kEntrySeparator, start), input.size());
        const std::string_view part = input.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const uint32_t kind = kindOf(part.front());
        checkOne(base, kind, part.substr(1));
        entries.emplace_back(kind, std::string(part.substr(1)));
    }
    std::vector<std::shared_ptr<FolderItem>> found;
    std::vector<std::shared_ptr<FolderItem>> missing;
    KeltoHelper::LocateExternalFile(base, entries, found, missing);
    for (const auto& file : found) Require(file->Exists() && !file->Directory());

    // Nothing was made beside the base folder.
    for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
        Require(entry.path() == folder || entry.path() == folder.parent_path() / "Outside");
    }
    Require(entriesBelow(folder.parent_path() / "Outside") == outsideBefore);
    return 0;
}
