#pragma once
// File types known by name: the filters of open dialogs and file drops, and the Mac type and
// creator that written files receive.
//
// A type is registered under its name; a filter given as text lists type names, each followed
// by ";" ("KeltoMain;KeltoItem;"). The project types are made by FileTypesPrjItems::Initialize
// at start-up (after the translation file type); each accessor makes them on first use too, so
// no caller ever meets a missing type, and every call answers the same object.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FolderItem;

class FileType {
public:
    std::string Name;
    std::string Extensions;  // each with its leading ".", separated by ";"; empty for none
    std::string MacType;     // four bytes
    std::string MacCreator;  // four bytes

    // The extensions one by one.
    std::vector<std::string> ExtensionList() const;
    // Whether `file` is of this type: its name ends in one of the extensions (without regard to
    // case); for a type without extensions, its Mac type is this type's.
    bool Matches(const FolderItem& file) const;
};

namespace FileTypeRegistry {

// Registers `type` under its name, replacing a type of the same name (compared ignoring case).
void Register(std::shared_ptr<FileType> type);
// The registered type of that name (ignoring case); nullptr when there is none.
std::shared_ptr<FileType> Find(std::string_view name);
// The registered types that a filter text names, in its order; names not registered are left out.
std::vector<std::shared_ptr<FileType>> FromFilter(std::string_view filter);

}  // namespace FileTypeRegistry

namespace FileTypesPrjItems {

// The Mac type of project files is the four-character code of the binary project marker; its
// text is derived from the number, never written out.
inline constexpr uint32_t kProjectMacTypeCode = 0x52624246;
inline constexpr const char* kCreator = "RBv2";

// Makes and registers the six project file types, in the order of the accessors below; once.
void Initialize();

std::shared_ptr<FileType> KeltoMain();  // ".rb;.rbp;.xml;.rbvx"
std::shared_ptr<FileType> KeltoItem();  // ".rbo;.rbm;.rbw;.rbf"
std::shared_ptr<FileType> RBclass();    // no extension, "CbCl"
std::shared_ptr<FileType> RBview();     // no extension, "CbVw"
std::shared_ptr<FileType> RBmenu();     // no extension, "CbMn"
std::shared_ptr<FileType> RBtemp();     // ".rbtemp", "temp"

// "KeltoMain;KeltoItem;RBclass;RBview;RBmenu;RBtemp;"
std::string All();

}  // namespace FileTypesPrjItems

namespace FileTypesGeneral {

// Makes and registers "special/any", "special/folder", "special/disk" and "special/alias"; once.
// Known to the framework by name only.
void Initialize();

}  // namespace FileTypesGeneral
