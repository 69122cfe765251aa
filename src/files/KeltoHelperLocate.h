#pragma once
// Turning the stored path entries of an external project item back into file references.
//
// A stored path that leads to a place that cannot be reached gives a virtual folder item
// (Files::VirtualFolderItem), which never exists but still tells where the file was meant to be.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "files/KeltoHelperPaths.h"

class FolderItem;

namespace KeltoHelper {

// The file that one stored entry names, relative to the folder `base`; nullptr for no result.
// - 'alis': saved information relative to base, tried as stored and with the save-info header
//   put in front; then the alias record resolved on this machine; then a virtual item for the
//   colon path that the record remembers (nullptr when it remembers none).
// - 'svin': saved information relative to base when that gives an existing file; else the colon
//   path lookup of the value, or a virtual item for the value itself.
// - 'ppth': the "\"-separated walk from base, ".." going up and "." (or an empty part) staying;
//   from the first part that cannot be reached on, the walk goes on in virtual items. nullptr
//   when base is nullptr or ".." leads above the top of a virtual path.
// - 'path' and any other kind: the colon path lookup of the value, or a virtual item for it.
// A text that is a path of another kind than the lookup expects counts as no result.
// NilObjectException for 'alis' and 'svin' when base is nullptr.
std::shared_ptr<FolderItem> LocateExternalFile(const std::shared_ptr<FolderItem>& base, std::string_view value,
                                               uint32_t kind);

// Tries every entry of the kinds 'svin', 'ppth', 'path' and 'alis', in that order of kinds and then
// in the entries' order, skipping values that are blank. `found` receives each existing file that
// is neither a folder nor in the trash, once; `missing` every other result (virtual items,
// folders, files in the trash), possibly more than once. Both lists are replaced.
void LocateExternalFile(const std::shared_ptr<FolderItem>& base, std::span<const PathEntry> entries,
                        std::vector<std::shared_ptr<FolderItem>>& found,
                        std::vector<std::shared_ptr<FolderItem>>& missing);

}  // namespace KeltoHelper
