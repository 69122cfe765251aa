#pragma once
// Where one file lies as seen from another, in the delimiter-first notation: the first character
// is the delimiter, then the components ("..", names) joined with it. The delimiter alone is the
// base folder itself; the empty text means "another volume, no relative path".
//
// Names of folders and files compare without regard to case (FolderItem::NamesMatch). Real and
// virtual references (VirtualFolderItem.h) are walked alike.

#include <memory>
#include <string>
#include <string_view>

class FolderItem;

namespace RelativePath {

// The path from `base`'s folder (its parent when base is no folder) to `target`. The delimiter
// is the first of `preferred` (when it is one character), "/", "\" and ":" that occurs in no
// component, else a tab. "" when the two lie on different volumes. NilObjectException for a nil
// argument.
std::string CreateRelativePath(const std::shared_ptr<FolderItem>& base, const std::shared_ptr<FolderItem>& target,
                               std::string_view preferred);

// The item that `path` names from `base`'s folder; the folder itself for a path of one
// character or none. ".." is the parent, "." and empty components stay. With `create`, missing
// folders on the way are made (never the last item), and a path whose normalised form leaves the
// base folder gives nullptr and makes nothing; so does a folder to be made that a symbolic link
// on the way puts outside the base. nullptr for every failure; never raises (an EndException
// passes).
std::shared_ptr<FolderItem> ResolveRelativePath(const std::shared_ptr<FolderItem>& base, std::string_view path,
                                                bool create);

// The path for messages: without its leading delimiter, the delimiter shown as "/" on Mac OS X
// (KeltoHelper::RunningOnMacOSX) and as ":" elsewhere.
std::string DisplayPath(std::string_view path);

// True unless the first component is ".." (the path begins by going up); `base` takes no part.
bool IsRelPathLocal(const std::shared_ptr<FolderItem>& base, std::string_view path);

// Same directory ID and the same item: by the file system's identity where both exist, else by
// their colon paths compared without regard to case. NilObjectException for nil.
bool IsSameFolderItem(const std::shared_ptr<FolderItem>& a, const std::shared_ptr<FolderItem>& b);

// The item's name equals `name`, without regard to case. NilObjectException for nil.
bool HasName(const std::shared_ptr<FolderItem>& item, std::string_view name);

}  // namespace RelativePath

namespace KeltoHelper {

// Whether paths are shown to users in Mac OS X's form, with "/". True here: Linux paths use "/"
// as Mac OS X's do. (The library's KeltoHelper module exposes it from here.)
bool RunningOnMacOSX();

}  // namespace KeltoHelper
