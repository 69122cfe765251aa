// The items tree as a parser: its replay as a parse-event stream, with the normalisations that
// the replay options ask for.

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperExceptions.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "declarations/KeltoHelperDeclarations.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "files/KeltoHelperLocate.h"
#include "foundation/RelativePath.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTree.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

namespace {

// Blocks that are part of the project itself: their stored paths are never reduced.
constexpr uint32_t kUnreducedBlockTags[] = {RBTag::pObj, RBTag::Code("pVew"), RBTag::Proj,
                                            RBTag::Code("pFTy"), RBTag::Code("pMnu"), RBTag::Code("pFol"),
                                            RBTag::pUIs};
// The stored paths that a reduction holds back ('svin' is replayed as it is).
constexpr uint32_t kReducedPathKinds[] = {KeltoHelper::PathKind::Ppth, KeltoHelper::PathKind::Path,
                                          KeltoHelper::PathKind::Alis};
// Groups of source or note lines whose blank tail can be dropped.
constexpr uint32_t kLineGroupTags[] = {RBTag::sorc, RBTag::CPrs, RBTag::CPrg};

// Processors get their own copy of a header, so nothing they do reaches the tree's bytes.
std::optional<KeltoDataRef> copyOf(const std::optional<KeltoDataRef>& data) {
    return data ? std::optional<KeltoDataRef>(std::in_place, *data) : std::nullopt;
}

const KeltoDataRef* viewOf(const std::optional<KeltoDataRef>& data) { return data ? &*data : nullptr; }

KeltoDataRef dataOf(const KeltoItem& item) {
    auto data = item.DataRef();
    if (!data) {
        throw NilObjectException("KeltoItemsTree: the value '" + item.DebugTagStr() + "' has no data");
    }
    return std::move(*data);
}

std::shared_ptr<KeltoItem> requiredChild(const KeltoItem& parent, uint32_t tag) {
    auto child = parent.ChildByTag(tag, false);
    if (!child) {
        throw NilObjectException("KeltoItemsTree: '" + parent.DebugTagStr() + "' has no '" + RBTag::ToStr(tag) +
                                 "' child");
    }
    return child;
}

// A text value for item in the encoding its siblings are read in, so that a renamed line keeps
// the bytes of its other characters.
std::shared_ptr<KeltoDataRef> textData(const KeltoItem& item, const std::string& text) {
    return std::make_shared<KeltoDataRef>(text, item.CurrentEncoding());
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isWordChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || c == '_';
}

size_t skipBlanks(std::string_view line, size_t position) {
    while (position < line.size() && isBlank(line[position])) {
        ++position;
    }
    return position;
}

size_t wordEnd(std::string_view line, size_t position) {
    while (position < line.size() && isWordChar(line[position])) {
        ++position;
    }
    return position;
}

bool isOneOfWords(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [word](std::string_view candidate) { return Strings::EqualsIgnoringCase(word, candidate); });
}

// The declaration line with the method's name, which must equal oldName (case ignored), replaced by
// newName: "[scope] Sub|Function <name>...". The name is the whole word after the keyword ("~Foo"
// is one word), so a class named like the start of a keyword is not found inside it. Nothing for
// a line of another form.
std::optional<std::string> renamedDeclaration(std::string_view line, std::string_view oldName,
                                              std::string_view newName) {
    size_t start = skipBlanks(line, 0);
    size_t end = wordEnd(line, start);
    if (isOneOfWords(line.substr(start, end - start), {"Public", "Protected", "Private", "Global"})) {
        start = skipBlanks(line, end);
        end = wordEnd(line, start);
    }
    if (!isOneOfWords(line.substr(start, end - start), {"Sub", "Function"}) || end == line.size() ||
        !isBlank(line[end])) {
        return std::nullopt;
    }
    const size_t nameStart = skipBlanks(line, end);
    size_t nameEnd = nameStart;
    if (nameEnd < line.size() && line[nameEnd] == '~') {
        ++nameEnd;
    }
    nameEnd = wordEnd(line, nameEnd);
    if (!Strings::EqualsIgnoringCase(line.substr(nameStart, nameEnd - nameStart), oldName)) {
        return std::nullopt;
    }
    std::string renamed(line.substr(0, nameStart));
    renamed += newName;
    renamed += line.substr(nameEnd);
    return renamed;
}

}  // namespace

// One replay: the stream into one processor. A replay of an external tree, and every sub-tree
// stream, is a replay of its own, so its state never leaks into another's.
class KeltoItemsTree::Replay {
public:
    Replay(const KeltoItemsTree& tree, KeltoProcessing& processor, const std::shared_ptr<KeltoParseResults>& results,
           std::shared_ptr<KeltoItemsTreeParseOptions> options,
           std::shared_ptr<const KeltoHelper::ParseEnvironment> environment)
        : mTree(tree),
          mProcessor(processor),
          mResults(results),
          mOptions(std::move(options)),
          mEnvironment(std::move(environment)) {}

    // Editor state is left out while this is set (outside kept 'pUIs' blocks).
    bool removeEditingInfos = false;

    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& Environment() const { return mEnvironment; }

    // The events of item and its subtree; mode counts only for a root.
    void Item(KeltoItem& item, int32_t mode) {
        switch (item.Type()) {
            case KeltoItem::TypeZeRE:
                root(item, mode);
                break;
            case KeltoItem::TypeBlok:
                block(item);
                break;
            case KeltoItem::TypeGrup:
                group(item);
                break;
            default:
                value(item);
                break;
        }
    }

private:
    const KeltoItemsTreeParseOptions& options() const { return *mOptions; }
    bool sortedMembers(uint32_t tag) const { return options().orderedGroups && KeltoHelper::IsSortableGroup(tag); }
    bool leftOutAsEditorState(uint32_t tag) const {
        return removeEditingInfos && EditorItemTags().contains(tag);
    }
    // Whether the current block's members go out as the tree holds them: no option touches them.
    bool sendsAsHeld() const { return !removeEditingInfos && !mReducePaths && !options().ChangesGroups(); }

    // The list is read again at each step: a processor that edits the tree changes the walk, never
    // makes it read outside the list.
    template <class List>
    void children(const List& list) {
        for (size_t index = 0; index < list.size(); ++index) {
            Item(*list[index], 0);
        }
    }

    void root(const KeltoItem& root, int32_t mode) {
        const auto header = copyOf(root.DataRef());
        mProcessor.ProcessHeader(viewOf(header), mResults, mEnvironment, mTree.mOrigFileRef, mTree.mOrigFormat);
        if (mode == ParseStoredExternals) {
            externals();
        }
        children(root.Children(options().orderedBlocks));
        mProcessor.ProcessFinished();
    }

    // Each stored external goes by the name it is filed under: the name its reference blocks use.
    void externals() {
        for (const std::string& name : mTree.theExternals.Keys()) {
            const std::shared_ptr<KeltoItemsTree> external = mTree.theExternals.Value(name);
            const auto& externalRoot = external->RootItem();
            const auto first = externalRoot ? externalRoot->ChildByIndex(0) : nullptr;
            if (!first) {
                throw NilObjectException("KeltoItemsTree.Parse: an external tree without blocks");
            }
            const auto clone =
                mProcessor.CloneForExternalsProcessing(name, external->OrigFileRef(), external);
            if (!clone) {
                throw NilObjectException("KeltoItemsTree.Parse: the processor gave no clone for an external tree");
            }
            try {
                external->Parse(clone, mResults, ParseMainFileOnly, mOptions, mEnvironment);
            } catch (...) {
                clone->ExternalsProcessingFinished();
                throw;
            }
            clone->ExternalsProcessingFinished();
        }
    }

    void block(KeltoItem& block) {
        std::string name;
        const KeltoChildList& members = block.Children(false);
        const int32_t nameIndex = KeltoItem::ChildIndexByTag(RBTag::Name, members);
        if (nameIndex >= 0) {
            name = members[static_cast<size_t>(nameIndex)]->PrintableValue(nullptr, false);
        }
        if (name.empty()) {
            name = mTree.theExtObjName;
        }
        if (block.Tag() == RBTag::pUIs && options().removeAllEditingInfos) {
            return;
        }
        if (block.Tag() == RBTag::pExt || block.Tag() == RBTag::pEEx) {
            if (const auto external = mTree.ExternalByName(name)) {
                if (!external->RootItem()) {
                    throw NilObjectException("KeltoItemsTree.Parse: the external tree '" + name + "' has no root");
                }
                block.SetExternalEncryption(external->RootItem()->IsEncryptedBlock());
            }
        }

        const uint32_t tag = block.Tag();
        bool isEncrypted = block.IsEncryptedBlock();
        bool skipBlock = false;
        const auto header = copyOf(block.DataRef());
        const bool entered = mProcessor.BlockEnter(tag, block.ID(), viewOf(header), nullptr, isEncrypted, skipBlock);
        std::shared_ptr<FolderItem> file;
        if (entered) {
            const bool outerRemoveEditingInfos = removeEditingInfos;
            if (tag == RBTag::pUIs) {
                removeEditingInfos = false;
            }
            mReducePaths = options().reduceExternalPaths && !KeltoHelper::IsOneOf(tag, kUnreducedBlockTags);
            if (!sendsAsHeld() || !mProcessor.ProcessBlockItems(block, mEnvironment->CurrentEncoding())) {
                children(block.Children(sortedMembers(tag)));
            }
            if (mReducePaths && (mFoundPaths || tag == RBTag::pExt)) {
                file = addRelPath(name);
            }
            removeEditingInfos = outerRemoveEditingInfos;
        }
        // Held-back paths belong to their block alone.
        mReducePaths = false;
        mFoundPaths = false;
        mExtItemRefs.clear();
        mProcessor.BlockLeave(tag, block.ID(), name, file);
    }

    void group(KeltoItem& group) {
        const uint32_t tag = group.Tag();
        if (leftOutAsEditorState(tag)) {
            return;
        }
        mProcessor.GroupEnter(tag, group.ID());
        if (tag == RBTag::Meth && options().modernizeConstructorNames) {
            modernizeConstructor(group);
        }
        const KeltoChildList& members = group.Children(sortedMembers(tag));
        const bool trimLines = options().removeTrailingEmptyLines && KeltoHelper::IsOneOf(tag, kLineGroupTags);
        const bool dropSupers = options().removeDuplicateSupers && tag == RBTag::Ctrl;
        if (trimLines || dropSupers) {
            // Left-out members are dropped from a copy of the list: the tree keeps them.
            std::vector<KeltoItem*> kept(members.begin(), members.end());
            if (trimLines) {
                trimSourceAndNotes(kept);
            }
            if (dropSupers) {
                removeDuplicateSupers(kept);
            }
            children(kept);
        } else {
            children(members);
        }
        mProcessor.GroupLeave(tag, group.ID());
    }

    void value(const KeltoItem& item) {
        if (item.HasChildren()) {
            KeltoHelper::RaiseExc("internal error: non-container has children", "KeltoItemsTree");
        }
        const uint32_t tag = item.Tag();
        if (leftOutAsEditorState(tag)) {
            return;
        }
        if (mReducePaths && KeltoHelper::IsOneOf(tag, kReducedPathKinds)) {
            const KeltoDataRef data = dataOf(item);
            mExtItemRefs.emplace_back(tag, tag == KeltoHelper::PathKind::Alis
                                               ? data.AsBinaryString()
                                               : data.AsText(mEnvironment->CurrentEncoding()));
            mFoundPaths = true;
            return;
        }
        const bool hasData = item.ViewData(mValue);
        mProcessor.ProcessItem(item.Type(), tag, hasData ? &mValue : nullptr, mEnvironment->CurrentEncoding());
    }

    // Sends the held-back paths of the block as one relative 'ppth' item and returns the file they
    // lead to (nullptr when none).
    std::shared_ptr<FolderItem> addRelPath(const std::string& name) {
        if (!mTree.mOrigFileRef) {
            throw NilObjectException("KeltoItemsTree.Parse: reducing stored paths needs the tree's file");
        }
        const auto base = mTree.mOrigFileRef->Parent();
        std::shared_ptr<FolderItem> file;
        std::string relativePath;
        const auto stored = std::find_if(mExtItemRefs.begin(), mExtItemRefs.end(), [](const KeltoPathEntry& entry) {
            return entry.first == KeltoHelper::PathKind::Ppth;
        });
        if (stored != mExtItemRefs.end()) {
            relativePath = stored->second;
            file = RelativePath::ResolveRelativePath(base, "\\" + relativePath, false);
        } else {
            std::vector<std::shared_ptr<FolderItem>> found;
            std::vector<std::shared_ptr<FolderItem>> missing;
            KeltoHelper::LocateExternalFile(base, mExtItemRefs, found, missing);
            file = !found.empty() ? found.front() : !missing.empty() ? missing.front() : nullptr;
            if (!file) {
                if (!mResults) {
                    throw NilObjectException("KeltoItemsTree.Parse: no results object to report to");
                }
                mResults->errMsgs.push_back("External item \"" + name + "\" entry has no valid path");
                return nullptr;
            }
            relativePath = RelativePath::CreateRelativePath(base, file, "\\");
            if (relativePath.empty()) {
                return file;  // another volume: no relative path to store
            }
            KeltoHelper::Assert(relativePath.front() == '\\', "bad relPath format", "addRelPath", file);
            relativePath.erase(0, 1);
        }
        const KeltoDataRef path(relativePath, nullptr);
        mProcessor.ProcessItem(KeltoItem::TypeStrn, KeltoHelper::PathKind::Ppth, &path, TextEncoding::UTF8());
        return file;
    }

    // Renames a non-shared method of a class that is named like the class (or "~" + the class
    // name) to "Constructor" ("Destructor"), in its name and its declaration line.
    static void modernizeConstructor(KeltoItem& method) {
        const auto owner = method.Parent();
        if (!owner) {
            throw NilObjectException("KeltoItemsTree.Parse: a method without parent");
        }
        if (!owner->ChildByTag(RBTag::bCls, true)->BoolValue() || method.ChildByTag(RBTag::shrd, true)->BoolValue()) {
            return;
        }
        const std::string className = owner->SmartName();
        const auto nameItem = requiredChild(method, RBTag::name);
        const std::string oldName = nameItem->PrintableValue(nullptr, false);
        std::string newName;
        if (Strings::EqualsIgnoringCase(oldName, className)) {
            newName = "Constructor";
        } else if (Strings::EqualsIgnoringCase(oldName, "~" + className)) {
            newName = "Destructor";
        } else {
            return;
        }
        // Looked up before anything changes, so a method without source is refused unchanged.
        const auto source = requiredChild(method, RBTag::sorc);
        nameItem->SetData(textData(*nameItem, newName));
        if (const auto line = source->ChildByTag(RBTag::srcl, false)) {
            if (const auto renamed = renamedDeclaration(line->PrintableValue(nullptr, false), oldName, newName)) {
                line->SetData(textData(*line, *renamed));
            }
        }
    }

    // Drops the blank 'srcl' items after the last non-blank one, and the same for 'ntln' items.
    static void trimSourceAndNotes(std::vector<KeltoItem*>& children) {
        bool sourceDone = false;
        bool notesDone = false;
        for (size_t index = children.size(); index-- > 0;) {
            const uint32_t tag = children[index]->Tag();
            bool* done = tag == RBTag::srcl ? &sourceDone : tag == RBTag::ntln ? &notesDone : nullptr;
            if (done == nullptr || *done) {
                continue;
            }
            if (KeltoHelper::Trimmed(children[index]->PrintableValue(nullptr, false)).empty()) {
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
            } else {
                *done = true;
            }
        }
    }

    // Drops the "Super" property groups that equal the last one.
    static void removeDuplicateSupers(std::vector<KeltoItem*>& children) {
        std::shared_ptr<KeltoItem> reference;
        for (size_t index = children.size(); index-- > 0;) {
            KeltoItem* candidate = children[index];
            if (candidate->Tag() != RBTag::PDef ||
                !KeltoHelper::Equal(requiredChild(*candidate, RBTag::name)->PrintableValue(nullptr, false), "Super")) {
                continue;
            }
            if (!reference) {
                reference = candidate->Handle();
                continue;
            }
            std::shared_ptr<KeltoItem> differentItem;
            std::shared_ptr<KeltoItem> differentOther;
            if (candidate->Equals(reference, differentItem, differentOther, false, false)) {
                children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
    }

    const KeltoItemsTree& mTree;
    KeltoProcessing& mProcessor;
    const std::shared_ptr<KeltoParseResults>& mResults;
    std::shared_ptr<KeltoItemsTreeParseOptions> mOptions;
    std::shared_ptr<const KeltoHelper::ParseEnvironment> mEnvironment;
    // The stored paths held back in the current block, and whether any were.
    bool mReducePaths = false;
    bool mFoundPaths = false;
    KeltoDataRef mValue;  // the view each value is handed over in, moved from value to value
    std::vector<KeltoPathEntry> mExtItemRefs;
};

bool KeltoItemsTree::Open(const std::shared_ptr<FolderItem>& file) {
    if (file) {
        KeltoHelper::RaiseExc("Open() not supported here", "KeltoItemsTree");
    }
    return true;
}

std::shared_ptr<KeltoProcessing> KeltoItemsTree::Parse(
    const std::shared_ptr<KeltoProcessing>& processor, const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
    const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) {
    KeltoHelper::Assert(mode != IncludeExternals, "'IncludeExternals' is unsupported", "KeltoItemsTree.Parse");
    if (!processor) {
        throw NilObjectException("KeltoItemsTree.Parse: no processor");
    }
    if (!root) {
        throw NilObjectException("KeltoItemsTree.Parse: the tree has no root");
    }
    Replay replay(*this, *processor, results, options ? options : std::make_shared<KeltoItemsTreeParseOptions>(),
                  environment ? environment : std::make_shared<const KeltoHelper::ParseEnvironment>(mDefaultEncoding));
    replay.removeEditingInfos = options && (options->removeOldEditingInfos || options->removeAllEditingInfos);
    replay.Item(*root, mode);
    return processor;
}

void KeltoItemsTree::ParseSubTree(KeltoProcessing& processor, const std::shared_ptr<KeltoParseResults>& results,
                                  const std::shared_ptr<KeltoItem>& item) const {
    if (!item) {
        throw NilObjectException("KeltoItemsTree.ParseSubTree: no item");
    }
    Replay replay(*this, processor, results, std::make_shared<KeltoItemsTreeParseOptions>(),
                  std::make_shared<const KeltoHelper::ParseEnvironment>(item->CurrentEncoding()));
    processor.ProcessHeader(nullptr, results, replay.Environment(), nullptr, 0);
    replay.Item(*item, ParseMainFileOnly);
    processor.ProcessFinished();
}

std::shared_ptr<KeltoParsing> KeltoItemsTree::CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) {
    KeltoHelper::RaiseExc("unexpected call", "KeltoItemsTree.CloneForExternalsParsing", file);
}

bool KeltoItemsTree::LocateExternalItem(const std::string&, const std::string&, const std::vector<KeltoPathEntry>&,
                                        std::shared_ptr<FolderItem>&) {
    KeltoHelper::RaiseExc("unexpected call", "KeltoItemsTree.LocateExternalItem");
}
