/*
 * Ties a root item to its tree, files other trees below it and runs the recursive work over both
 * structures. Installing listeners, asking for dirt and clearing it go from a tree to its direct
 * externals, which pass the call on to theirs; this ends only because AddExternalItem refuses
 * cycles. VisitItems stays inside one tree, and Find is a searcher driven by that walk. The home
 * is state shared with the items: homeFor makes it on demand, and the destructor cuts its link
 * back to the tree.
 */
#include "model/KeltoItemsTree.h"

#include <utility>

#include "core/KeltoHelperExceptions.h"
#include "foundation/Exceptions.h"
#include "model/KeltoHelperItemSearch.h"
#include "model/KeltoItemStorage.h"
#include "platform/SystemLog.h"

std::shared_ptr<KeltoItemsTree> KeltoItemsTree::Create(std::shared_ptr<KeltoItem> root,
                                                       std::shared_ptr<FolderItem> file, int32_t format,
                                                       const TextEncoding* encoding) {
    auto tree = std::make_shared<KeltoItemsTree>(Private{}, std::move(root), std::move(file), format, encoding);
    // The link is set only after make_shared: while the constructor runs, no shared_ptr owns the
    // tree yet, so it could not hand out a handle to itself.
    if (tree->root) {
        tree->root->SetItemsTree(tree);
    }
    return tree;
}

KeltoItemsTree::KeltoItemsTree(Private, std::shared_ptr<KeltoItem> rootItem, std::shared_ptr<FolderItem> file,
                               int32_t format, const TextEncoding* encoding)
    : root(std::move(rootItem)), mOrigFileRef(std::move(file)), mOrigFormat(format), mDefaultEncoding(encoding) {}

KeltoItemsTree::~KeltoItemsTree() {
    // This body runs before the members are destroyed, so mStorage still holds its storage while
    // the home is written to.
    if (mHome) {
        mHome->tree = nullptr;
    }
}

KeltoItemHome* KeltoItemsTree::homeFor(KeltoItem& item) {
    if (!mHome) {
        // The first item to ask decides which storage the home is made in. The handle is kept
        // because mHome is a plain pointer into that storage.
        mStorage = item.storage().shared_from_this();
        mHome = mStorage->NewTreeHome(*this);
    } else {
        KeltoItemStorage::Join(*mHome->storage, item.storage());
    }
    return mHome;
}

const TextEncoding* KeltoItemsTree::NodeEncoding(const KeltoItem&) const noexcept { return mDefaultEncoding; }

void KeltoItemsTree::AddExternalItem(const std::string& name, const std::shared_ptr<KeltoItemsTree>& tree) {
    if (!tree) {
        throw NilObjectException("KeltoItemsTree.AddExternalItem: no tree given");
    }
    KeltoHelper::Assert(!theExternals.HasKey(name), "duplicate externals", "AddExternalItem");
    // If A holds B, filing A in B is refused, as A then holds the tree it would be filed in. The
    // return is needed because execution can go on after an ignored assertion.
    if (tree->isOrHolds(*this)) {
        Exceptions::Assert(false, "externals must not hold the tree they are filed in");
        return;
    }
    theExternals.SetValue(name, tree);
}

bool KeltoItemsTree::isOrHolds(const KeltoItemsTree& tree) const {
    if (this == &tree) {
        return true;
    }
    for (const auto& external : theExternals.Values()) {
        if (external->isOrHolds(tree)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<KeltoItemsTree> KeltoItemsTree::ExternalByName(const std::string& name) const {
    return theExternals.Lookup(name, nullptr);
}

std::vector<std::shared_ptr<KeltoItemsTree>> KeltoItemsTree::Externals() const { return theExternals.Values(); }

std::vector<std::shared_ptr<FolderItem>> KeltoItemsTree::FileRefs() const {
    // This tree's file goes in even when it is nullptr, so the file of external i is found at
    // index i + 1.
    std::vector<std::shared_ptr<FolderItem>> files{mOrigFileRef};
    for (const auto& external : Externals()) {
        files.push_back(external->OrigFileRef());
    }
    return files;
}

KeltoItemsTree::ChangeListenerRef KeltoItemsTree::SetChangeListener(ChangeListenerRef listener) {
    ChangeListenerRef old = std::exchange(mChangeListener, listener);
    for (const auto& external : Externals()) {
        // Each external returns its own previous listener, which is compared by identity.
        // AddExternalItem copies no listener, so a tree filed after one was installed differs here
        // unless it was given the same object.
        const bool sameAsOld = external->SetChangeListener(listener) == old;
        Exceptions::Assert(sameAsOld, "externals can only have one change listener at a time");
    }
    return old;
}

KeltoItemsTree::ErrorListenerRef KeltoItemsTree::SetErrorsListener(ErrorListenerRef listener) {
    ErrorListenerRef old = std::exchange(mErrorListener, listener);
    for (const auto& external : Externals()) {
        const bool sameAsOld = external->SetErrorsListener(listener) == old;
        Exceptions::Assert(sameAsOld, "externals can only have one error listener at a time");
    }
    return old;
}

void KeltoItemsTree::ReportChange(const KeltoChangeRecords* changes) const {
    if (!mChangeListener || !changes) {
        return;
    }
    // The listener is kept alive for the whole report, even if it replaces itself.
    const ChangeListenerRef listener = mChangeListener;
    // A listener installed halfway through gets nothing from this report; the remaining records
    // still go to the old one.
    for (const auto& change : *changes) {
        (*listener)(change);
    }
}

void KeltoItemsTree::ReportBadText(const KeltoItem& item, const std::string& text) const {
    if (const ErrorListenerRef listener = mErrorListener) {
        (*listener)(ErrorKind::BadText, item, text);
    }
}

bool KeltoItemsTree::IsDirty() const {
    Exceptions::Assert(!mIsIncomplete, "IsDirty got called on incomplete tree");
    if (!root) {
        throw NilObjectException("KeltoItemsTree.IsDirty: the tree has no root");
    }
    // The saved serial starts at 0, so a tree whose root has another number is dirty until the
    // first ClearDirtyState.
    if (root->SerialNumber() != mSavedSerial) {
        return true;
    }
    for (const auto& external : Externals()) {
        if (external->IsDirty()) {
            return true;
        }
    }
    return false;
}

void KeltoItemsTree::ClearDirtyState() {
    if (!root) {
        throw NilObjectException("KeltoItemsTree.ClearDirtyState: the tree has no root");
    }
    // Saved before the externals are visited, so if one of them throws for lack of a root, this
    // tree already counts as clean.
    mSavedSerial = root->SerialNumber();
    for (const auto& external : Externals()) {
        external->ClearDirtyState();
    }
}

void KeltoItemsTree::VisitItems(const ItemVisitor& visitor, const std::any& data) const {
    if (root) {
        visitChildren(*root, visitor, data);
    }
}

void KeltoItemsTree::visitChildren(const KeltoItem& item, const ItemVisitor& visitor, const std::any& data) {
    const KeltoChildList& children = item.Children(false);
    // The live list, read again at every step.
    for (size_t index = 0; index < children.size(); ++index) {
        const std::shared_ptr<KeltoItem> child = children[index]->Handle();
        // The handle keeps the child alive even if the visitor removes it from the tree. Children
        // are looked for after the visit, so those the visitor adds are walked too. Removing the
        // item at index 2 moves its successor there, and the walk goes on at 3 without seeing it.
        if (visitor(child, data) && child->HasChildren()) {
            visitChildren(*child, visitor, data);
        }
    }
}

KeltoItemList KeltoItemsTree::Find(const std::string& text, bool textOnly, KeltoSupport::SearchMode mode,
                                   bool findOne) const {
    KeltoHelper::ItemSearcher searcher(text, textOnly, mode, findOne);
    try {
        // The searcher is captured by reference, so its matches outlive the walk and can be
        // returned after an early end.
        VisitItems([&searcher](const std::shared_ptr<KeltoItem>& item,
                               const std::any& context) { return searcher.Visit(item, context); },
                   std::any());
    } catch (const KeltoHelper::SearchAbortException&) {
        // the searcher's own end of a find-one walk
    } catch (const EndException&) {
        // Handlers are tried in order, so this one must stand before the RuntimeException handler
        // to be sure that the program's end is passed on and not logged.
        throw;
    } catch (const RuntimeException& error) {
        SystemLog::DebugLog("KeltoItemsTree.Find: search ended early by " + Exceptions::Description(&error));
    }
    return searcher.Result();
}

const std::unordered_set<uint32_t>& KeltoItemsTree::EditorItemTags() {
    // Filled on the first call and constant afterwards; C++ runs this initialisation once even
    // when threads arrive together, so callers may keep the reference.
    static const std::unordered_set<uint32_t> tags = [] {
        std::unordered_set<uint32_t> set;
        for (const char* name :
             {"rEdt", "eSpt", "bPGp", "bPEl", "scKy", "lstH", "lstV", "stsr", "stsc", "ndsr", "ndsc"}) {
            set.insert(RBTag::ToUInt32(name));
        }
        return set;
    }();
    return tags;
}
