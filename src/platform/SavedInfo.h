#pragma once
// Saved file-reference information, as the framework's FolderItem.GetSaveInfo makes it and
// FolderItem.GetRelative resolves it: the save-info header followed by a version-2 alias record
// (AliasRecord.h) that names the item by its names, its colon path and its POSIX path under its
// volume's mount point. Mac projects store the same layout, so a reference saved on a Mac is read
// the same way as one saved here.
//
// Resolving never mounts anything and never asks the user: it only looks at what is on disk now.

#include <memory>
#include <string>
#include <string_view>

class FolderItem;
struct AliasRecord;

namespace SavedInfo {

// The saved information of `item`, relative to `relativeTo` when that is given and lies on the
// same volume (the record's levels then tell the way from one to the other). Empty for an item
// that stands for no path on disk (a virtual item). Raises UnsupportedFormatException for a path
// too long for the record's 16-bit fields.
std::string GetSaveInfo(const FolderItem& item, const std::shared_ptr<FolderItem>& relativeTo);

// The existing item that `savedInfo` names, tried relative to `base` (may be nullptr) first.
// nullptr when the
// bytes are no saved information (no complete header, no well-formed record) or nothing
// that the record names exists.
std::shared_ptr<FolderItem> GetRelative(const std::shared_ptr<FolderItem>& base, std::string_view savedInfo);

// The existing item that an alias record names, tried in this order: when `relativeTo` is given
// and the record's levels are known, the same tail of the target's path from `relativeTo`; the
// POSIX path under its mount point; the colon path through the volume mapping (the record's own,
// else the one made from its POSIX path). nullptr when none of them exists.
std::shared_ptr<FolderItem> ResolveAliasRecord(const AliasRecord& record,
                                               const std::shared_ptr<FolderItem>& relativeTo);

// The colon path of a POSIX path as a Mac shows it: the boot volume's name in front unless the
// path lies under "/Volumes" (compared without regard to case), ":" and "/" exchanged inside
// names. "/Users/me/p.rbp" gives "HD:Users:me:p.rbp" for the boot volume HD,
// "/Volumes/a:b/x" gives "a/b:x", and a path ending in "/" gives one ending in ":". Empty for an
// empty path.
std::string ColonPathFromPOSIX(std::string_view posixPath, std::string_view bootVolumeName);

}  // namespace SavedInfo
