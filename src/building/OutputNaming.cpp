/*
 * Decides the name and folder of an export's output file. FileRef picks the folder, gets the name
 * from FileName and turns both into a file reference; FileName calls Extension when the input's
 * own ending cannot be kept. The same path serves both stages of an export: first block tag 0
 * leads to the temporary name, the real tag to the final one. No state is kept between calls, so
 * the caller has to pass the same options and input file each time to stay in the same folder.
 */
#include "building/OutputNaming.h"

#include <algorithm>
#include <array>
#include <vector>

#include "building/KeltoExportOptions.h"
#include "core/KeltoHelperExceptions.h"
#include "core/RBTag.h"
#include "files/KeltoHelperPaths.h"
#include "files/KeltoHelperVault.h"
#include "platform/FolderItem.h"

namespace OutputNaming {

namespace {

constexpr const char* TemporaryExtension = ".rbtemp";
constexpr const char* FileRefWhere = "KeltoExportOptions.OutputFileRef";

struct TaggedExtensions {
    uint32_t tag;
    const char* binary;
    const char* perItem;
};

// Extension looks rows up by tag, while nameBelongsTo reads just the per-item column, so a new row
// is enough to make a per-item extension known to both.
constexpr std::array gTaggedExtensions{
    TaggedExtensions{RBTag::Proj, ".rbp", ".rbvcp"},
    TaggedExtensions{RBTag::pObj, ".rbo", ".rbbas"},
    TaggedExtensions{RBTag::Code("pMnu"), ".rbm", ".rbmnu"},
    TaggedExtensions{RBTag::Code("pVew"), ".rbw", ".rbfrm"},
    TaggedExtensions{RBTag::Code("pDBs"), ".rbd", ".rbdbc"},
};

// Whether the name's extension is one a file of the format carries: ".xml" for XML, ".rbvx" for
// text, an extension of the table for one file per item; for binary one of its item and project
// extensions, or none of the project-file extensions at all (binary item files may go by their Mac
// type alone).
bool nameBelongsTo(std::string_view name, int32_t format) {
    const std::string extension = KeltoHelper::EndsIn(name, KeltoHelper::ExtensionsAll());
    switch (format) {
        case KeltoExportOptions::FormatXML:
            return extension == ".xml";
        case KeltoExportOptions::FormatText:
            return extension == ".rbvx";
        case KeltoExportOptions::FormatBinary: {
            // This list is separate from the table's binary column and wider: ".rb" and ".rbf"
            // stand only here. A binary extension added to the table must be added here too, or
            // names that carry it are not kept.
            static const std::vector<std::string> binary{".rbp", ".rb", ".rbo", ".rbd", ".rbw", ".rbm", ".rbf"};
            return extension.empty() || std::find(binary.begin(), binary.end(), extension) != binary.end();
        }
        case KeltoExportOptions::FormatPerItem: {
            std::vector<std::string> perItem;
            for (const auto& entry : gTaggedExtensions) perItem.emplace_back(entry.perItem);
            return !KeltoHelper::EndsIn(name, perItem).empty();
        }
        default:
            return false;
    }
}

}  // namespace

std::string Extension(int32_t format, uint32_t firstBlockTag) {
    // Tested before the format, so that XML and text exports also get the temporary extension
    // while the first block is unknown.
    if (firstBlockTag == 0) {
        return TemporaryExtension;
    }
    switch (format) {
        case KeltoExportOptions::FormatXML:
            return ".xml";
        case KeltoExportOptions::FormatText:
            return ".rbvx";
        case KeltoExportOptions::FormatBinary:
        case KeltoExportOptions::FormatPerItem:
            for (const auto& entry : gTaggedExtensions) {
                if (entry.tag == firstBlockTag) {
                    return format == KeltoExportOptions::FormatBinary ? entry.binary : entry.perItem;
                }
            }
            return TemporaryExtension;
        default:
            return TemporaryExtension;
    }
}

std::string FileName(std::string_view inputName, int32_t format, bool sameFormat, uint32_t firstBlockTag,
                     std::string_view suffix) {
    // The suffix goes in first, so that a name kept by the early return below carries it as well.
    std::string name = KeltoHelper::AddedBeforeExtension(inputName, suffix);
    // The tag only has to be known; it is not compared with the extension. A binary "App.rbp"
    // written back as binary keeps its name even if the first block is a 'pObj', for which
    // Extension would give ".rbo".
    if (sameFormat && firstBlockTag != 0 && nameBelongsTo(name, format)) {
        return name;
    }
    // EndsIn yields the ending it found or an empty string, so a name without a known ending loses
    // nothing. "App-de.rbp" has 10 characters, loses 4, and becomes "App-de.rbvx" for text.
    name.resize(name.size() - KeltoHelper::EndsIn(name, KeltoHelper::ExtensionsAll()).size());
    return name + Extension(format, firstBlockTag);
}

std::shared_ptr<FolderItem> FileRef(const KeltoExportOptions& options, const std::shared_ptr<FolderItem>& file,
                                    int32_t format, bool sameFormat, uint32_t firstBlockTag) {
    // Must come before the calls on file below.
    KeltoHelper::Assert(file != nullptr, "No output path specified", FileRefWhere);
    KeltoHelper::Assert(format != KeltoExportOptions::FormatNone, "Invalid output format (0)", FileRefWhere, file);
    std::shared_ptr<FolderItem> folder = options.forcedOutputFolder;
    if (folder) {
        KeltoHelper::Assert(folder->Exists() && folder->Directory(), "forcedOutputFolder does not exist",
                            FileRefWhere);
    } else {
        folder = file->Parent();
    }
    const std::string name =
        FileName(file->Name(), format, sameFormat, firstBlockTag, options.addedOutputSuffix);
    // A missing parent folder and a name that Child refuses both end as nullptr here and share one
    // error message.
    auto output = folder ? folder->Child(name) : nullptr;
    KeltoHelper::Assert(output != nullptr, "No output path specified", FileRefWhere, file);
    // Only the temporary file is kept apart from the input. With a known tag the result may well
    // be the input file itself, for instance when the format stays the same and there is neither
    // suffix nor forced folder.
    if (firstBlockTag == 0 && output->IsSameFile(*file)) {
        // Writing the temporary file would destroy the input before it has been read. The free
        // name keeps the temporary extension, by which the output is given its final name later.
        const std::string stem = name.substr(0, name.size() - std::string_view(TemporaryExtension).size());
        output = nullptr;
        // Stops at the first name that does not exist yet. Child's result is checked before Exists
        // is called on it.
        for (uint64_t counter = 1; !output; ++counter) {
            output = folder->Child(stem + "-" + std::to_string(counter) + TemporaryExtension);
            KeltoHelper::Assert(output != nullptr, "No output path specified", FileRefWhere, file);
            if (output->Exists()) output = nullptr;
        }
    }
    return output;
}

}  // namespace OutputNaming
