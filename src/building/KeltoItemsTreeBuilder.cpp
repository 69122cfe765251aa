#include "building/KeltoItemsTreeBuilder.h"

#include <string_view>

#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoHelperEncodings.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "events/KeltoBlockHeader.h"
#include "foundation/Basics.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemFiller.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

KeltoItemsTreeBuilder::KeltoItemsTreeBuilder(bool reduce)
    : mReduceForExternalsOnly(reduce), mUTF8(TextEncoding::UTF8()) {}

KeltoItemsTreeBuilder::KeltoItemsTreeBuilder(const TextEncoding* encoding, bool useNewID, int32_t newID)
    : KeltoItemsTreeBuilder(false) {
    mUseNewID = useNewID;
    mNewID = newID;
    SetExportOptions(std::make_shared<KeltoExportOptions>(encoding, false));
}

namespace {

// Out of line: the check stays small where every value passes it.
[[noreturn]] void refuseEventOutsideStream() {
    throw NilObjectException("KeltoItemsTreeBuilder: event outside a stream (no ProcessHeader, or after ProcessFinished)");
}

}  // namespace

KeltoItemFiller& KeltoItemsTreeBuilder::filler() {
    if (!mFiller) {
        refuseEventOutsideStream();
    }
    return *mFiller;
}

void KeltoItemsTreeBuilder::updateValuePath() {
    if (!mFiller || mExportOptions || mIsEncryptedBlock || mSuppressItems != 0) {
        mValuePath = ValuePath::Other;
    } else {
        mValuePath = mTextScopes.empty() ? ValuePath::Plain : ValuePath::Texts;
    }
}

void KeltoItemsTreeBuilder::SetExportOptions(std::shared_ptr<KeltoExportOptions> options) {
    KeltoProcessingExportHelper::SetExportOptions(std::move(options));
    updateValuePath();
}

bool KeltoItemsTreeBuilder::hidden(int32_t itemType, uint32_t tag) const {
    return mIsEncryptedBlock && KeltoItem::HiddenInEncryptedBlock(itemType, tag);
}

std::string KeltoItemsTreeBuilder::nameOfBlock(const KeltoItem& block, const std::string& passedName) {
    if (!passedName.empty()) {
        return passedName;
    }
    const auto nameItem = block.ChildByTag(RBTag::Name, false);
    return nameItem ? nameItem->PrintableValue(nullptr, false) : "";
}

void KeltoItemsTreeBuilder::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                                          const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                          const std::shared_ptr<FolderItem>& file, int32_t format) {
    Assert(tree == nullptr, "tree has already been created", file);
    auto root = KeltoItem::Create(nullptr, KeltoItem::TypeZeRE, RBTag::ZeRE, false, false, nullptr, -1, -1);
    tree = KeltoItemsTree::Create(root, file, format, environment ? environment->CurrentEncoding() : nullptr);
    if (mReduceForExternalsOnly) {
        tree->MarkIncomplete();
    }
    HelperSetup(results, environment);
    mTextScopes.clear();
    mPendingTexts.clear();
    if (!mExportOptions && format == KeltoExportOptions::FormatXML) {
        mTextScopes.push_back({tree->DefaultProjectEncoding(), encodingDecided(), 0});
    }
    mFiller.emplace(*tree->RootItem());
    updateValuePath();
    // A view of the header's bytes, sharing its block.
    mFiller->SetRootData(header);
    for (const uint32_t fixed : KeltoItem::OrderSensitiveTags) {
        Assert(!KeltoHelper::IsSortableGroup(fixed), "must not be reordered: " + RBTag::ToStr(fixed));
    }
}

bool KeltoItemsTreeBuilder::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                       bool&, bool&) {
    Assert(header && header->len() >= KeltoBlockHeader::Length, "block header must be at least 32 bytes long");
    // A private copy: the caller's bytes (a view into a reader's file, or a tree's item) stay as
    // they are. Made in the builder's own room, which every block reuses; its words are written
    // unchecked, as it holds at least the header's 32 bytes.
    mHeaderCopy.assign(header->Bytes());
    char* const copy = mHeaderCopy.data();
    BigEndian::StoreUInt32(copy + KeltoBlockHeader::LengthOffset, 0);
    const uint32_t encryption = BigEndian::LoadUInt32(copy + KeltoBlockHeader::EncryptedOffset);
    if (encryption == 0) {
        for (const size_t offset : KeltoBlockHeader::ReservedOffsets) {
            BigEndian::StoreUInt32(copy + offset, 0);
        }
    }
    int32_t id = blockID;
    if (mUseNewID) {
        mUseNewID = false;
        id = mNewID;
        BigEndian::StoreUInt32(copy + KeltoBlockHeader::IDOffset, static_cast<uint32_t>(mNewID));
    }
    filler().AddCopying(KeltoItem::TypeBlok, tag, hidden(KeltoItem::TypeBlok, tag), mHeaderCopy, id, true);
    enterTextScope();
    mIsEncryptedBlock = encryption != 0;
    if (mReduceForExternalsOnly) {
        mSuppressGroups = true;
    }
    updateValuePath();
    return true;
}

void KeltoItemsTreeBuilder::GroupEnter(uint32_t tag, int32_t groupID) {
    if (mSuppressGroups) {
        Basics::Inc(mSuppressItems, 1);
        updateValuePath();
        return;
    }
    filler().Add(KeltoItem::TypeGrup, tag, hidden(KeltoItem::TypeGrup, tag), nullptr, groupID, true);
    enterTextScope();
}

inline void KeltoItemsTreeBuilder::noteInTextScope(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                                   const TextEncoding* encoding, KeltoItem& item) {
    if (itemType == KeltoItem::TypeStrn) {
        if (data && encoding == mUTF8 && RBTag::IsTextual(tag)) {
            // Its bytes are replaced once their encoding is known.
            const TextScope& scope = mTextScopes.back();
            if (scope.known) {
                settleText(tag, item, scope.encoding);
            } else {
                mPendingTexts.push_back({tag, Strings::IsASCII(data->Bytes()), &item});
            }
        }
    } else if (tag == RBTag::Enco && itemType == KeltoItem::TypeInt && data && data->len() == 4) {
        TextScope& scope = mTextScopes.back();
        scope.encoding = KeltoHelper::Encoding(data->AsInt());
        scope.known = true;
        settleTexts(mPendingTexts, scope.firstPending, scope.encoding);
    }
}

void KeltoItemsTreeBuilder::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                        const TextEncoding* encoding) {
    // A loading builder of a binary or text stream stores every value as received, visible but in
    // encrypted blocks: this path runs once per value of a project; what drops, hides, converts or
    // waits for an encoding stays out of it.
    if (mValuePath != ValuePath::Plain) [[unlikely]] {
        processOtherValue(itemType, tag, data, encoding);  // before this path saves its registers
        return;
    }
    mFiller->AddValue(itemType, tag, false, data);
}

void KeltoItemsTreeBuilder::processOtherValue(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                              const TextEncoding* encoding) {
    if (mValuePath == ValuePath::Texts) {
        // The value of an XML stream is made as on the plain path, then noted in its text scope.
        noteInTextScope(itemType, tag, data, encoding, mFiller->Add(itemType, tag, false, data, -1, false));
        return;
    }
    if (mSuppressItems != 0) {
        return;
    }
    if (mExportOptions || !mTextScopes.empty()) {
        processTextAware(itemType, tag, data, encoding);
        return;
    }
    filler().AddValue(itemType, tag, hidden(itemType, tag), data);
}

void KeltoItemsTreeBuilder::processTextAware(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                             const TextEncoding* encoding) {
    KeltoItemFiller& into = filler();
    const bool isHidden = hidden(itemType, tag);
    const TextEncoding* target = mExportOptions ? mExportOptions->encoding : nullptr;
    KeltoItem* item = nullptr;
    if (itemType == KeltoItem::TypeStrn && data && encoding && target && target != encoding && RBTag::IsTextual(tag)) {
        item = &into.AddCopying(itemType, tag, isHidden, target->FromUTF8(data->AsText(encoding)), -1, false);
    } else {
        item = &into.Add(itemType, tag, isHidden, data, -1, false);
    }
    if (!mTextScopes.empty()) {
        noteInTextScope(itemType, tag, data, encoding, *item);
    }
}

void KeltoItemsTreeBuilder::GroupLeave(uint32_t tag, int32_t) {
    if (mSuppressGroups) {
        Basics::Dec(mSuppressItems, 1);
        updateValuePath();
        return;
    }
    KeltoItemFiller& from = filler();
    const KeltoItem& group = from.Open();
    // The type check keeps a stray GroupLeave from closing a block of the same tag. (No Assert: its
    // file argument would be made and dropped for every group.)
    if (group.Type() != KeltoItem::TypeGrup || group.Tag() != tag) {
        raiseExc("internal error with group stack");
    }
    from.Close({});
    leaveTextScope();
}

void KeltoItemsTreeBuilder::BlockLeave(uint32_t, int32_t, const std::string& name, const std::shared_ptr<FolderItem>&) {
    mSuppressGroups = false;
    mSuppressItems = 0;
    mIsEncryptedBlock = false;
    updateValuePath();
    // A group left open would otherwise take the block's order value and the next block would nest in it.
    Assert(filler().Open().Type() == KeltoItem::TypeBlok, "internal error: tree in wrong state");
    const KeltoItem& block = filler().Close(name);
    leaveTextScope();
    if (parent) {
        const auto mainTree = parent->ItemsTree();
        if (!mainTree) {
            throw NilObjectException("KeltoItemsTreeBuilder: the parent builder has no tree to file the external in");
        }
        const std::string blockName = nameOfBlock(block, name);
        tree->SetExternalObjectName(blockName);
        mainTree->AddExternalItem(blockName, tree);
    }
}

void KeltoItemsTreeBuilder::ProcessFinished() {
    if (!tree) {
        throw NilObjectException("KeltoItemsTreeBuilder: ProcessFinished without ProcessHeader");
    }
    Assert(mFiller && mFiller->Depth() == 1, "internal error: tree in wrong state");
    mFiller->Finish();
    mFiller.reset();
    updateValuePath();
    // What waits now is the root's: the texts of the blocks without an 'Enco' of their own.
    if (mUndecidedTexts.empty()) {
        mUndecidedTexts.swap(mPendingTexts);
    } else {
        mUndecidedTexts.insert(mUndecidedTexts.end(), mPendingTexts.begin(), mPendingTexts.end());
        mPendingTexts.clear();
    }
    if (parent && !encodingDecided()) {
        // An external file parsed while its project's marks are still to come: the builder of the
        // project's own file settles what was read in the encoding not yet decided.
        parent->mUndecidedTexts.insert(parent->mUndecidedTexts.end(), mUndecidedTexts.begin(), mUndecidedTexts.end());
        mUndecidedTexts.clear();
    } else {
        settleDecidedEncoding();
    }
    parent = nullptr;
    tree->ClearDirtyState();
    Ready(tree);
}

bool KeltoItemsTreeBuilder::encodingDecided() const { return !parseEnv || parseEnv->EncodingDecided(); }

void KeltoItemsTreeBuilder::settleDecidedEncoding() {
    const TextEncoding* decided = currentEncoding();
    if (tree->DefaultProjectEncoding() != decided && parseEnv) {
        // The trees of the external files read in this parse are read in its encoding too.
        tree->SetDefaultProjectEncoding(decided);
        for (const auto& external : tree->Externals()) {
            external->SetDefaultProjectEncoding(decided);
        }
    }
    settleTexts(mUndecidedTexts, 0, decided);
}

std::shared_ptr<KeltoProcessing> KeltoItemsTreeBuilder::CloneForExternalsProcessing(
    const std::string&, const std::shared_ptr<FolderItem>&, const std::shared_ptr<KeltoItemsTree>&) {
    auto self = std::static_pointer_cast<KeltoItemsTreeBuilder>(weak_from_this().lock());
    if (!self) {
        throw NilObjectException("KeltoItemsTreeBuilder: a builder that clones must be held by a shared pointer");
    }
    auto clone = std::make_shared<KeltoItemsTreeBuilder>(mReduceForExternalsOnly);
    clone->parent = std::move(self);
    return clone;
}

void KeltoItemsTreeBuilder::ExternalsProcessingFinished() { parent = nullptr; }

void KeltoItemsTreeBuilder::Ready(const std::shared_ptr<KeltoItemsTree>&) {}

void KeltoItemsTreeBuilder::openTextScope() {
    mTextScopes.push_back({mTextScopes.back().encoding, false, mPendingTexts.size()});
}

void KeltoItemsTreeBuilder::closeTextScope() {
    // Without an 'Enco' of its own, the container's texts are read in its container's encoding:
    // they already lie behind its container's.
    mTextScopes.pop_back();
    TextScope& outer = mTextScopes.back();
    if (mTextScopes.size() == 1 && !outer.known && encodingDecided()) {
        // The project's marks have decided its default encoding early.
        outer.encoding = currentEncoding();
        outer.known = true;
    }
    if (outer.known) {
        settleTexts(mPendingTexts, outer.firstPending, outer.encoding);
    }
}

namespace {

// Texts read in no encoding or in UTF-8 keep the bytes they came with.
bool staysUTF8(const TextEncoding* encoding) { return !encoding || encoding == TextEncoding::UTF8(); }

}  // namespace

void KeltoItemsTreeBuilder::settleTexts(std::vector<PendingText>& texts, size_t first, const TextEncoding* encoding) {
    if (!staysUTF8(encoding)) {
        // An encoding that keeps ASCII leaves the ASCII texts as they came: their items stay untouched.
        const bool asciiStays = encoding->KeepsASCII();
        for (auto text = texts.begin() + static_cast<std::ptrdiff_t>(first); text != texts.end(); ++text) {
            if (!(text->ascii && asciiStays)) {
                convertText(text->tag, *text->item, *encoding);
            }
        }
    }
    texts.resize(first);
}

void KeltoItemsTreeBuilder::settleText(uint32_t tag, KeltoItem& item, const TextEncoding* encoding) {
    // ASCII reads the same in UTF-8 and in an encoding that keeps it: the bytes stay as they came.
    if (!staysUTF8(encoding) && !(encoding->KeepsASCII() && Strings::IsASCII(KeltoItemFiller::Bytes(item)))) {
        convertText(tag, item, *encoding);
    }
}

void KeltoItemsTreeBuilder::convertText(uint32_t tag, KeltoItem& item, const TextEncoding& encoding) {
    const std::string_view bytes = KeltoItemFiller::Bytes(item);
    const std::string converted = encoding.FromUTF8(bytes);
    if (encoding.ToUTF8(converted) != bytes) {
        // Converting would lose characters: better the text as it came than a damaged one.
        reportWarning("Text of '" + RBTag::ToStr(tag) + "' has characters that " + encoding.InternetName() +
                      " cannot hold; it stays in UTF-8: " + std::string(bytes));
        return;
    }
    KeltoItemFiller::ReplaceBytes(item, converted);
}
