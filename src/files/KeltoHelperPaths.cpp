/*
 * Works on file names and makes the stored forms of a file reference: saved information, an
 * absolute colon path and a relative path. ComputePaths derives both paths from the same lists of
 * names, gathered by walking the parents upward, so it reads those lists from the back. Nothing is
 * kept between calls except the fixed list of extensions.
 */
#include "files/KeltoHelperPaths.h"

#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/SavedInfo.h"
#include "platform/Text.h"

namespace {

template <typename T>
const T& required(const std::shared_ptr<T>& object, const char* what) {
    if (!object) throw NilObjectException(std::string(what) + " is nil");
    return *object;
}

// The item's own name, then the name of every ancestor up to its volume.
std::vector<std::string> namesUpward(std::shared_ptr<FolderItem> item) {
    std::vector<std::string> names;
    for (; item; item = item->Parent()) names.push_back(item->Name());
    return names;
}

}  // namespace

namespace KeltoHelper {

void SplitFilename(std::string_view fileName, std::string& baseName, std::string& extension) {
    // The position counts from 1, and 0 means no dot. "Main.rbp" gives 5, so the first 4
    // characters are the base name and the extension starts at index 4. A name such as ".rbp"
    // gives 1 and an empty base name.
    const size_t dot = lastInStr(fileName, ".");
    if (dot == 0) {
        baseName = std::string(fileName);
        extension.clear();
        return;
    }
    baseName = std::string(fileName.substr(0, dot - 1));
    extension = std::string(fileName.substr(dot - 1));
}

const std::vector<std::string>& ExtensionsAll() {
    static const std::vector<std::string> extensions{".rbp",   ".rb",    ".rbo",  ".rbd",  ".rbw",
                                                     ".rbm",   ".rbf",   ".rbvcp", ".xml", ".rbtemp",
                                                     ".rbvf",  ".rbvx",  ".rbvault"};
    return extensions;
}

std::string EndsIn(std::string_view text, std::span<const std::string> suffixes) {
    for (const std::string& suffix : suffixes) {
        if (EndsIn(text, suffix)) return suffix;
    }
    return {};
}

void ComputePaths(const std::shared_ptr<FolderItem>& file, const std::shared_ptr<FolderItem>& base,
                  bool newAliasFormat, std::string& saveInfo, std::string& absPath, std::string& relPath) {
    const FolderItem& target = required(file, "file");
    saveInfo = SavedInfo::GetSaveInfo(target, base);
    // The flag is asked first, so the new format never reaches Str4ToInt, which raises on fewer
    // than four bytes. Information that starts with another value is left whole.
    if (!newAliasFormat && Str4ToInt(std::string_view(saveInfo).substr(0, 4)) == SaveInfoHeader::kMagic) {
        saveInfo.erase(0, SaveInfoHeader::kSize);
    }

    const std::vector<std::string> fileNames = namesUpward(file);
    absPath.clear();
    for (auto name = fileNames.rbegin(); name != fileNames.rend(); ++name) {
        if (!absPath.empty()) absPath += ':';
        absPath += *name;
    }

    relPath.clear();
    std::vector<std::string> baseNames = namesUpward(base);
    std::vector<std::string> remaining = fileNames;
    bool shareRoot = false;
    // Both lists end with the volume, so shared ancestors are taken off the back until the names
    // differ. For base Vol:Work:App and file Vol:Work:Lib:a.rbo, Vol and Work go; App is left on
    // one side, Lib and a.rbo on the other, which gives "..\Lib\a.rbo".
    while (!baseNames.empty() && !remaining.empty() && Strings::EqualsIgnoringCase(baseNames.back(), remaining.back())) {
        baseNames.pop_back();
        remaining.pop_back();
        shareRoot = true;
    }
    if (!shareRoot) return;
    for (size_t level = 0; level < baseNames.size(); ++level) relPath += "..\\";
    for (auto name = remaining.rbegin(); name != remaining.rend(); ++name) {
        if (name != remaining.rbegin()) relPath += '\\';
        relPath += *name;
    }
}

std::shared_ptr<FolderItem> MakeUniqueName(const std::shared_ptr<FolderItem>& folder, std::string_view name) {
    const FolderItem& parent = required(folder, "folder");
    for (uint64_t counter = 0;; ++counter) {
        const std::string candidate = counter == 0 ? std::string(name) : std::string(name) + "-" + std::to_string(counter);
        auto child = parent.Child(candidate);
        // A null child ends the search as well: a name that cannot be a child's name would
        // otherwise keep the loop going. With "a.rbo" taken, the next candidate is "a.rbo-1".
        if (!child || !child->Exists()) return child;
    }
}

}  // namespace KeltoHelper
