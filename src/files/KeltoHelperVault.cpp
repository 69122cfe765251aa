/*
 * Builds and takes apart the names of vault folders and of the item files in them, and inserts
 * text in front of a file name's extension. An item file is named either after an existing file or
 * by tag, hex id and item name joined by "_"; SplitVaultFileName reads only the second form back.
 * Apart from the constant byte-order mark, the functions share no state.
 */
#include "files/KeltoHelperVault.h"

#include <vector>

#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "files/KeltoHelperPaths.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"

namespace {

constexpr std::string_view kVaultItemExtension = ".rbvx";
constexpr std::string_view kVaultExtension = ".rbvault";

// The hex digits at the start of the text, either case, as their low 32 bits.
int32_t leadingHex(std::string_view text) {
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            break;
        }
        // Digits beyond the eighth push the first ones out: "123456789" gives 0x23456789. A text
        // that starts with no hex digit gives 0, and "FFFFFFFF" becomes -1 as a signed id.
        value = value << 4 | digit;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

namespace KeltoHelper {

std::string MakeVaultFileName(std::string_view itemName, uint32_t tag, int32_t id, bool useFileName,
                              const std::shared_ptr<FolderItem>& file) {
    if (useFileName) {
        if (!file) throw NilObjectException("file is nil");
        return file->Name() + std::string(kVaultItemExtension);
    }
    return RBTag::ToStr(tag) + "_" + Hex8(id) + "_" + std::string(itemName) + std::string(kVaultItemExtension);
}

bool SplitVaultFileName(std::string_view fileName, std::string& itemName, uint32_t& tag, int32_t& id) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t at = fileName.find('_'); at != std::string_view::npos; at = fileName.find('_', start)) {
        fields.push_back(fileName.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(fileName.substr(start));
    // Exactly two "_" are accepted, so an item name that holds one itself is refused. Up to here
    // the outputs are untouched; a later False leaves them partly or wholly written, so callers
    // must use them only after True.
    if (fields.size() != 3) return false;

    tag = RBTag::ToUInt32(fields[0]);
    id = leadingHex(fields[1]);
    itemName = std::string(fields[2]);
    if (!EndsIn(itemName, kVaultItemExtension)) return false;
    // The extension was matched without regard to case, so it is cut by length: "Main.RBVX" also
    // gives "Main".
    itemName.resize(itemName.size() - kVaultItemExtension.size());
    return tag != 0;
}

std::string MakeVaultDirName(std::string_view name, bool forExternals) {
    if (forExternals) return "Externals" + std::string(kVaultExtension);
    // Only a known project extension is replaced: "App.rbp" gives "App.rbvault", while "App.txt"
    // gives "App.txt.rbvault".
    const std::string extension = EndsIn(name, ExtensionsAll());
    return std::string(name.substr(0, name.size() - extension.size())) + std::string(kVaultExtension);
}

std::string AddedBeforeExtension(std::string_view name, std::string_view text) {
    if (text.empty()) return std::string(name);
    std::string baseName;
    std::string extension;
    SplitFilename(name, baseName, extension);
    return baseName + std::string(text) + extension;
}

std::shared_ptr<FolderItem> AddedBeforeExtension(const std::shared_ptr<FolderItem>& file, std::string_view text) {
    if (!file) throw NilObjectException("file is nil");
    // Answers the same object before the parent is asked for, so an item without a parent raises
    // only when there is text to add.
    if (text.empty()) return file;
    const auto parent = file->Parent();
    if (!parent) throw NilObjectException("file has no parent folder");
    return parent->Child(AddedBeforeExtension(file->Name(), text));
}

const std::string& UTF8BOM() {
    static const std::string bom = "\xEF\xBB\xBF";
    return bom;
}

}  // namespace KeltoHelper
