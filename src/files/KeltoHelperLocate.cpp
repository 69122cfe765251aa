/*
 * Turns stored path entries into folder items, using a different search for each kind and falling
 * back on a virtual item, which never exists, where the place cannot be reached. The single-entry
 * LocateExternalFile picks the search; the list overload calls it for the non-blank entries of
 * four kinds and sorts the results into found files and missing ones. No state is kept between
 * calls. A null result means that the entry names no place at all, and the list overload leaves it
 * out of both lists.
 */
#include "files/KeltoHelperLocate.h"

#include <algorithm>

#include "foundation/MacFS.h"
#include "foundation/RelativePath.h"
#include "foundation/VirtualFolderItem.h"
#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/SavedInfo.h"

namespace {

using KeltoHelper::PathKind::Alis;
using KeltoHelper::PathKind::Path;
using KeltoHelper::PathKind::Ppth;
using KeltoHelper::PathKind::Svin;

const FolderItem& requireBase(const std::shared_ptr<FolderItem>& base) {
    if (!base) throw NilObjectException("base folder is nil");
    return *base;
}

std::shared_ptr<FolderItem> virtualItem(std::string_view colonPath) {
    return std::make_shared<Files::VirtualFolderItem>(std::string(colonPath), FolderItem::PathModeAbsolute);
}

// The colon path lookup; a text that is a path of another kind names nothing.
std::shared_ptr<FolderItem> lookUp(std::string_view value) {
    try {
        return FolderItem::GetFolderItem(value, FolderItem::PathModeAbsolute);
    } catch (const UnsupportedFormatException&) {
        return nullptr;
    }
}

// Each attempt runs only when the one before gave null. Unlike in locateSavedInfo, an item is
// returned without asking whether it exists, so the list overload may still count it as missing.
std::shared_ptr<FolderItem> locateAlias(const std::shared_ptr<FolderItem>& base, std::string_view value) {
    requireBase(base);
    if (auto found = SavedInfo::GetRelative(base, value)) return found;
    // The value may be bare alias data, as ComputePaths leaves it for the old alias format, so the
    // header is put back before the second try.
    if (auto found = SavedInfo::GetRelative(base, SaveInfoHeader::Prepend(value))) return found;
    const auto aliasData = MemoryBlock::FromBytes(value);
    if (auto found = MacFS::ResolveAlias(aliasData, base)) return found;
    std::string name;
    std::string path;
    // A record whose path could not be read names no place to stand for.
    if (!MacFS::GetAliasInfo(aliasData, name, path) || path.empty()) return nullptr;
    return virtualItem(path);
}

std::shared_ptr<FolderItem> locateSavedInfo(const std::shared_ptr<FolderItem>& base, std::string_view value) {
    requireBase(base);
    auto found = SavedInfo::GetRelative(base, value);
    // A folder or an item that does not exist is dropped here, and the value is then read as a
    // colon path. The last resort is a virtual item, so this function never answers null.
    if (found && found->Exists() && !found->Directory()) return found;
    if (auto item = lookUp(value)) return item;
    return virtualItem(value);
}

// One step of the relative walk. A folder that does not exist has no children, so the walk goes
// on in virtual items from there, as it does where a name cannot be a child's name at all.
std::shared_ptr<FolderItem> step(const std::shared_ptr<FolderItem>& current, const std::string& part) {
    if (part.empty() || part == ".") return current;
    const bool isVirtual = dynamic_cast<const Files::VirtualFolderItem*>(current.get()) != nullptr;
    // Tested before Exists, since a virtual item never exists and would otherwise be wrapped in a
    // new virtual item at every further part.
    if (isVirtual) return current->Child(part);
    if (current->Exists()) {
        if (auto child = current->Child(part)) return child;
    }
    return virtualItem(Files::VirtualPath(current))->Child(part);
}

std::shared_ptr<FolderItem> locateRelative(const std::shared_ptr<FolderItem>& base, std::string_view value) {
    std::shared_ptr<FolderItem> current = base;
    size_t start = 0;
    while (current && start <= value.size()) {
        // A last part without a separator ends at the size of the value, which puts start one past
        // it and ends the loop. For "..\Lib\a.rbo" the parts run from 0 to 2, 3 to 6 and 7 to 12;
        // start is then 13 and the size 12. An empty value makes one empty part and gives base
        // itself.
        const size_t end = std::min(value.find('\\', start), value.size());
        current = step(current, std::string(value.substr(start, end - start)));
        start = end + 1;
    }
    return current;
}

std::shared_ptr<FolderItem> locatePath(std::string_view value) {
    if (auto item = lookUp(value)) return item;
    return virtualItem(value);
}

bool isBlank(std::string_view value) {
    return value.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The item must not be null; the list overload drops null results before asking.
bool isFoundFile(const std::shared_ptr<FolderItem>& item) {
    return item->Exists() && !item->Directory() && !Files::IsInsideTrash(item);
}

}  // namespace

namespace KeltoHelper {

std::shared_ptr<FolderItem> LocateExternalFile(const std::shared_ptr<FolderItem>& base, std::string_view value,
                                               uint32_t kind) {
    switch (kind) {
        case Alis: return locateAlias(base, value);
        case Svin: return locateSavedInfo(base, value);
        case Ppth: return locateRelative(base, value);
        default: return locatePath(value);
    }
}

void LocateExternalFile(const std::shared_ptr<FolderItem>& base, std::span<const PathEntry> entries,
                        std::vector<std::shared_ptr<FolderItem>>& found,
                        std::vector<std::shared_ptr<FolderItem>>& missing) {
    found = {};
    missing = {};
    // The kinds form the outer loop, so an entry's kind outranks its place in the list: with a
    // 'path' entry stored before a 'ppth' entry, the 'ppth' one is still tried first. Entries of
    // other kinds are passed over.
    for (const uint32_t kind : {Svin, Ppth, Path, Alis}) {
        for (const auto& [entryKind, value] : entries) {
            if (entryKind != kind || isBlank(value)) continue;
            auto item = LocateExternalFile(base, value, kind);
            if (!item) continue;
            if (!isFoundFile(item)) {
                missing.push_back(std::move(item));
                continue;
            }
            // Entries of different kinds often lead to the same file. The one reached first stays,
            // so the order of kinds also decides which item stands for it.
            const bool known = std::any_of(found.begin(), found.end(), [&](const auto& other) {
                return RelativePath::IsSameFolderItem(item, other);
            });
            if (!known) found.push_back(std::move(item));
        }
    }
}

}  // namespace KeltoHelper
