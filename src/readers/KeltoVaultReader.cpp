/*
 * Turns a vault folder into one stream of parse events. Opening reads the contents file into a
 * list of items and a list of external paths, and settles which project file the folder stands
 * for. Parsing then indexes the vault files of the folder tree, takes one file per listed item out
 * of that index and feeds it to the inherited text parser. The index is the shared state: items
 * and external items take their files from it, and what is left at the end is warned about.
 * prepareParse needs a successful Open, and sendStream needs the index that prepareParse fills.
 */
#include "readers/KeltoVaultReader.h"

#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "events/KeltoProcessing.h"
#include "files/KeltoHelperVault.h"
#include "foundation/RelativePath.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextDecoding.h"
#include "readers/KeltoTextFormat.h"

namespace Format = KeltoTextFormat;

namespace {

// The fields of an item line after its "#"; a missing field reads as empty.
std::vector<std::string_view> fieldsOf(std::string_view line, std::string_view separator) {
    // The fields are views into the given line, so they must be copied before its text goes. The
    // separator must not be empty: find would then answer 0 each time and the loop would never
    // end.
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t at = line.find(separator);
        // With "," as separator, "A,,B" gives "A", "" and "B"; an empty line gives one empty
        // field. At the last field `at` is npos, which makes substr take the rest.
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return fields;
        line.remove_prefix(at + separator.size());
    }
}

std::string_view fieldOf(const std::vector<std::string_view>& fields, size_t index) {
    return index < fields.size() ? fields[index] : std::string_view();
}

// The hexadecimal digits that begin the text (either case), as their low 32 bits: eight digits of
// 80000000 and above give the negative IDs that they were written from.
int32_t hexID(std::string_view text) {
    uint32_t value = 0;
    for (const char c : text) {
        const char lower = Format::AsciiLower(c);
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (lower >= 'a' && lower <= 'f') {
            digit = static_cast<uint32_t>(lower - 'a' + 10);
        } else {
            break;
        }
        // Shifting unsigned drops the upper digits without overflow: "123456789" gives 0x23456789.
        // "8000000A" becomes -2147483638 through the cast below, "1FX" stops at 0x1F, and text
        // without a leading digit gives 0.
        value = value << 4 | digit;
    }
    return static_cast<int32_t>(value);
}

// The last component of a delimiter-first relative path; empty for an empty path.
std::string_view lastComponent(std::string_view path) {
    if (path.empty()) return {};
    // The path's first character tells which delimiter it uses. In "/Sub/Foo.rbvx" the last "/" is
    // at 4, so "Foo.rbvx" is returned; rfind finds at least the first character itself.
    return path.substr(path.rfind(path.front()) + 1);
}

}  // namespace

KeltoVaultReader::KeltoVaultReader() {
    // Both fields are inherited. The identifier is the same one that openSub expects on the
    // contents file and sendStream passes along with each item file.
    firstLineIdentifier = Format::VaultItemIdentifier;
    readingFromVault = true;
}

// --- opening ---

bool KeltoVaultReader::Open(const std::shared_ptr<FolderItem>& file) {
    return withinMemory([&] { return openSub(file, false); });
}

bool KeltoVaultReader::CanOpen(const std::shared_ptr<FolderItem>& file) {
    try {
        return withinMemory([&] { return openSub(file, true); });
    } catch (const EndException&) {
        // Caught ahead of RuntimeException so that it leaves this method instead of becoming a
        // plain "cannot open".
        throw;
    } catch (const RuntimeException&) {
        return false;
    }
}

bool KeltoVaultReader::openSub(const std::shared_ptr<FolderItem>& dir, bool probeOnly) {
    // Each attempt forgets the vault opened before, and so does a probe: after CanOpen, a reader
    // needs Open again before it can parse.
    vaultDir = nullptr;
    outPrjFile = nullptr;
    origFileFormat = 0;
    origVaultFiles.Clear();
    itemsToParse.clear();
    externalRelPaths.clear();
    if (!dir) {
        raiseExc("no vault directory specified");
    }
    if (!dir->Directory()) {
        return false;
    }
    const auto contents = dir->Child(Format::ContentsFileName);
    if (!contents || !contents->Exists()) {
        return false;
    }
    std::vector<std::string> lines;
    readLines(contents, lines, probeOnly ? 1 : 0);
    int32_t version = 0;
    if (!checkFirstHdrLine(lines, Format::VaultItemIdentifier, version)) {
        return false;
    }
    if (probeOnly) {
        return true;
    }

    // Header lines, up to and including the one that names the item separator.
    size_t next = 1;
    // Hands out the lines in order from the second on. Running out of them raises, which is what
    // ends the two endless loops below when a contents file lacks its closing markers.
    const auto nextLine = [&]() -> const std::string& {
        Assert(next < lines.size(), "file header damaged", contents);
        return lines[next++];
    };
    std::string fileName;
    std::string_view rest;
    for (;;) {
        const std::string_view line = nextLine();
        if (Format::RestAfterMarker(line, Format::OrigFileNameKey, rest)) {
            fileName = rest;
        } else if (Format::RestAfterMarker(line, Format::OrigFormatKey, rest)) {
            origFileFormat = Strings::LeadingInt32(rest);
        }
        // Tested on its own and last, so that `rest` leaves the loop holding what follows this
        // key: the item separator.
        if (Format::RestAfterMarker(line, Format::ProjectItemsKey, rest)) {
            break;
        }
    }
    // Falling back to the default also keeps the separator from being empty, which fieldsOf relies
    // on.
    const std::string separator = rest.empty() ? std::string(1, Format::DefaultItemSeparator) : std::string(rest);

    bool inExternals = false;
    for (;;) {
        std::string_view line = Format::Trim(nextLine());
        // Looked for before the check of the line's start, because the closing line is no item
        // line.
        if (Format::FindMarker(line, Format::VaultHeaderEnd) != std::string_view::npos) {
            break;
        }
        Assert(line.starts_with(Format::ItemLineStart), "items list is defective", contents);
        if (Format::FindMarker(line, Format::ExternalFilesKey) != std::string_view::npos) {
            inExternals = true;
            continue;
        }
        line.remove_prefix(1);
        const auto fields = fieldsOf(line, separator);
        if (inExternals) {
            // Only the fourth field, the path, is kept. A shorter line adds an empty path, which
            // LocateExternalItem passes over.
            externalRelPaths.emplace_back(fieldOf(fields, 3));
        } else {
            itemsToParse.push_back({std::string(fieldOf(fields, 0)), RBTag::ToUInt32(fieldOf(fields, 1)),
                                    hexID(fieldOf(fields, 2))});
        }
    }
    // Frees the text before the parse. All that is needed later has been copied into strings, and
    // the views into these lines, `rest` among them, must not be used from here on.
    lines = {};

    // The vault stands for its project file, its sibling, whose name gives the folder's name.
    if (fileName.empty()) {
        raiseExc("FileName entry is missing", contents);
    }
    const auto parent = dir->Parent();
    // These two names would lead to a folder and not to a file beside the vault.
    if (parent && fileName != "." && fileName != "..") {
        outPrjFile = parent->Child(fileName);
    }
    if (!outPrjFile) {
        raiseExc("FileName entry \"" + fileName + "\" names no file beside the vault", contents);
    }
    const std::string expected = KeltoHelper::MakeVaultDirName(outPrjFile->Name(), false);
    if (!Strings::EqualsIgnoringCase(dir->Name(), expected)) {
        // OrigPrjFile hands this out, so it must not keep a project file that the folder's name
        // contradicts.
        outPrjFile = nullptr;
        raiseExc("The vault dir must be named \"" + expected + "\"", dir);
    }
    contentsFileName = contents->Name();
    // Set last, once every check has passed: prepareParse takes a vaultDir that is set as the sign
    // of a completed Open.
    vaultDir = dir;
    return true;
}

// --- parsing ---

void KeltoVaultReader::prepareParse() {
    if (!vaultDir) {
        raiseExc("no vault directory specified");
    }
    simulateHeader = true;
    theOrigFile = outPrjFile;
    prjFile = vaultDir;  // named by failures outside the item files
    // An earlier parse has taken files out of the index, so each parse builds it anew.
    origVaultFiles.Clear();
    collectExistingVaultFiles(vaultDir, 0);
    // The contents file has the extension of an item file and was collected with them; left in, it
    // would be reported as not part of the project.
    origVaultFiles.Take(contentsFileName);
}

void KeltoVaultReader::sendStream(const std::shared_ptr<KeltoProcessing>& processor) {
    // Every item takes its file before the first is read, so that an item's file cannot be taken
    // by an external item's search during the parse.
    std::vector<std::pair<std::string, std::shared_ptr<FolderItem>>> itemFiles;
    for (const auto& item : itemsToParse) {
        const std::string name = KeltoHelper::MakeVaultFileName(item.name, item.tag, item.id, false, nullptr);
        // A missing file is kept as nullptr, so that its error is reported at the item's place in
        // the list.
        itemFiles.emplace_back(name, origVaultFiles.Take(name));
    }
    for (const auto& [name, file] : itemFiles) {
        if (!file) {
            reportError("Vault file \"" + name + "\" can not be found");
            continue;
        }
        setInput(readText(file), file, std::string(Format::VaultItemIdentifier));
        parseFile(processor);
    }
    // What fails from here on belongs to no single item file, so the folder is named again.
    prjFile = vaultDir;
    if (!headerSent) {
        sendSimulatedHeader(*processor);  // a vault without item files is an empty project
    }
    processor->ProcessFinished();
    // Answering false for every entry keeps the search going, which makes it a loop over what is
    // left. It comes last because external items can still claim files while the items are parsed.
    origVaultFiles.FindUnclaimed([&](const VaultFileIndex::Entry& unclaimed) {
        reportWarning("Vault file \"" + unclaimed.name + "\" is not part of the project");
        return false;
    });
}

void KeltoVaultReader::collectExistingVaultFiles(const std::shared_ptr<FolderItem>& folder, int depth) {
    // The vault folder itself is depth 0, so depth 64 is still read and 65 raises. Links are not
    // entered below, since one leading back up would recurse until this limit.
    if (depth > MaxFolderDepth) {
        raiseExc("vault folders nested deeper than " + KeltoHelper::MyStr(MaxFolderDepth) + " levels", folder);
    }
    for (const auto& entry : folder->Children()) {
        const std::string name = entry->Name();
        if (KeltoHelper::EndsIn(name, Format::VaultItemExtension) ||
            KeltoHelper::EndsIn(name, Format::ExternalItemExtension)) {
            origVaultFiles.Add(entry);
        } else if (entry->Directory() && !entry->Alias()) {
            collectExistingVaultFiles(entry, depth + 1);
        }
    }
}

// --- external items ---

bool KeltoVaultReader::LocateExternalItem(const std::string& name, const std::string& fileName,
                                          const std::vector<KeltoPathEntry>&, std::shared_ptr<FolderItem>& file) {
    const auto* pending = origVaultFiles.FindUnclaimed([&](const VaultFileIndex::Entry& unclaimed) {
        std::string itemName;
        uint32_t tag = 0;
        int32_t id = 0;
        // A name in the vault pattern is compared by its item name alone, tag and ID being
        // ignored. Any other must be the whole file name: for "Foo" that is "Foo.rbvf".
        return KeltoHelper::SplitVaultFileName(unclaimed.name, itemName, tag, id)
                   ? Strings::EqualsIgnoringCase(itemName, name)
                   : Strings::EqualsIgnoringCase(unclaimed.name, fileName + std::string(Format::ExternalItemExtension));
    });
    if (pending) {
        file = pending->file;
        return true;
    }
    file = nullptr;
    const std::string wanted = fileName + std::string(Format::VaultItemExtension);
    for (const auto& path : externalRelPaths) {
        if (!path.empty() && Strings::EqualsIgnoringCase(lastComponent(path), wanted)) {
            // An existing file is only looked up; the folders on the way are made only for a path
            // that stays inside the vault.
            file = RelativePath::ResolveRelativePath(vaultDir, path, false);
            if (!file || !file->Exists()) {
                // When this second attempt gives nothing, the first answer stays, so `file` may be
                // nullptr or name a file that does not exist.
                if (auto made = RelativePath::ResolveRelativePath(vaultDir, path, true)) {
                    file = std::move(made);
                }
            }
        }
    }
    return true;
}

std::shared_ptr<KeltoParsing> KeltoVaultReader::CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) {
    if (!file) {
        return nullptr;
    }
    // LocateExternalItem only looks; the file is claimed here. One that was located but never
    // cloned is therefore still warned about at the end.
    origVaultFiles.Take(file->Name());
    return std::make_shared<KeltoTextFileReader>(outPrjFile ? outPrjFile->Parent() : nullptr);
}
