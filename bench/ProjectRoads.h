#pragma once
// The library's roads as a user takes them, for the benchmarks: a project file loaded into a tree
// through the library's entry, a tree written as a project file of a form, a project's constants
// collected into a translation file. Each raises std::runtime_error with the library's own
// message when the road fails.

#include <cstdint>
#include <filesystem>
#include <memory>

class KeltoItemsTree;

namespace ProjectRoads {

// Installs the benchmarks' user interface (headless, keeping the messages shown) and registers
// the writers; call it once, before the first road.
void Install();

// The project file loaded as the main window loads it: external items included, the user
// interface "shown" (a failure's message box becomes the exception's message).
std::shared_ptr<KeltoItemsTree> Load(const std::filesystem::path& file);

// The tree's stream (its stored externals first) written as a project file of `format`
// (KeltoExportOptions::FormatBinary, FormatXML or FormatText) into the folder `into`, which
// holds nothing else; the written file.
std::filesystem::path Write(const std::shared_ptr<KeltoItemsTree>& tree, int32_t format,
                            const std::filesystem::path& into);

// What the translation file was made of.
struct TranslationCounts {
    uint64_t dynamicConstants = 0;  // the collected constants that the export takes
    uint64_t entries = 0;           // the entries written
};

// The constants of the project file collected as the main window collects them (loading it as
// Load does), exported for French against English and saved as the translation file `rbl`.
TranslationCounts CollectIntoTranslationFile(const std::filesystem::path& project, const std::filesystem::path& rbl);

// The visible items below the tree's root.
uint64_t CountItems(const KeltoItemsTree& tree);

}  // namespace ProjectRoads
