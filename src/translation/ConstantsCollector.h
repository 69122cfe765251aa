#pragma once
// Collects the constants of a project and turns its dynamic ones into the entries of a
// translation file.
//
// Collect loads a project file into an item tree and walks it depth first for constant items
// ('Cnst'), reading each into an RBConstant; then it walks each external project item's own tree,
// so the constants of included external modules, classes and windows are translated too. The
// tree is dropped afterwards: the records hold copies of everything the export needs. The
// collector also notes the language numbers its constants' instances use, for the reference
// language choices, and offers the language table (ZE_VizadevoDezeziruv.h), loaded once per run
// by the first collector made.
//
// Texts are UTF-8. A constant's texts are read as UTF-8 until an 'Enco' child of the constant
// names another encoding for the children after it.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "translation/RBConstant.h"

class FolderItem;
class KeltoItem;
class KeltoItemsTree;
class WendleTranslationSet;

class ConstantsCollector {
public:
    // (language number, description), as the language choices show them.
    using LanguagePair = std::pair<int32_t, std::string>;
    // Loads a project file into a tree, external items included: True with the tree stored in
    // `tree`; False, after reporting the reason to the user itself, when there is no tree.
    using ProjectLoader =
        std::function<bool(const std::shared_ptr<FolderItem>& file, std::shared_ptr<KeltoItemsTree>& tree)>;

    // Loads projects with KeltoSupport::LoadPrjItemsTree: externals included, no reduction, the
    // user interface shown. Loads the language table if no collector has yet.
    ConstantsCollector();
    // Loads the language table if no collector has yet. Raises NilObjectException without a loader.
    explicit ConstantsCollector(ProjectLoader load);
    virtual ~ConstantsCollector() = default;

    // Starts from an empty collection, loads the file and collects its constants. False when the
    // loader gave no tree (the collection stays empty; the loader has told the user why). Raises
    // WendleExporterException for a constant that cannot be read (see CollectFromTree) and
    // NilObjectException when the loader answers True without a tree.
    virtual bool Collect(const std::shared_ptr<FolderItem>& file);

    // Starts from an empty collection and collects the constants of `tree`'s visible items, then
    // those of its external trees (each tree once, in the order they were filed). Raises
    // WendleExporterException "Internal error: Container name not found for " + name for a
    // constant whose container has no name, and "Constant instance without 'xxxx' for " + name for
    // an instance lacking its 'pltf', 'lang' or 'defn'; the constants read before stay collected.
    // NilObjectException for a tree without root item.
    void CollectFromTree(const KeltoItemsTree& tree);

    // The translation set for the destination language: per dynamic constant, one entry per
    // destination instance and one per reference platform that no destination instance took
    // (these in ascending project platform code). The collector is not changed. Raises
    // OutOfBoundsException when `destination` is not a line of the language table.
    virtual std::shared_ptr<WendleTranslationSet> Export(int32_t primary, int32_t fallback, int32_t destination) const;

    // The languages the last collection's instances use, ascending, each once; empty before the
    // first collection. A number outside the table is described as "Language " + the number.
    virtual std::vector<LanguagePair> UsedLanguageDescriptions() const;
    // The reference language choices: line 0 of the language table (the constants' default
    // values, which the export takes for reference language 0) first and once, then the used
    // languages but 0. So the source texts can be the reference whether or not an instance uses 0.
    std::vector<LanguagePair> ReferenceLanguageDescriptions() const;
    // Every line of the language table in line order; line 0 (no language) only with includeFirst.
    static std::vector<LanguagePair> AllLanguageDescriptions(bool includeFirst);

    // The constants of the last collection, in walk order.
    const std::vector<RBConstant>& Constants() const noexcept { return mConstants; }

private:
    void resetCollection();
    // The pre-order walk below item, for the constants of its visible descendants; iterative, so
    // that a deeply nested (or hostile) tree cannot exhaust the stack.
    void findConstants(const KeltoItem& item);
    // The trimmed name of the container read last: the constants of one container come together.
    struct ContainerPath {
        const KeltoItem* container = nullptr;
        std::string path;
    };
    RBConstant readConstant(const KeltoItem& constant, ContainerPath& lastContainer);
    // The constant's non-empty text for the language (0: its default value) and platform, or nullptr.
    static const std::string* valueOf(const RBConstant& constant, int32_t language, int32_t platform);
    static int32_t wendlePlatformCode(int32_t projectPlatform);
    static std::string languageDescription(int32_t number);
    static void InitGlobals();

    ProjectLoader mLoad;
    std::vector<RBConstant> mConstants;
    std::set<int32_t> mUsedLanguages;

    // The language table, indexed by language number; filled together, so always equally long.
    static std::vector<std::string> gLangCodes;
    static std::vector<std::string> gLangDescriptions;
};
