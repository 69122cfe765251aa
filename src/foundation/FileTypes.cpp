/*
 * Keeps one process-wide list of file types and looks them up by name, ignoring case. The project
 * and general types are built from rows of constants and enter the list through Register; filter
 * texts are cut at ";" and each name is resolved with Find. The project accessors read a separate
 * fixed array, built once on first use, so their answers do not depend on what the list holds
 * later.
 */
#include "foundation/FileTypes.h"

#include <algorithm>
#include <array>

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Text.h"

namespace {

std::vector<std::shared_ptr<FileType>>& registry() {
    static std::vector<std::shared_ptr<FileType>> types;
    return types;
}

// Empty pieces are dropped, so the closing ";" of a filter adds no name: "A;;B;" gives "A" and
// "B". Blanks are kept as part of a piece.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(';', start), text.size());
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The highest byte comes first, whatever the host's byte order: 0x41424344 gives "ABCD".
std::string fourCharacters(uint32_t code) {
    std::string text;
    BigEndian::AppendUInt32(text, code);
    return text;
}

// macType owns its text because the project code is computed at run time; the other fields point
// to literals.
struct TypeRow {
    const char* name;
    const char* extensions;
    std::string macType;
    const char* creator;
};

std::shared_ptr<FileType> makeAndRegister(const TypeRow& row) {
    auto type = std::make_shared<FileType>();
    type->Name = row.name;
    type->Extensions = row.extensions;
    type->MacType = row.macType;
    type->MacCreator = row.creator;
    FileTypeRegistry::Register(type);
    return type;
}

// These values index the array in projectTypes, so their order must match the order of its rows.
enum ProjectType { Main, Item, Class, View, Menu, Temp, ProjectTypeCount };

const std::array<std::shared_ptr<FileType>, ProjectTypeCount>& projectTypes() {
    static const std::array<std::shared_ptr<FileType>, ProjectTypeCount> types = [] {
        using namespace FileTypesPrjItems;
        const std::string project = fourCharacters(kProjectMacTypeCode);
        return std::array<std::shared_ptr<FileType>, ProjectTypeCount>{
            makeAndRegister({"KeltoMain", ".rb;.rbp;.xml;.rbvx", project, kCreator}),
            makeAndRegister({"KeltoItem", ".rbo;.rbm;.rbw;.rbf", project, kCreator}),
            makeAndRegister({"RBclass", "", "CbCl", kCreator}),
            makeAndRegister({"RBview", "", "CbVw", kCreator}),
            makeAndRegister({"RBmenu", "", "CbMn", kCreator}),
            makeAndRegister({"RBtemp", ".rbtemp", "temp", kCreator}),
        };
    }();
    return types;
}

}  // namespace

std::vector<std::string> FileType::ExtensionList() const { return split(Extensions); }

bool FileType::Matches(const FolderItem& file) const {
    const std::vector<std::string> extensions = ExtensionList();
    // A type with neither extensions nor a Mac type matches nothing. Once extensions exist, the
    // Mac type is not consulted.
    if (extensions.empty()) return !MacType.empty() && file.MacType() == MacType;
    const std::string name = file.Name();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& extension) { return Strings::EndsWithIgnoringCase(name, extension); });
}

namespace FileTypeRegistry {

// type must not be nullptr, since its name is read for the comparison. A replacement takes the old
// position in the list, and holders of the earlier object keep that one.
void Register(std::shared_ptr<FileType> type) {
    auto& types = registry();
    const auto same = std::find_if(types.begin(), types.end(), [&](const auto& known) {
        return Strings::EqualsIgnoringCase(known->Name, type->Name);
    });
    if (same != types.end())
        *same = std::move(type);
    else
        types.push_back(std::move(type));
}

std::shared_ptr<FileType> Find(std::string_view name) {
    for (const auto& type : registry())
        if (Strings::EqualsIgnoringCase(type->Name, name)) return type;
    return nullptr;
}

// A name listed twice yields its type twice.
std::vector<std::shared_ptr<FileType>> FromFilter(std::string_view filter) {
    std::vector<std::shared_ptr<FileType>> types;
    for (const std::string& name : split(filter))
        if (auto type = Find(name)) types.push_back(std::move(type));
    return types;
}

}  // namespace FileTypeRegistry

namespace FileTypesPrjItems {

void Initialize() { projectTypes(); }

std::shared_ptr<FileType> KeltoMain() { return projectTypes()[Main]; }
std::shared_ptr<FileType> KeltoItem() { return projectTypes()[Item]; }
std::shared_ptr<FileType> RBclass() { return projectTypes()[Class]; }
std::shared_ptr<FileType> RBview() { return projectTypes()[View]; }
std::shared_ptr<FileType> RBmenu() { return projectTypes()[Menu]; }
std::shared_ptr<FileType> RBtemp() { return projectTypes()[Temp]; }

std::string All() { return "KeltoMain;KeltoItem;RBclass;RBview;RBmenu;RBtemp;"; }

}  // namespace FileTypesPrjItems

namespace FileTypesGeneral {

void Initialize() {
    // The static's initialiser runs once, so a repeated call does not put these types back over
    // later replacements.
    static const bool done = [] {
        makeAndRegister({"special/any", "", "????", "????"});
        makeAndRegister({"special/folder", "", "fold", "MACS"});
        makeAndRegister({"special/disk", "", "disk", "MACS"});
        makeAndRegister({"special/alias", "", "fdrp", "MACS"});
        return true;
    }();
    static_cast<void>(done);
}

}  // namespace FileTypesGeneral
