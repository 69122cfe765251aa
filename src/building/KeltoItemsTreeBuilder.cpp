#include "building/KeltoItemsTreeBuilder.h"

#include <algorithm>
#include <string_view>

#include "building/KeltoExportOptions.h"
#include "foundation/Basics.h"
#include "model/KeltoBlockHeader.h"
#include "model/KeltoDataRef.h"
#include "model/KeltoHelperEncodings.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoHelperTags.h"
#include "model/KeltoHelperText.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "model/RBTag.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"

namespace {

// Items of an encrypted block that stay visible: what names and places the block.
constexpr uint32_t kHiddenExemptTags[] = {RBTag::Code("Name"), RBTag::Code("Cont"), RBTag::Code("bCls"),
                                          RBTag::Code("Supr"), RBTag::Code("Intr"), RBTag::Code("flag"),
                                          RBTag::Code("bNtr"), RBTag::Code("Comp")};

// Groups whose children keep their stored order; none of them may be sortable.
constexpr uint32_t kOrderFixedTags[] = {RBTag::Code("Ctrl"), RBTag::Code("CBhv"), RBTag::Code("MItm"),
                                        RBTag::Code("OTab"), RBTag::Code("AXCl")};

constexpr uint32_t kEncodingTag = RBTag::Code("Enco");
constexpr uint32_t kNameTag = RBTag::Code("Name");

bool isASCII(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void setWord(KeltoDataRef& header, size_t offset, uint32_t value) {
    header.ptr()->SetUInt32Value(header.ofs() + offset, value);
}

}  // namespace

KeltoItemsTreeBuilder::KeltoItemsTreeBuilder(bool reduce) : mReduceForExternalsOnly(reduce) {}

KeltoItemsTreeBuilder::KeltoItemsTreeBuilder(const TextEncoding* encoding, bool useNewID, int32_t newID)
    : KeltoItemsTreeBuilder(false) {
    mUseNewID = useNewID;
    mNewID = newID;
    SetExportOptions(std::make_shared<KeltoExportOptions>(encoding, false));
}

const std::shared_ptr<KeltoItem>& KeltoItemsTreeBuilder::container() const {
    if (!currItemContainer) {
        throw NilObjectException("KeltoItemsTreeBuilder: event outside a stream (no ProcessHeader, or after ProcessFinished)");
    }
    return currItemContainer;
}

std::shared_ptr<KeltoItem> KeltoItemsTreeBuilder::addItem(int32_t itemType, uint32_t tag, int32_t id,
                                                          std::shared_ptr<KeltoDataRef> data, bool makeCurrent) {
    const bool hidden =
        mIsEncryptedBlock && itemType != KeltoItem::TypeNcry && !KeltoHelper::IsOneOf(tag, kHiddenExemptTags);
    auto item = KeltoItem::Create(container(), itemType, tag, hidden, false, std::move(data), id, -1);
    if (makeCurrent) {
        currItemContainer = item;
    }
    return item;
}

std::optional<std::string> KeltoItemsTreeBuilder::getChildValue(std::initializer_list<uint32_t> tags,
                                                                const KeltoItem& item, bool* beyondASCII) {
    for (const uint32_t tag : tags) {
        if (const auto child = item.ChildByTag(tag, false)) {
            if (beyondASCII) {
                const auto& data = child->DataRef();
                *beyondASCII = child->Type() == KeltoItem::TypeStrn && data && !isASCII(data->AsBinaryString());
            }
            return child->PrintableValue(nullptr, false);
        }
    }
    return std::nullopt;
}

std::optional<std::string> KeltoItemsTreeBuilder::orderName(const KeltoItem& container, const std::string& passedName,
                                                            bool* beyondASCII) {
    if (container.Type() == KeltoItem::TypeBlok) {
        if (!passedName.empty()) {
            return passedName;
        }
        const auto name = getChildValue({kNameTag}, container, beyondASCII);
        return name && !name->empty() ? name : std::nullopt;
    }
    if (KeltoHelper::IsSortableGroup(container.Tag())) {
        return getChildValue({kNameTag, RBTag::Code("name"), RBTag::Code("decl")}, container, beyondASCII);
    }
    return std::nullopt;
}

void KeltoItemsTreeBuilder::finishContainerOrder(const std::shared_ptr<KeltoItem>& container,
                                                 const std::string& passedName) {
    bool beyondASCII = false;
    setContainerOrder(*container, orderName(*container, passedName, &beyondASCII));
    // Read in an encoding the marks may still change: read again when the stream has decided.
    if (beyondASCII && !encodingDecided()) {
        mUndecided.orders.push_back({container, passedName});
    }
}

void KeltoItemsTreeBuilder::setContainerOrder(KeltoItem& item, const std::optional<std::string>& name) {
    if (name) {
        item.theOrderValue = RBTag::ToStr(item.Tag()) + *name;
        return;
    }
    const std::string number = "000" + KeltoHelper::MyStr(int64_t{item.OwnIndex()} + 1);
    item.theOrderValue = RBTag::ToStr(item.Tag()) + number.substr(number.size() - 4);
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
    if (!mExportOptions && format == KeltoExportOptions::FormatXML) {
        mTextScopes.push_back({tree->DefaultProjectEncoding(), encodingDecided(), {}});
    }
    currItemContainer = tree->RootItem();
    // A view of the header's bytes; ProcessFinished clears the dirty state this change leaves.
    currItemContainer->SetData(header ? std::make_shared<KeltoDataRef>(header->SharedView()) : nullptr);
    for (const uint32_t fixed : kOrderFixedTags) {
        Assert(!KeltoHelper::IsSortableGroup(fixed), "must not be reordered: " + RBTag::ToStr(fixed));
    }
}

bool KeltoItemsTreeBuilder::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                       bool&, bool&) {
    Assert(header && header->len() >= KeltoBlockHeader::Length, "block header must be at least 32 bytes long");
    // A private copy: the caller's bytes (a view into a reader's file, or a tree's item) stay as they are.
    auto copy = std::make_shared<KeltoDataRef>(*header);
    setWord(*copy, KeltoBlockHeader::LengthOffset, 0);
    const uint32_t encryption = copy->UInt32Value(KeltoBlockHeader::EncryptedOffset);
    if (encryption == 0) {
        for (const size_t offset : KeltoBlockHeader::ReservedOffsets) {
            setWord(*copy, offset, 0);
        }
    }
    int32_t id = blockID;
    if (mUseNewID) {
        mUseNewID = false;
        id = mNewID;
        setWord(*copy, KeltoBlockHeader::IDOffset, static_cast<uint32_t>(mNewID));
    }
    addItem(KeltoItem::TypeBlok, tag, id, std::move(copy), true);
    enterTextScope();
    mIsEncryptedBlock = encryption != 0;
    if (mReduceForExternalsOnly) {
        mSuppressGroups = true;
    }
    return true;
}

void KeltoItemsTreeBuilder::GroupEnter(uint32_t tag, int32_t groupID) {
    if (mSuppressGroups) {
        Basics::Inc(mSuppressItems, 1);
        return;
    }
    addItem(KeltoItem::TypeGrup, tag, groupID, nullptr, true);
    enterTextScope();
}

void KeltoItemsTreeBuilder::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                        const TextEncoding* encoding) {
    mLastValueItem = nullptr;
    if (mSuppressItems != 0) {
        return;
    }
    // The item keeps a view of its own on the bytes received (the block is shared).
    std::shared_ptr<KeltoDataRef> value = data ? std::make_shared<KeltoDataRef>(data->SharedView()) : nullptr;
    const TextEncoding* target = mExportOptions ? mExportOptions->encoding : nullptr;
    if (itemType == KeltoItem::TypeStrn && data && encoding && target && target != encoding && RBTag::IsTextual(tag)) {
        value = std::make_shared<KeltoDataRef>(data->AsText(encoding), target);
    }
    // Its bytes are replaced in this very view once their encoding is known.
    const bool utf8Text = !mTextScopes.empty() && itemType == KeltoItem::TypeStrn && data &&
                          encoding == TextEncoding::UTF8() && RBTag::IsTextual(tag);
    const auto item = addItem(itemType, tag, -1, value, false);
    item->theOrderValue = static_cast<double>(item->OwnIndex());
    mLastValueItem = item.get();
    if (utf8Text) {
        TextScope& scope = mTextScopes.back();
        scope.pending.emplace_back(tag, std::move(value));
        if (scope.known) {
            settleTexts(scope.pending, scope.encoding);
        }
    } else if (!mTextScopes.empty() && tag == kEncodingTag && itemType == KeltoItem::TypeInt && data && data->len() == 4) {
        TextScope& scope = mTextScopes.back();
        scope.encoding = KeltoHelper::Encoding(data->AsInt());
        scope.known = true;
        settleTexts(scope.pending, scope.encoding);
    }
}

void KeltoItemsTreeBuilder::GroupLeave(uint32_t tag, int32_t) {
    if (mSuppressGroups) {
        Basics::Dec(mSuppressItems, 1);
        return;
    }
    const auto group = container();
    // The type check keeps a stray GroupLeave from closing a block of the same tag.
    Assert(group->Type() == KeltoItem::TypeGrup && group->Tag() == tag, "internal error with group stack");
    finishContainerOrder(group, "");
    leaveTextScope();
    currItemContainer = group->Parent();
}

void KeltoItemsTreeBuilder::BlockLeave(uint32_t, int32_t, const std::string& name, const std::shared_ptr<FolderItem>&) {
    mSuppressGroups = false;
    mSuppressItems = 0;
    mIsEncryptedBlock = false;
    const auto block = container();
    // A group left open would otherwise take the block's order value and the next block would nest in it.
    Assert(block->Type() == KeltoItem::TypeBlok, "internal error: tree in wrong state");
    const std::string blockName = orderName(*block, name, nullptr).value_or("");
    finishContainerOrder(block, name);
    leaveTextScope();
    if (parent) {
        const auto mainTree = parent->ItemsTree();
        if (!mainTree) {
            throw NilObjectException("KeltoItemsTreeBuilder: the parent builder has no tree to file the external in");
        }
        tree->SetExternalObjectName(blockName);
        mainTree->AddExternalItem(blockName, tree);
    }
    currItemContainer = block->Parent();
}

void KeltoItemsTreeBuilder::ProcessFinished() {
    if (!tree) {
        throw NilObjectException("KeltoItemsTreeBuilder: ProcessFinished without ProcessHeader");
    }
    Assert(currItemContainer == tree->RootItem(), "internal error: tree in wrong state");
    currItemContainer = nullptr;
    if (!mTextScopes.empty()) {
        mUndecided.texts.swap(mTextScopes.front().pending);
    }
    if (parent && !encodingDecided()) {
        // An external file parsed while its project's marks are still to come: the builder of the
        // project's own file settles what was read in the encoding not yet decided.
        parent->takeUndecided(std::move(mUndecided));
    } else {
        settleDecidedEncoding();
    }
    parent = nullptr;
    tree->ClearDirtyState();
    Ready(tree);
}

bool KeltoItemsTreeBuilder::encodingDecided() const { return !parseEnv || parseEnv->EncodingDecided(); }

void KeltoItemsTreeBuilder::takeUndecided(Undecided&& undecided) {
    auto& texts = mUndecided.texts;
    texts.insert(texts.end(), std::make_move_iterator(undecided.texts.begin()),
                 std::make_move_iterator(undecided.texts.end()));
    auto& orders = mUndecided.orders;
    orders.insert(orders.end(), std::make_move_iterator(undecided.orders.begin()),
                  std::make_move_iterator(undecided.orders.end()));
}

void KeltoItemsTreeBuilder::settleDecidedEncoding() {
    const TextEncoding* decided = currentEncoding();
    if (tree->DefaultProjectEncoding() != decided && parseEnv) {
        // The trees of the external files read in this parse are read in its encoding too.
        tree->SetDefaultProjectEncoding(decided);
        for (const auto& external : tree->Externals()) {
            external->SetDefaultProjectEncoding(decided);
        }
    }
    settleTexts(mUndecided.texts, decided);
    for (const auto& [container, passedName] : mUndecided.orders) {
        setContainerOrder(*container, orderName(*container, passedName, nullptr));
    }
    mUndecided.orders.clear();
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

void KeltoItemsTreeBuilder::enterTextScope() {
    if (!mTextScopes.empty()) {
        mTextScopes.push_back({mTextScopes.back().encoding, false, {}});
    }
}

void KeltoItemsTreeBuilder::leaveTextScope() {
    // The root's scope stays, also after a broken stream's stray leave.
    if (mTextScopes.size() < 2) {
        return;
    }
    TextScope closed = std::move(mTextScopes.back());
    mTextScopes.pop_back();
    // Without an 'Enco' of its own, the container's texts are read in its container's encoding.
    TextScope& outer = mTextScopes.back();
    outer.pending.insert(outer.pending.end(), std::make_move_iterator(closed.pending.begin()),
                         std::make_move_iterator(closed.pending.end()));
    if (mTextScopes.size() == 1 && !outer.known && encodingDecided()) {
        // The project's marks have decided its default encoding early.
        outer.encoding = currentEncoding();
        outer.known = true;
    }
    if (outer.known) {
        settleTexts(outer.pending, outer.encoding);
    }
}

void KeltoItemsTreeBuilder::settleTexts(std::vector<PendingText>& texts, const TextEncoding* encoding) {
    for (auto& [tag, value] : texts) {
        if (!encoding || encoding == TextEncoding::UTF8()) {
            continue;
        }
        const std::string text = value->AsBinaryString();
        const std::string bytes = encoding->FromUTF8(text);
        if (encoding->ToUTF8(bytes) != text) {
            // Converting would lose characters: better the text as it came than a damaged one.
            reportWarning("Text of '" + RBTag::ToStr(tag) + "' has characters that " + encoding->InternetName() +
                          " cannot hold; it stays in UTF-8: " + text);
            continue;
        }
        // The item holds this very view: it now reads the converted bytes.
        *value = KeltoDataRef(std::string_view(bytes), nullptr);
    }
    texts.clear();
}
