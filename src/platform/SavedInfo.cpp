/*
 * Writes a file's location into a saved record in several redundant forms, and finds the file
 * again from whichever form still works. GetSaveInfo fills an AliasRecord with names, a colon
 * path, a POSIX path and, given a base, the levels between the two, then puts the header in front.
 * GetRelative undoes that and passes the record to ResolveAliasRecord, which takes the first form
 * that leads to an existing item. Mac and POSIX names exchange ":" and "/", so names are converted
 * wherever one form is turned into the other.
 */
#include "platform/SavedInfo.h"

#include <limits>
#include <optional>
#include <vector>

#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "platform/Volume.h"

namespace {

// Empty parts are kept, so the result has one part more than there are separators: "a//b" gives
// "a", "", "b", and an empty text gives one empty part. Callers rely on there being at least one
// part and drop the empty ones themselves where they don't count as names.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

// The names below the volume's root, as POSIX components of `path` (absolute, normalised).
std::vector<std::string> componentsBelow(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::vector<std::string> components;
    // The comparison is purely textual, so no link is followed and the disk is not touched. The
    // root itself gives ".", which is dropped below and leaves an empty list.
    const std::filesystem::path relative = path.lexically_relative(root);
    for (const auto& component : relative) {
        if (component != ".") components.push_back(component.string());
    }
    return components;
}

// Levels from `relativeTo` up to the common ancestor and from there down to `target`, or
// nothing when the two lie on different volumes or the counts do not fit the record.
std::optional<std::pair<int16_t, int16_t>> levelsBetween(const VolumeTable& volumes, const std::filesystem::path& target,
                                                         const std::filesystem::path& relativeTo) {
    const Volume& volume = volumes.VolumeOf(target);
    if (volumes.VolumeOf(relativeTo).root != volume.root) return std::nullopt;
    const auto to = componentsBelow(volume.root, target);
    const auto from = componentsBelow(volume.root, relativeTo);
    // For a target at a/b/c and a base at a/x, both below the root, one name is common, so the
    // result is 1 up and 2 down.
    size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
    const size_t up = from.size() - common;
    const size_t down = to.size() - common;
    constexpr auto limit = static_cast<size_t>(std::numeric_limits<int16_t>::max());
    if (up > limit || down > limit) return std::nullopt;
    return std::pair{static_cast<int16_t>(up), static_cast<int16_t>(down)};
}

std::string fromMacRoman(std::string_view bytes) { return TextEncoding::MacRoman()->ToUTF8(bytes); }

// The target's Mac names from its volume's root down: from the POSIX path inside the volume when
// the record has one, else from its colon path without the volume name.
std::vector<std::string> targetNames(const AliasRecord& record) {
    std::vector<std::string> names;
    if (record.posixPath) {
        for (const auto& part : splitAt(*record.posixPath, '/')) {
            if (!part.empty()) names.push_back(VolumeTable::MacName(part));
        }
    } else if (record.colonPath) {
        auto parts = splitAt(fromMacRoman(*record.colonPath), ':');
        for (size_t i = 1; i < parts.size(); ++i) {
            // An empty part, such as the one after a trailing ":", is no level. Keeping it would
            // shift the tail that resolveRelative counts from the end.
            if (!parts[i].empty()) names.push_back(std::move(parts[i]));
        }
    }
    return names;
}

std::shared_ptr<FolderItem> existing(std::shared_ptr<FolderItem> item) {
    return item && item->Exists() ? item : nullptr;
}

std::shared_ptr<FolderItem> resolveRelative(const AliasRecord& record, const std::shared_ptr<FolderItem>& relativeTo) {
    // Negative levels mean that no relative way is known. Refusing them here also keeps the cast
    // to size_t below from wrapping.
    if (!relativeTo || record.levelsFrom < 0 || record.levelsTo < 0) return nullptr;
    const auto names = targetNames(record);
    const auto down = static_cast<size_t>(record.levelsTo);
    // More levels than names would make names.size() - down wrap around.
    if (down > names.size()) return nullptr;
    std::shared_ptr<FolderItem> current = relativeTo;
    // With levelsFrom 1, levelsTo 2 and the names a, b, c, a base a/x climbs to a and then
    // descends through b and c. Only the end of the walk is checked for existence; a null on the
    // way ends it early.
    for (int16_t up = 0; current && up < record.levelsFrom; ++up) current = current->Parent();
    for (size_t i = names.size() - down; current && i < names.size(); ++i) current = current->Child(names[i]);
    return existing(current);
}

std::shared_ptr<FolderItem> resolvePOSIX(const std::optional<std::string>& posixPath) {
    // System calls take C strings, so a path with a NUL inside would be cut there and could match
    // another file.
    if (!posixPath || posixPath->find('\0') != std::string::npos) return nullptr;
    return existing(FolderItem::FromPath(*posixPath));
}

std::shared_ptr<FolderItem> resolveColonPath(const std::string& colonPath) {
    if (colonPath.empty()) return nullptr;
    try {
        return existing(FolderItem::GetFolderItem(colonPath, FolderItem::PathModeAbsolute));
    } catch (const UnsupportedFormatException&) {
        return nullptr;  // a stored text that is no colon path names nothing here
    }
}

}  // namespace

namespace SavedInfo {

std::string GetSaveInfo(const FolderItem& item, const std::shared_ptr<FolderItem>& relativeTo) {
    const std::filesystem::path& path = item.NativePath();
    if (path.empty()) return {};
    const VolumeTable volumes = VolumeTable::Current();
    const Volume& volume = volumes.VolumeOf(path);
    const TextEncoding* macRoman = TextEncoding::MacRoman();
    const TextEncoding* utf16 = TextEncoding::UTF16();

    AliasRecord record;
    record.kind = item.Directory() ? AliasRecord::KindFolder : AliasRecord::KindFile;
    record.volumeName = macRoman->FromUTF8(volume.name);
    record.fileName = macRoman->FromUTF8(item.Name());
    if (const auto parent = item.Parent()) record.parentName = macRoman->FromUTF8(parent->Name());
    record.colonPath = macRoman->FromUTF8(item.AbsolutePath());
    // MacRoman has no code for many characters, so the item's and the volume's names are stored in
    // UTF-16 as well.
    record.unicodeFileName = utf16->FromUTF8(item.Name());
    record.unicodeVolumeName = utf16->FromUTF8(volume.name);
    // The path inside the volume has no leading "/": root /Volumes/D and path /Volumes/D/a/b give
    // "a/b". The root itself gives an empty text.
    std::string inside;
    for (const auto& component : componentsBelow(volume.root, path)) {
        if (!inside.empty()) inside += '/';
        inside += component;
    }
    record.posixPath = inside;
    record.mountPoint = volume.root.string();
    if (relativeTo && !relativeTo->NativePath().empty()) {
        if (const auto levels = levelsBetween(volumes, path, relativeTo->NativePath())) {
            record.levelsFrom = levels->first;
            record.levelsTo = levels->second;
        }
    }
    return SaveInfoHeader::Prepend(record.Encode());
}

std::shared_ptr<FolderItem> GetRelative(const std::shared_ptr<FolderItem>& base, std::string_view savedInfo) {
    const auto aliasData = SaveInfoHeader::AliasData(savedInfo);
    if (!aliasData) return nullptr;
    const auto record = AliasRecord::Parse(*aliasData);
    return record ? ResolveAliasRecord(*record, base) : nullptr;
}

std::shared_ptr<FolderItem> ResolveAliasRecord(const AliasRecord& record, const std::shared_ptr<FolderItem>& relativeTo) {
    // The relative way goes first so that a base copied elsewhere together with its files finds
    // the copy beside it, even while the original still exists at the stored absolute path.
    if (auto found = resolveRelative(record, relativeTo)) return found;
    const auto posixPath = record.FullPOSIXPath();
    if (auto found = resolvePOSIX(posixPath)) return found;
    if (record.colonPath) {
        if (auto found = resolveColonPath(fromMacRoman(*record.colonPath))) return found;
    }
    if (posixPath) return resolveColonPath(ColonPathFromPOSIX(*posixPath, VolumeTable::BootVolumeName()));
    return nullptr;
}

std::string ColonPathFromPOSIX(std::string_view posixPath, std::string_view bootVolumeName) {
    if (posixPath.empty()) return {};
    // A ":" inside a POSIX name is a "/" inside the Mac name; park it while the path is split.
    constexpr char kParked = '\x01';
    std::string parked(posixPath);
    for (char& c : parked) {
        if (c == ':') c = kParked;
    }
    auto parts = splitAt(parked, '/');
    // The path must be absolute, as the first part is dropped whatever it holds. "/" splits into
    // two empty parts; one remains, and the result for the boot volume HD is "HD:".
    parts.erase(parts.begin());  // the empty text before the leading "/"
    if (!parts.empty() && Strings::EqualsIgnoringCase(parts.front(), "Volumes")) {
        parts.erase(parts.begin());
    } else {
        parts.insert(parts.begin(), std::string(bootVolumeName));
    }
    std::string colonPath;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) colonPath += ':';
        colonPath += parts[i];
    }
    // Parked characters may become "/" only now, after the split at "/" is done.
    for (char& c : colonPath) {
        if (c == kParked) c = '/';
    }
    return colonPath;
}

}  // namespace SavedInfo
