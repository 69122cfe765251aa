/*
 * Turns the 'Cnst' items of a project tree into records of copied texts, then matches those
 * records into translation entries. Collect gets a tree from the injected loader and passes it to
 * CollectFromTree, which runs findConstants over the main tree and its external trees;
 * readConstant fills one record at a time and notes its languages. Export and the used-language
 * lists work on what the last collection left, so they come after it. The language table is
 * static, shared by the collectors and filled by the constructors, so the static
 * AllLanguageDescriptions gives an empty list until a collector has been made.
 */
#include "translation/ConstantsCollector.h"

#include <algorithm>
#include <unordered_set>

#include "core/KeltoHelperEncodings.h"
#include "declarations/KeltoHelperDeclarations.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoSupport.h"
#include "translation/WendleExporterException.h"
#include "translation/WendleTranslationSet.h"
#include "translation/ZE_VizadevoDezeziruv.h"

namespace {

// The result owns its bytes, so it can be kept after the temporary text passed in is gone.
std::string trimmed(std::string_view text) { return std::string(KeltoHelper::Trimmed(text)); }

// The first visible 'pltf', 'lang' and 'defn' children of an instance, found in one pass over its
// children; an instance without any of them cannot be read.
struct InstanceParts {
    const KeltoItem* platform = nullptr;
    const KeltoItem* language = nullptr;
    const KeltoItem* value = nullptr;

    // The constant's name serves the error message alone; it is still empty when the instance
    // stands before the constant's 'name' child.
    InstanceParts(const KeltoItem& instance, const std::string& constantName) {
        // A repeated part is ignored: with two 'lang' children the first one counts.
        auto takeFirst = [](const KeltoItem*& part, const KeltoItem* child) {
            if (!part) part = child;
        };
        for (const KeltoItem* child : instance.Children(false)) {
            switch (child->Tag()) {
                case RBTag::pltf:
                    takeFirst(platform, child);
                    break;
                case RBTag::lang:
                    takeFirst(language, child);
                    break;
                case RBTag::defn:
                    takeFirst(value, child);
                    break;
                default:
                    break;
            }
        }
        require(platform, RBTag::pltf, constantName);
        require(language, RBTag::lang, constantName);
        require(value, RBTag::defn, constantName);
    }

private:
    static void require(const KeltoItem* part, uint32_t tag, const std::string& constantName) {
        if (!part) throw WendleExporterException("Constant instance without '" + RBTag::ToStr(tag) + "' for " + constantName);
    }
};

}  // namespace

std::vector<std::string> ConstantsCollector::gLangCodes;
std::vector<std::string> ConstantsCollector::gLangDescriptions;

ConstantsCollector::ConstantsCollector()
    : ConstantsCollector([](const std::shared_ptr<FolderItem>& file, std::shared_ptr<KeltoItemsTree>& tree) {
          return KeltoSupport::LoadPrjItemsTree(file, tree, true, false, true);
      }) {}

ConstantsCollector::ConstantsCollector(ProjectLoader load) : mLoad(std::move(load)) {
    // Checked here because calling an empty std::function would fail only later, in Collect, with
    // std::bad_function_call.
    if (!mLoad) throw NilObjectException("ConstantsCollector: no project loader");
    InitGlobals();
}

void ConstantsCollector::InitGlobals() {
    // A filled code list marks the table as loaded; without this test each new collector would
    // append the lines again and shift nothing but double the choices.
    if (!gLangCodes.empty()) return;
    for (auto& line : LanguageTable::Lines(ZE_VizadevoDezeziruv())) {
        gLangCodes.push_back(std::move(line.code));
        gLangDescriptions.push_back(std::move(line.description));
    }
}

bool ConstantsCollector::Collect(const std::shared_ptr<FolderItem>& file) {
    // Cleared before loading, so a failed load cannot leave the constants of the previous project
    // behind. CollectFromTree clears again because it can also be called on its own.
    resetCollection();
    std::shared_ptr<KeltoItemsTree> tree;
    if (!mLoad(file, tree)) return false;
    if (!tree) throw NilObjectException("ConstantsCollector.Collect: the project was loaded without a tree");
    CollectFromTree(*tree);
    return true;
}

void ConstantsCollector::CollectFromTree(const KeltoItemsTree& tree) {
    resetCollection();
    // The main tree first, then the external trees below it, each once even when filed twice.
    std::vector<const KeltoItemsTree*> pending{&tree};
    // Holding the main tree from the start ends the walk even when an external tree leads back to
    // it.
    std::unordered_set<const KeltoItemsTree*> seen{&tree};
    // Counts by index because push_back may reallocate the list and invalidate iterators;
    // `current` refers to the tree itself, not to the list's slot. Trees are taken level by level:
    // a main tree with externals A and B, where A has C, gives main, A, B, C.
    for (size_t next = 0; next < pending.size(); ++next) {
        const KeltoItemsTree& current = *pending[next];
        if (!current.RootItem()) throw NilObjectException("ConstantsCollector: project tree without root item");
        findConstants(*current.RootItem());
        for (const auto& external : current.Externals()) {
            if (external && seen.insert(external.get()).second) pending.push_back(external.get());
        }
    }
}

void ConstantsCollector::resetCollection() {
    mConstants.clear();
    mUsedLanguages.clear();
}

void ConstantsCollector::findConstants(const KeltoItem& item) {
    // Depth first in stored order, over the child lists in place: `next` to `end` is what is left
    // of the list being visited, the stack holds the same for the lists around it. The caller's
    // tree keeps every item alive, so the walk needs no handles.
    struct Pending {
        KeltoChildList::const_iterator next, end;
    };
    std::vector<Pending> stack;
    KeltoChildList::const_iterator next = item.Children(false).begin();
    KeltoChildList::const_iterator end = item.Children(false).end();
    ContainerPath lastContainer;
    for (;;) {
        if (next == end) {
            if (stack.empty()) break;
            next = stack.back().next;
            end = stack.back().end;
            stack.pop_back();
            // The list just taken up again may itself be at its end, so it is tested before
            // anything is read from it.
            continue;
        }
        // Advanced before the descent below, so the position put on the stack is already the next
        // sibling and the walk does not enter this item twice.
        const KeltoItem& current = **next++;
        // A constant is read whole by readConstant and not descended into, so a 'Cnst' nested
        // inside it is not collected.
        if (current.Tag() == RBTag::Cnst) {
            mConstants.push_back(readConstant(current, lastContainer));
        } else if (current.HasChildren()) {  // most items are values: asked inline, before the list
            stack.push_back({next, end});
            const KeltoChildList& children = current.Children(false);
            next = children.begin();
            end = children.end();
        }
    }
}

// Children take effect in stored order: an 'Enco' changes only the texts after it, and a repeated
// 'name', 'defn', 'flag' or 'type' replaces the earlier one. `lastContainer` carries the
// container's name from one constant to the next within a single walk, where the living tree keeps
// its address unique.
RBConstant ConstantsCollector::readConstant(const KeltoItem& constant, ContainerPath& lastContainer) {
    RBConstant record;
    const TextEncoding* encoding = TextEncoding::UTF8();
    for (const KeltoItem* child : constant.Children(false)) {
        switch (child->Tag()) {
            case RBTag::CIns: {
                const InstanceParts parts(*child, record.Name);
                const int32_t language = parts.language->IntValue();
                record.Values.emplace_back(parts.platform->IntValue(), language, parts.value->PrintableValue(encoding, false));
                // Noted for constants that are not dynamic too, so a language can be offered for
                // which Export finds no text.
                mUsedLanguages.insert(language);
                break;
            }
            case RBTag::Enco:
                // nullptr (code 0, or an encoding we do not know): texts after it are read in the
                // item's own current encoding.
                encoding = KeltoHelper::Encoding(child->IntValue());
                break;
            case RBTag::defn:
                record.DefaultValue = child->PrintableValue(encoding, false);
                break;
            case RBTag::flag:
                record.IsDynamic = (child->IntValue() & RBConstant::DynamicFlag) != 0;
                break;
            case RBTag::name: {
                record.Name = trimmed(child->PrintableValue(encoding, false));
                const auto container = constant.Parent();
                // A constant without a parent has a null container and so ends with an empty path,
                // whether or not a container was read before; the test below then raises.
                if (container.get() != lastContainer.container) {
                    lastContainer = {container.get(), container ? trimmed(container->ChildAsText(RBTag::Name, false)) : ""};
                }
                record.Path = lastContainer.path;
                if (record.Path.empty()) {
                    throw WendleExporterException("Internal error: Container name not found for " + record.Name);
                }
                break;
            }
            case RBTag::type:
                record.Type = child->IntValue();
                break;
            default:
                break;
        }
    }
    return record;
}

// For language 0 the platform is ignored. Otherwise the first instance of the language and
// platform decides: when it is empty the answer is nullptr, even if a later duplicate has text.
// The pointer refers into `constant` and lives no longer than it.
const std::string* ConstantsCollector::valueOf(const RBConstant& constant, int32_t language, int32_t platform) {
    const std::string* candidate = nullptr;
    if (language == 0) {
        candidate = &constant.DefaultValue;
    } else {
        for (const auto& instance : constant.Values) {
            if (instance.LangCode() == language && instance.PlatformCode() == platform) {
                candidate = &instance.Value();
                break;
            }
        }
    }
    return candidate && !candidate->empty() ? candidate : nullptr;
}

// Several project codes share a result: 1, 3 and 4 all become 1. Export therefore matches on
// project codes and converts only when it adds an entry.
int32_t ConstantsCollector::wendlePlatformCode(int32_t projectPlatform) {
    switch (projectPlatform) {
        case 0:
            return 0;
        case 2:
            return 2;
        case 5:
            return 3;
        default:
            return 1;
    }
}

// Per constant it gathers reference texts by platform, pairs the destination instances with them,
// then lists what is left. With primary 1, fallback 2, destination 3 and the instances (platform
// 0, language 1, "Yes"), (2, 2, "OK"), (2, 3, "Ja") and (5, 3, "Jo"), the references are 0 "Yes"
// and 2 "OK". The entries are then "OK"/"Ja" under code 2, the default value/"Jo" under code 3 and
// "Yes"/"" under code 0.
std::shared_ptr<WendleTranslationSet> ConstantsCollector::Export(int32_t primary, int32_t fallback,
                                                                 int32_t destination) const {
    if (destination < 0 || static_cast<size_t>(destination) >= gLangCodes.size()) {
        throw OutOfBoundsException("ConstantsCollector.Export: language " + std::to_string(destination) +
                                   " is not in the language table");
    }
    auto set = std::make_shared<WendleTranslationSet>(gLangCodes[static_cast<size_t>(destination)]);
    // Stands in for a missing text, so that a reference's `text` is never null and can be
    // dereferenced unchecked.
    static const std::string kNoText;
    // A constant's reference text per project platform, in ascending platform code, and whether
    // an entry of a destination instance took it; the texts stay in the constant. Reused.
    struct Reference {
        int32_t platform;
        const std::string* text;
        bool taken;
    };
    std::vector<Reference> references;
    // The binary search relies on ascending platforms, which referenceOf keeps by inserting at the
    // place found here.
    auto placeOf = [&references](int32_t platform) {
        return std::ranges::lower_bound(references, platform, {}, &Reference::platform);
    };
    // The answer is valid only until the next call, since an insertion may move the elements.
    auto referenceOf = [&references, &placeOf](int32_t platform) -> Reference& {
        const auto at = placeOf(platform);
        if (at != references.end() && at->platform == platform) return *at;
        return *references.insert(at, {platform, &kNoText, false});
    };
    for (const auto& constant : mConstants) {
        if (!constant.IsDynamic) continue;
        const std::string identifier = constant.Path + "." + constant.Name;

        const std::string* general = valueOf(constant, primary, 0);
        if (!general) general = valueOf(constant, fallback, 0);
        // Platform 0 is filed even without a text, so a dynamic constant yields at least one
        // entry.
        references.assign({{0, general ? general : &kNoText, false}});
        for (const auto& instance : constant.Values) {
            if (instance.LangCode() == primary && instance.PlatformCode() != 0) {
                // A later primary instance of the same platform replaces the earlier text, while
                // the fallback pass below fills only texts that are still empty.
                referenceOf(instance.PlatformCode()).text = &instance.Value();
            }
        }
        if (fallback != primary) {
            for (const auto& instance : constant.Values) {
                if (instance.LangCode() != fallback || instance.PlatformCode() == 0) continue;
                Reference& reference = referenceOf(instance.PlatformCode());  // filed even when it stays empty
                if (reference.text->empty()) reference.text = &instance.Value();
            }
        }

        for (const auto& instance : constant.Values) {
            if (instance.LangCode() != destination) continue;
            // Used when the platform has no reference or an earlier destination instance took it:
            // a second instance for the same platform is paired with the default value.
            const std::string* reference = &constant.DefaultValue;
            const auto found = placeOf(instance.PlatformCode());
            if (found != references.end() && found->platform == instance.PlatformCode() && !found->taken) {
                reference = found->text;
                found->taken = true;
            }
            set->AddEntry(wendlePlatformCode(instance.PlatformCode()), identifier, *reference, instance.Value());
        }
        for (const Reference& reference : references) {
            if (!reference.taken) set->AddEntry(wendlePlatformCode(reference.platform), identifier, *reference.text, "");
        }
    }
    return set;
}

std::string ConstantsCollector::languageDescription(int32_t number) {
    if (number >= 0 && static_cast<size_t>(number) < gLangDescriptions.size()) {
        return gLangDescriptions[static_cast<size_t>(number)];
    }
    return "Language " + std::to_string(number);
}

std::vector<ConstantsCollector::LanguagePair> ConstantsCollector::UsedLanguageDescriptions() const {
    std::vector<LanguagePair> pairs;
    for (const int32_t number : mUsedLanguages) pairs.emplace_back(number, languageDescription(number));
    return pairs;
}

std::vector<ConstantsCollector::LanguagePair> ConstantsCollector::ReferenceLanguageDescriptions() const {
    std::vector<LanguagePair> pairs{{0, languageDescription(0)}};
    for (const int32_t number : mUsedLanguages) {
        if (number != 0) pairs.emplace_back(number, languageDescription(number));
    }
    return pairs;
}

std::vector<ConstantsCollector::LanguagePair> ConstantsCollector::AllLanguageDescriptions(bool includeFirst) {
    std::vector<LanguagePair> pairs;
    for (size_t number = includeFirst ? 0 : 1; number < gLangDescriptions.size(); ++number) {
        pairs.emplace_back(static_cast<int32_t>(number), gLangDescriptions[number]);
    }
    return pairs;
}
