/*
 * Works out what kind of item a reference names. Both calls resolve the reference first and hand
 * back its error code unchanged, then let describe() gather name, Finder information and flags.
 * CopyItemInfo copies out the parts asked for, and CopyKindString picks a text from the same
 * flags.
 */
#include "platform/LaunchServices.h"

#include <sys/stat.h>

#include "platform/Catalog.h"
#include "platform/MemoryBlock.h"
#include "platform/Text.h"

using namespace MacFS;

namespace {

struct KindByExtension {
    const char* extension;
    const char* kind;
};

constexpr KindByExtension kPackageKinds[] = {
    {".app", "Application"},   {".bundle", "Bundle"},           {".framework", "Framework"},
    {".plugin", "Plug-in"},    {".kext", "Kernel Extension"},
};

constexpr KindByExtension kDocumentKinds[] = {
    {".txt", "Plain Text Document"}, {".xml", "XML Document"},           {".html", "HTML Document"},
    {".htm", "HTML Document"},       {".csv", "Comma-Separated Values"}, {".zip", "ZIP Archive"},
};

// Gives the kind of the first row whose extension ends the name, or nullptr. The name must be
// longer than the extension: "notes.TXT" matches, a file called just ".txt" does not.
template <size_t N>
const char* kindOf(const KindByExtension (&table)[N], const std::string& name) {
    for (const auto& row : table)
        if (Strings::EndsWithIgnoringCase(name, row.extension) && name.size() > std::string_view(row.extension).size())
            return row.kind;
    return nullptr;
}

// What Launch Services would tell of the item, with its name and Finder information.
struct Description {
    std::string name;
    FInfo finderInfo;
    uint32_t flags = 0;
};

Description describe(const Catalog::Item& item) {
    Description description;
    description.name = Catalog::MacName(item);
    description.finderInfo = Catalog::CatalogInfo(item, kFSCatInfoFinderInfo).finderInfo;
    uint32_t& flags = description.flags;
    if (item.IsFolder()) {
        flags |= kLSItemInfoIsContainer;
        if (item.isRoot) flags |= kLSItemInfoIsVolume;
        if (kindOf(kPackageKinds, description.name) || (description.finderInfo.fdFlags & kHasBundle))
            flags |= kLSItemInfoIsPackage;
        // Reads the package bit, so it must come after the test that sets it.
        if ((flags & kLSItemInfoIsPackage) && Strings::EndsWithIgnoringCase(description.name, ".app"))
            flags |= kLSItemInfoIsApplication;
    } else if (item.IsSymbolicLink()) {
        flags |= kLSItemInfoIsAliasFile | kLSItemInfoIsSymlink;
    } else {
        flags |= kLSItemInfoIsPlainFile;
    }
    if (description.name.starts_with('.') || (description.finderInfo.fdFlags & kIsInvisible))
        flags |= kLSItemInfoIsInvisible;
    return description;
}

}  // namespace

namespace LaunchServices {

int32_t CopyItemInfo(const MemoryBlock& ref, uint32_t whichInfo, LSItemInfoRecord& record) {
    Catalog::Item item;
    if (const int32_t err = Catalog::Resolve(ref, item); err != noErr) return err;
    const Description description = describe(item);
    // Clears what the caller left in the record, so parts not asked for show no old values. After
    // a failed Resolve the record stays as it was.
    record = LSItemInfoRecord{};
    if (whichInfo & (kLSRequestBasicFlagsOnly | kLSRequestAppTypeFlags | kLSRequestAllFlags))
        record.flags = description.flags;
    if (whichInfo & kLSRequestTypeCreator) {
        record.filetype = description.finderInfo.fdType;
        record.creator = description.finderInfo.fdCreator;
    }
    return noErr;
}

int32_t CopyKindString(const MemoryBlock& ref, std::string& kind) {
    Catalog::Item item;
    if (const int32_t err = Catalog::Resolve(ref, item); err != noErr) return err;
    const Description description = describe(item);
    const uint32_t flags = description.flags;
    const char* text = nullptr;
    // The order matters because the flags overlap: a volume root is also a container and may be a
    // package, and a package is a container too.
    if (flags & kLSItemInfoIsVolume) {
        text = "Volume";
    } else if (flags & kLSItemInfoIsSymlink) {
        text = "Alias";
    } else if (flags & kLSItemInfoIsPackage) {
        text = kindOf(kPackageKinds, description.name);
        if (!text) text = "Bundle";  // a folder that the Finder flags make a package
    } else if (flags & kLSItemInfoIsContainer) {
        text = "Folder";
    } else if (!(text = kindOf(kDocumentKinds, description.name))) {
        // Execute bits count only when the extension is unknown: "run.txt" with mode 0755 is a
        // text document, "run" with 0755 a Unix executable, "run" with 0644 a document.
        text = (item.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? "Unix Executable File" : "Document";
    }
    // Each branch above has set text by now; a null pointer must not reach the string.
    kind = text;
    return noErr;
}

}  // namespace LaunchServices
