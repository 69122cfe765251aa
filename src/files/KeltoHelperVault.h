#pragma once
// How the library names files: vault item files and vault folders, names with a text inserted
// before their extension, and the byte-order mark written before text files.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class FolderItem;

namespace KeltoHelper {

// The vault item file name tag + "_" + eight upper-case hex digits of id + "_" + name + ".rbvx"
// ('Cnst', 26, "App" give "Cnst_0000001A_App.rbvx"); with useFileName, the file's name +
// ".rbvx" instead (NilObjectException when file is nullptr then).
std::string MakeVaultFileName(std::string_view itemName, uint32_t tag, int32_t id, bool useFileName,
                              const std::shared_ptr<FolderItem>& file);

// Reads a vault item file name back. With exactly three "_"-separated fields the outputs are set
// (tag 0 unless the first field has four bytes; the id from the hex digits that begin the second
// field, their low 32 bits; the name is the third field), and the answer is True when the name
// ends in ".rbvx" (case ignored; then removed from it) and the tag is not 0. Any other number of
// fields (a name with "_" among them) answers False and sets nothing. Never fails.
bool SplitVaultFileName(std::string_view fileName, std::string& itemName, uint32_t& tag, int32_t& id);

// The vault folder name of a project file name: "Externals.rbvault" for externals; otherwise the
// name less the first project-file extension that ends it (KeltoHelper::ExtensionsAll), then
// ".rbvault".
std::string MakeVaultDirName(std::string_view name, bool forExternals);

// The name with `text` inserted before its extension ("Main.rbp", "-1" give "Main-1.rbp"); the
// name unchanged when `text` is empty.
std::string AddedBeforeExtension(std::string_view name, std::string_view text);
// The sibling of `file` whose name is AddedBeforeExtension(file's name, text); the same reference
// when `text` is empty. nullptr when the new name cannot be a file's name. NilObjectException
// when file is nullptr or has no parent folder.
std::shared_ptr<FolderItem> AddedBeforeExtension(const std::shared_ptr<FolderItem>& file, std::string_view text);

// The UTF-8 byte-order mark EF BB BF.
const std::string& UTF8BOM();

}  // namespace KeltoHelper
