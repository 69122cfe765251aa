#pragma once
// The freedesktop.org trash, so that a file we move there can be restored from the desktop.
//
// - Items on the file system of the user's data folder ($XDG_DATA_HOME, else ~/.local/share) go
//   to its "Trash" folder.
// - Items elsewhere go to the trash at the top of their own file system: "<top>/.Trash/<uid>"
//   when "<top>/.Trash" is a sticky folder that is no link, else "<top>/.Trash-<uid>"; either
//   only when it is a folder of ours (no link, writable by nobody else).
// Each trashed item "files/N" has its "info/N.trashinfo" with the original path and the deletion
// date. Items are never copied across file systems: where no trash on the item's own file system
// can be made, trashing fails and the item stays.

#include <filesystem>
#include <optional>

namespace Trash {

// The trash (holding "files" and "info") for `item`; nullopt when none can serve. With `create`
// the folders are made as needed (mode 0700).
std::optional<std::filesystem::path> TrashFor(const std::filesystem::path& item, bool create);

// Moves `item` (file, link or folder) into its trash under a name not yet used there, and writes
// its info file first. The path in the trash's "files" folder, or nullopt (the item untouched).
std::optional<std::filesystem::path> MoveToTrash(const std::filesystem::path& item);
// The same for an item that stands in for `originalPlace` (another name on the same file system,
// such as a file set aside before a new one took its name): the trash restores it there.
std::optional<std::filesystem::path> MoveToTrash(const std::filesystem::path& item,
                                                 const std::filesystem::path& originalPlace);

// Moves a trashed item (a path in some trash's "files" folder) back to where its info file says
// and removes the info file. False, with nothing moved, when the info is missing or unreadable or
// something already stands at the original place.
bool Restore(const std::filesystem::path& trashed);

}  // namespace Trash
