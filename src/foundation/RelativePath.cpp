#include "foundation/RelativePath.h"

#include <filesystem>
#include <vector>

#include "foundation/VirtualFolderItem.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"

namespace {

const std::shared_ptr<FolderItem>& required(const std::shared_ptr<FolderItem>& item) {
    if (!item) throw NilObjectException("file reference is nil");
    return item;
}

// The names of `item` and of each folder above it, innermost first; the volume's name last.
std::vector<std::string> namesUpToVolume(std::shared_ptr<FolderItem> item) {
    std::vector<std::string> names;
    for (; item; item = Files::VirtualParent(item)) names.push_back(Files::VirtualName(item));
    return names;
}

// The components after the leading delimiter (the path's first character).
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    const char delimiter = path.front();
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(delimiter, start), path.size());
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The names a path walks down through once "." and ".." are folded; false when it would leave
// the base folder on the way.
bool normalise(std::vector<std::string>& parts) {
    std::vector<std::string> names;
    for (std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (names.empty()) return false;
            names.pop_back();
        } else {
            names.push_back(std::move(part));
        }
    }
    parts = std::move(names);
    return true;
}

// Where `item` really lies, symbolic links on the way followed; empty when it stands for no path.
std::filesystem::path realLocation(const FolderItem& item) {
    if (item.NativePath().empty()) return {};
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(item.NativePath(), error);
    return error ? std::filesystem::path() : real;
}

// Whether `inner` is `folder` or lies below it (both as realLocation gives them).
bool liesWithin(const std::filesystem::path& folder, const std::filesystem::path& inner) {
    if (folder.empty() || inner.empty()) return false;
    const std::filesystem::path relative = inner.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

namespace RelativePath {

std::string CreateRelativePath(const std::shared_ptr<FolderItem>& base, const std::shared_ptr<FolderItem>& target,
                               std::string_view preferred) {
    std::shared_ptr<FolderItem> from = required(base);
    if (!Files::VirtualDirectory(from)) from = required(Files::VirtualParent(from));
    std::vector<std::string> fromNames = namesUpToVolume(from);
    std::vector<std::string> toNames = namesUpToVolume(required(target));
    if (!FolderItem::NamesMatch(fromNames.back(), toNames.back())) return {};
    while (!fromNames.empty() && !toNames.empty() && FolderItem::NamesMatch(fromNames.back(), toNames.back())) {
        fromNames.pop_back();
        toNames.pop_back();
    }

    std::vector<std::string> parts(fromNames.size(), "..");
    parts.insert(parts.end(), toNames.rbegin(), toNames.rend());
    std::string together;
    for (const std::string& part : parts) together += part;

    std::string delimiter = "\t";
    for (std::string_view candidate : {preferred, std::string_view("/"), std::string_view("\\"), std::string_view(":")}) {
        if (candidate.size() == 1 && together.find(candidate) == std::string::npos) {
            delimiter = candidate;
            break;
        }
    }
    std::string path = delimiter;
    for (size_t i = 0; i < parts.size(); ++i) path += (i ? delimiter : "") + parts[i];
    return path;
}

std::shared_ptr<FolderItem> ResolveRelativePath(const std::shared_ptr<FolderItem>& base, std::string_view path,
                                                bool create) {
    try {
        if (!base) return nullptr;
        std::shared_ptr<FolderItem> current = base->Directory() ? base : base->Parent();
        if (path.size() <= 1) return current;
        std::vector<std::string> parts = components(path);
        // Creating folders is confined to the base folder: a path that climbs out of it finds
        // nothing rather than making folders elsewhere.
        if (create && !normalise(parts)) return nullptr;
        // A symbolic link inside the base may lead elsewhere: folders are made only where they
        // really lie inside the base.
        const std::filesystem::path baseLocation = create && current ? realLocation(*current) : std::filesystem::path();
        for (const std::string& part : parts) {
            if (!current) return nullptr;
            if (create && !current->Exists() &&
                (!liesWithin(baseLocation, realLocation(*current)) || !current->CreateAsFolder()))
                return nullptr;
            if (part == "..")
                current = current->Parent();
            else if (!part.empty() && part != ".")
                current = current->Child(part);
        }
        return current;
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        return nullptr;
    }
}

std::string DisplayPath(std::string_view path) {
    if (path.empty()) return {};
    const char delimiter = path.front();
    const char separator = KeltoHelper::RunningOnMacOSX() ? '/' : ':';
    std::string shown(path.substr(1));
    for (char& c : shown)
        if (c == delimiter) c = separator;
    return shown;
}

bool IsRelPathLocal(const std::shared_ptr<FolderItem>&, std::string_view path) {
    const std::vector<std::string> parts = components(path);
    return parts.empty() || parts.front() != "..";
}

bool IsSameFolderItem(const std::shared_ptr<FolderItem>& a, const std::shared_ptr<FolderItem>& b) {
    if (required(a)->MacDirID() != required(b)->MacDirID()) return false;
    return a->IsSameFile(*b);
}

bool HasName(const std::shared_ptr<FolderItem>& item, std::string_view name) {
    return FolderItem::NamesMatch(required(item)->Name(), name);
}

}  // namespace RelativePath

namespace KeltoHelper {

bool RunningOnMacOSX() { return true; }

}  // namespace KeltoHelper
