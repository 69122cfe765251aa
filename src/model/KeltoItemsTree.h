#pragma once
// One parsed project file: its root item with everything below it, the file it came from and its
// format code, the project's default text encoding and, for a main project, the trees of its
// external project items filed by name.
//
// The tree is also where items report to the outside: recorded changes go to its change
// listener, text values holding a NUL byte to its error listener. A tree and all trees filed
// below it share one change listener and one error listener, and the tree is dirty when anything
// in it or in its externals changed since ClearDirtyState.
//
// Ownership: the tree owns its root (a handle that keeps the root's storage, and so every item
// of the tree, alive) and its external trees; items link to the tree without owning it, through
// the home they share (KeltoItemStorage.h). Trees exist only as std::shared_ptr<KeltoItemsTree>,
// made by Create. Destroying a tree marks its home gone, in one step: items held elsewhere no
// longer link to it, nor to their parents, as after Release; nothing is walked.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "events/KeltoParsing.h"
#include "foundation/TextDict.h"
#include "model/KeltoItem.h"
#include "model/KeltoSupportSearchMode.h"

class FolderItem;
class KeltoItemStorage;
class TextEncoding;
struct KeltoItemHome;

class KeltoItemsTree : public KeltoParsing, public std::enable_shared_from_this<KeltoItemsTree> {
    struct Private {};  // keeps the constructor to Create

public:
    // Called once per change record, in order.
    using ItemChangeListener = std::function<void(const std::shared_ptr<KeltoItemChanger>& change)>;
    enum class ErrorKind : int32_t {
        BadText = 0,  // a text value that holds a NUL byte
    };
    using ItemErrorListener = std::function<void(ErrorKind kind, const KeltoItem& item, const std::string& text)>;
    // Called for an item with the walk's data; True goes on into the item's children.
    using ItemVisitor = std::function<bool(const std::shared_ptr<KeltoItem>& item, const std::any& data)>;

    // Listeners are held as shared objects: installing one on a tree installs the same object on
    // its externals, and two listeners are the same when they are the same object.
    using ChangeListenerRef = std::shared_ptr<const ItemChangeListener>;
    using ErrorListenerRef = std::shared_ptr<const ItemErrorListener>;

    // A tree around root (which may be nullptr), giving the root its tree link. `file` may be
    // nullptr; `format` is the file's format code (0 none, 1 binary, 2 XML, 3 text); `encoding`
    // the default project encoding, nullptr for none.
    static std::shared_ptr<KeltoItemsTree> Create(std::shared_ptr<KeltoItem> root, std::shared_ptr<FolderItem> file,
                                                  int32_t format, const TextEncoding* encoding);

    KeltoItemsTree(Private, std::shared_ptr<KeltoItem> root, std::shared_ptr<FolderItem> file, int32_t format,
                   const TextEncoding* encoding);
    ~KeltoItemsTree();
    KeltoItemsTree(const KeltoItemsTree&) = delete;
    KeltoItemsTree& operator=(const KeltoItemsTree&) = delete;

    const std::shared_ptr<KeltoItem>& RootItem() const noexcept { return root; }
    const std::shared_ptr<FolderItem>& OrigFileRef() const noexcept { return mOrigFileRef; }
    int32_t OrigFileFormat() const noexcept { return mOrigFormat; }
    const TextEncoding* DefaultProjectEncoding() const noexcept { return mDefaultEncoding; }
    // Replaces the default project encoding: the tree builder settles it when the parse that
    // decides it has ended (KeltoEncodingMarks).
    void SetDefaultProjectEncoding(const TextEncoding* encoding) noexcept { mDefaultEncoding = encoding; }
    // The encoding in which the values of item are read: the default project encoding.
    const TextEncoding* NodeEncoding(const KeltoItem& item) const noexcept;

    // Marks the tree as built in reduced mode, for good.
    void MarkIncomplete() noexcept { mIsIncomplete = true; }
    bool IsIncomplete() const noexcept { return mIsIncomplete; }

    // --- external trees ---

    // Files tree under name (names compare ignoring case). Raises KeltoException "duplicate
    // externals (in class: AddExternalItem)" for a name already filed, leaving the table as it was;
    // NilObjectException for a missing tree. Filing this tree, or a tree that has this one among
    // its externals, asserts and files nothing (it would make the externals a cycle).
    void AddExternalItem(const std::string& name, const std::shared_ptr<KeltoItemsTree>& tree);
    // The tree filed under name, or nullptr.
    std::shared_ptr<KeltoItemsTree> ExternalByName(const std::string& name) const;
    // The external trees in the order they were filed.
    std::vector<std::shared_ptr<KeltoItemsTree>> Externals() const;
    // This tree's file, then the file of each external tree in the order of Externals (only the
    // direct externals); nullptr for a tree without file.
    std::vector<std::shared_ptr<FolderItem>> FileRefs() const;
    // The name the replay gives to a block without a name of its own.
    void SetExternalObjectName(const std::string& name) override { theExtObjName = name; }

    // --- listeners and changes ---

    const ChangeListenerRef& ChangeListener() const noexcept { return mChangeListener; }
    // Installs listener (nullptr: none) here and on every external tree, and returns this tree's
    // previous one. An external tree that had another listener than this tree had is reported by
    // the assertion "externals can only have one change listener at a time"; it gets the new one
    // all the same.
    ChangeListenerRef SetChangeListener(ChangeListenerRef listener);
    // The same for the error listener ("externals can only have one error listener at a time").
    ErrorListenerRef SetErrorsListener(ErrorListenerRef listener);
    // Calls the change listener once per record, in order; nothing without listener or records.
    // A listener's exception passes to the caller.
    void ReportChange(const KeltoChangeRecords* changes) const;
    // Calls the error listener, if any, with ErrorKind::BadText.
    void ReportBadText(const KeltoItem& item, const std::string& text) const;

    // --- dirty state ---

    // True when the root's serial number changed since the last ClearDirtyState, or an external
    // tree is dirty. Asserts "IsDirty got called on incomplete tree" on an incomplete tree (after
    // Ignore it answers as usual). NilObjectException for a tree without root.
    bool IsDirty() const;
    // Takes the root's serial number as the clean state, here and in every external tree.
    // NilObjectException for a tree without root.
    void ClearDirtyState();

    // --- walking and searching ---

    // Calls visitor for every visible item below the root (not the root), depth first, children in
    // their stored order; it goes into an item's children when the visitor answers True. The live
    // child lists are walked by index, so a visitor that inserts or removes siblings changes the
    // walk accordingly. A visitor's exception ends the walk and passes to the caller.
    void VisitItems(const ItemVisitor& visitor, const std::any& data) const;
    // The visible items whose value matches text, in visiting order (see KeltoHelper::ItemSearcher).
    // With findOne the walk ends at the first match. A runtime exception of the system raised
    // during the walk ends it and the items found so far come back (it is written to the debug
    // log); the program's end and exceptions that are not the system's pass through.
    KeltoItemList Find(const std::string& text, bool textOnly, KeltoSupport::SearchMode mode, bool findOne) const;

    // The eleven tags of editor state that the replay can leave out: 'rEdt', 'eSpt', 'bPGp',
    // 'bPEl', 'scKy', 'lstH', 'lstV', 'stsr', 'stsc', 'ndsr', 'ndsc'. The same set on every call.
    static const std::unordered_set<uint32_t>& EditorItemTags();

    // --- replay as parse events (KeltoItemsTreeParse.cpp) ---
    //
    // The tree is a parser too: Parse sends the stream a reader of the project file would send,
    // normalised as the options ask. The replay never hands out the tree's own header bytes
    // (processors get copies) and changes the tree only in two ways: an external-reference
    // block's tag follows its stored external tree ('pEEx' when that tree holds an encrypted
    // block, else 'pExt'; not recorded), and modernizeConstructorNames renames old-style
    // constructors through recorded changes.

    // True for nullptr: the tree is already open. Any file raises KeltoException
    // "Open() not supported here (in class: KeltoItemsTree)".
    bool Open(const std::shared_ptr<FolderItem>& file) override;
    // Replays the tree into processor and returns it. Mode ParseStoredExternals first replays each
    // external tree (with mode ParseMainFileOnly) into a processor clone, made with the name the
    // tree is filed under (the name its reference blocks give it); IncludeExternals raises
    // KeltoException "'IncludeExternals' is unsupported (in class: KeltoItemsTree.Parse)" before any
    // event; every other mode replays this tree alone. nullptr options: all off; nullptr
    // environment: one of the default project encoding. Problems the replay survives (stored paths
    // that lead nowhere) go to results' errors. NilObjectException for a missing processor or root,
    // and for a path reduction in a tree without file. A processor's exception passes through; no
    // further event is sent (a clone still gets ExternalsProcessingFinished).
    std::shared_ptr<KeltoProcessing> Parse(const std::shared_ptr<KeltoProcessing>& processor,
                                           const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                                           const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
                                           const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) override;
    // Both raise KeltoException "unexpected call": a tree keeps its externals already parsed.
    std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) override;
    bool LocateExternalItem(const std::string& name, const std::string& fileName,
                            const std::vector<KeltoPathEntry>& paths, std::shared_ptr<FolderItem>& file) override;
    bool CanParseExternals() const override { return true; }
    bool CanOpen(const std::shared_ptr<FolderItem>& file) override { return file == nullptr; }
    int32_t InputFormat() const override { return mOrigFormat; }
    bool IsMainPrjFile() const override { return false; }

    // A complete stream for item (a block, group or value of this tree) alone, with default
    // options and an environment of the tree's encoding: ProcessHeader without header, file or
    // format, the item's events, ProcessFinished. What copying through a tree builder replays.
    void ParseSubTree(KeltoProcessing& processor, const std::shared_ptr<KeltoParseResults>& results,
                      const std::shared_ptr<KeltoItem>& item) const;

private:
    // The state of one replay (KeltoItemsTreeParse.cpp).
    class Replay;

    static void visitChildren(const KeltoItem& item, const ItemVisitor& visitor, const std::any& data);
    friend class KeltoItem;
    // The home this tree's items share, made in the item's storage on first use (the storages are
    // joined when it lies in another).
    KeltoItemHome* homeFor(KeltoItem& item);
    // Whether tree is this tree or holds it among its externals, at any depth.
    bool isOrHolds(const KeltoItemsTree& tree) const;

    std::shared_ptr<KeltoItem> root;
    std::shared_ptr<FolderItem> mOrigFileRef;
    TextDict<std::shared_ptr<KeltoItemsTree>> theExternals;
    std::string theExtObjName;
    ChangeListenerRef mChangeListener;
    int32_t mSavedSerial = 0;
    int32_t mOrigFormat = 0;
    const TextEncoding* mDefaultEncoding = nullptr;
    ErrorListenerRef mErrorListener;
    bool mIsIncomplete = false;
    KeltoItemHome* mHome = nullptr;  // lives in mStorage, or the storage it was joined into
    std::shared_ptr<KeltoItemStorage> mStorage;
};
