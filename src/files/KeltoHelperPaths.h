#pragma once
// File names and the stored forms of a reference to an external project item's file.
//
// Path kinds: an external-reference block stores its file's location in up to four entries, each
// tagged with its kind. The writer side (ComputePaths) produces 'path', 'ppth' and 'alis'; the
// reading side (LocateExternalFile, KeltoHelperLocate.h) also reads 'svin'.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/RBTag.h"
#include "files/KeltoPathEntry.h"

class FolderItem;

namespace KeltoHelper {

namespace PathKind {
// Saved information relative to the project's folder: the save-info header and alias data, or in
// the old alias format the alias data alone.
inline constexpr uint32_t Alis = RBTag::Code("alis");
// Saved information exactly as the platform made it.
inline constexpr uint32_t Svin = RBTag::Code("svin");
// Absolute colon path, the volume name first ("Vol:folder:name").
inline constexpr uint32_t Path = RBTag::Code("path");
// Relative path from the project's folder: one "..\" per level up, then names joined by "\".
inline constexpr uint32_t Ppth = RBTag::Code("ppth");
}  // namespace PathKind

// One stored location of an external item's file, as the parse events carry it.
using PathEntry = KeltoPathEntry;

// Splits a file name at its last ".": the text in front of it and the extension with the dot.
// A name without a dot gives the whole name and "". Never fails.
void SplitFilename(std::string_view fileName, std::string& baseName, std::string& extension);

// The 13 project-file extensions, in the order that decides which one EndsIn reports:
// ".rbp", ".rb", ".rbo", ".rbd", ".rbw", ".rbm", ".rbf", ".rbvcp", ".xml", ".rbtemp", ".rbvf",
// ".rbvx", ".rbvault". The same list on every call.
const std::vector<std::string>& ExtensionsAll();

// The first suffix of the list that ends `text` (case ignored), as spelled in the list; "" when
// none does or the list is empty. An empty suffix matches and gives "".
std::string EndsIn(std::string_view text, std::span<const std::string> suffixes);

// The three stored forms of a reference to `file` from the folder `base` (may be nullptr):
// - saveInfo: the saved information of the file relative to base; with newAliasFormat False a
//   leading save-info header is removed, leaving the bare alias data;
// - absPath: the names of the file and all its ancestors joined by ":", the volume first;
// - relPath: one "..\" per level of base below the deepest common ancestor (folder names compared
//   without regard to case), then the names from there down to the file joined by "\"; "" when
//   the two share no ancestor (another volume, or no base).
// Raises KeltoException "str4 values must be 4 chars long" when newAliasFormat is False and the
// saved information is shorter than four bytes (a file without saved information); the outputs
// written before keep their values. `file` must not be nullptr (NilObjectException).
void ComputePaths(const std::shared_ptr<FolderItem>& file, const std::shared_ptr<FolderItem>& base,
                  bool newAliasFormat, std::string& saveInfo, std::string& absPath, std::string& relPath);

// A child of `folder` that does not exist: `name`, else name + "-1", name + "-2", ... (the number
// after the whole name, extension included). nullptr when `name` cannot be a child's name.
// `folder` must not be nullptr (NilObjectException).
std::shared_ptr<FolderItem> MakeUniqueName(const std::shared_ptr<FolderItem>& folder, std::string_view name);

}  // namespace KeltoHelper
