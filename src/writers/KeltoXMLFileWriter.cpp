#include "writers/KeltoXMLFileWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperEncodings.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "core/KeltoTagTranslator.h"
#include "core/RBTag.h"
#include "declarations/KeltoHelperDeclarations.h"
#include "events/KeltoBlockHeader.h"
#include "files/KeltoHelperPaths.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"

namespace {

using Index = KeltoBlockRecord::Index;
constexpr Index kNone = KeltoBlockRecord::None;

// Never written: a stored password, and two kinds of stored settings.
constexpr uint32_t kSuppressedTags[] = {RBTag::pasw, RBTag::Code("AChp"), RBTag::Code("OPSp")};

constexpr int32_t kMaxIndent = 44;
constexpr size_t kRectLength = 16;

const std::string kReducedVersion = "5.5.5";

// The names this writer writes besides those of the tag-name table, checked once.
const XmlWriter::Name kVersion("version");
const XmlWriter::Name kType("type");
const XmlWriter::Name kID("ID");
const XmlWriter::Name kNameAttribute("Name");
const XmlWriter::Name kFlags("Flags");
const XmlWriter::Name kCompatibility("Compatibility");
const XmlWriter::Name kShared("Shared");
const XmlWriter::Name kHeaderBytes("headerbytes");
const XmlWriter::Name kBytes("bytes");
const XmlWriter::Name kDeclaration("Declaration");
const XmlWriter::Name kComputedProperty("ComputedProperty");
const XmlWriter::Name kEncryptedProjectItem("EncryptedProjectItem");
const XmlWriter::Name kHex("Hex");
const XmlWriter::Name kRect("Rect");
const XmlWriter::Name kRectSides[] = {XmlWriter::Name("left"), XmlWriter::Name("top"), XmlWriter::Name("width"),
                                      XmlWriter::Name("height")};

// An integer as decimal text, in `room`.
std::string_view decimal(int64_t value, std::array<char, 24>& room) {
    const auto end = std::to_chars(room.data(), room.data() + room.size(), value).ptr;
    return {room.data(), static_cast<size_t>(end - room.data())};
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : separator) + parts[i];
    }
    return out;
}

int32_t int32At(std::string_view bytes, size_t offset) {
    return static_cast<int32_t>(BigEndian::ReadUInt32(bytes, offset));
}

// The bytes of a view handed over by an event.
std::optional<std::string_view> bytesOf(const KeltoDataRef* data) {
    if (!data) {
        return std::nullopt;
    }
    return data->Bytes();
}

}  // namespace

KeltoXMLFileWriter::KeltoXMLFileWriter(std::shared_ptr<KeltoExportOptions> options) {
    if (!options) {
        throw NilObjectException("KeltoXMLFileWriter: no export options");
    }
    SetExportOptions(std::move(options));
    readPropOrders();
    versionStr = mExportOptions->projectVersion;
    if (versionStr == kReducedVersion) {
        optionShortProp = true;
    } else if (!versionStr.empty()) {
        raiseExc("invalid version specified for xml export");
    }
}

KeltoXMLFileWriter::~KeltoXMLFileWriter() = default;

int32_t KeltoXMLFileWriter::FileFormat() const { return FormatCode; }

std::shared_ptr<KeltoProcessing> KeltoXMLFileWriter::newFileWriter(const std::shared_ptr<FolderItem>& file,
                                                                   int32_t format) {
    return KeltoSupport::NewFileWriter(file, format, mExportOptions);
}

void KeltoXMLFileWriter::requireBlock(const char* event) const {
    if (!mInBlock) {
        raiseExc(std::string(event) + " outside a block");
    }
}

// --- events ---

void KeltoXMLFileWriter::ProcessHeader(const KeltoDataRef*, const std::shared_ptr<KeltoParseResults>& results,
                                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                       const std::shared_ptr<FolderItem>& file, int32_t format) {
    HelperSetup(results, environment);
    Assert(!mStarted, "header already written");
    mStarted = true;
    mStreamIsXML = format == KeltoExportOptions::FormatXML;
    mStreamEncoding = environment ? environment->CurrentEncoding() : nullptr;
    prepareOutputFile(file, format);
    openOutputStream();

    missingTranslations.clear();
    indent = 0;
    textIsNonPrintable = 0;
    writeLine();
    mXml.StartElement(translate(RBTag::ZeRE, KeltoBlockRecord::None));
    mXml.Attribute(kVersion, versionStr);
    mXml.Text("");
}

bool KeltoXMLFileWriter::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                    bool&, bool&) {
    if (!mStarted) {
        raiseExc("BlockEnter without ProcessHeader");
    }
    Assert(!mInBlock, "BlockEnter inside a block");
    Assert(header && header->len() >= KeltoBlockHeader::Length, "block header must be at least 32 bytes long");
    // The header as a tree keeps it: no length, and in a plain block no reserved words.
    std::string bytes(header->Bytes());
    BinaryProjectFormat::SetWord(bytes, KeltoBlockHeader::LengthOffset, 0);
    mHeaderEncrypted = BigEndian::ReadUInt32(bytes, KeltoBlockHeader::EncryptedOffset) != 0;
    if (!mHeaderEncrypted) {
        for (const size_t offset : KeltoBlockHeader::ReservedOffsets) {
            BinaryProjectFormat::SetWord(bytes, offset, 0);
        }
    }
    mBlock.Start(tag, blockID, bytes);
    mInBlock = true;
    return true;
}

bool KeltoXMLFileWriter::hidden(int32_t itemType, uint32_t tag) const {
    return mHeaderEncrypted && KeltoItem::HiddenInEncryptedBlock(itemType, tag);
}

const TextEncoding* KeltoXMLFileWriter::keptEncoding(int32_t itemType, uint32_t tag, bool hasData,
                                                     const TextEncoding* encoding) const {
    // Textual values are read by the 'Enco' rules, except the UTF-8 texts of an XML project.
    const bool kept = mStreamIsXML && itemType == KeltoItem::TypeStrn && hasData && encoding == TextEncoding::UTF8() &&
                      RBTag::IsTextual(tag);
    return kept ? encoding : nullptr;
}

void KeltoXMLFileWriter::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                     const TextEncoding* encoding) {
    requireBlock("ProcessItem");
    if (!mFailed) {
        mBlock.AddValue(itemType, tag, bytesOf(data), keptEncoding(itemType, tag, data != nullptr, encoding),
                        hidden(itemType, tag));
    }
}

bool KeltoXMLFileWriter::ProcessBlockItems(const KeltoItem& block, const TextEncoding* encoding) {
    requireBlock("ProcessBlockItems");
    if (mFailed) {
        return false;
    }
    if (recordMembers(block, encoding)) {
        return true;
    }
    // A tree the events would refuse: they come, and say why.
    mBlock.ForgetMembers();
    return false;
}

bool KeltoXMLFileWriter::recordMembers(const KeltoItem& container, const TextEncoding* encoding) {
    const KeltoChildList& members = container.Children(false);
    for (size_t index = 0; index < members.size(); ++index) {
        const KeltoItem& member = *members[index];
        const int32_t type = member.Type();
        const uint32_t tag = member.Tag();
        switch (type) {
            case KeltoItem::TypeZeRE:
            case KeltoItem::TypeBlok:
                return false;
            case KeltoItem::TypeGrup:
                mBlock.OpenGroup(tag, hidden(type, tag));
                if (!recordMembers(member, encoding)) {
                    return false;
                }
                mBlock.CloseGroup(tag);
                break;
            default: {
                if (member.HasChildren()) {
                    return false;
                }
                const std::optional<std::string_view> bytes = member.DataBytes();
                mBlock.AddViewedValue(type, tag, bytes, keptEncoding(type, tag, bytes.has_value(), encoding),
                                      hidden(type, tag));
                break;
            }
        }
    }
    return true;
}

void KeltoXMLFileWriter::GroupEnter(uint32_t tag, int32_t) {
    requireBlock("GroupEnter");
    if (!mFailed) {
        mBlock.OpenGroup(tag, hidden(KeltoItem::TypeGrup, tag));
    }
}

void KeltoXMLFileWriter::GroupLeave(uint32_t tag, int32_t) {
    requireBlock("GroupLeave");
    if (!mFailed) {
        Assert(mBlock.CloseGroup(tag), "internal error with group stack");
    }
}

void KeltoXMLFileWriter::BlockLeave(uint32_t, int32_t, const std::string&, const std::shared_ptr<FolderItem>&) {
    requireBlock("BlockLeave");
    mInBlock = false;
    if (mFailed) {
        return;
    }
    Assert(mBlock.Finish(), "internal error: tree in wrong state");
    if (!mFirstBlock) {
        mFirstBlock.emplace(smartName(0), mBlock[0].tag);
    }
    writeBlock();
    writeOutputPiece(mXml.Output());
}

void KeltoXMLFileWriter::ProcessFinished() {
    if (!mStarted) {
        throw NilObjectException("KeltoXMLFileWriter: ProcessFinished without ProcessHeader");
    }
    Assert(!mInBlock, "internal error: tree in wrong state");
    if (!mFailed) {
        writeLine();
    }
    mXml.Finish();
    if (!missingTranslations.empty()) {
        reportWarning("These \"tag\" translations are missing (see notes in the KeltoTagTranslator module): " +
                      joined(missingTranslations, ", "));
    }
    writeAllOutput(mXml.Output());
    closeOutputStream();
    if (!mFailed) {
        finishOutputFile(mFirstBlock ? mFirstBlock->first : "", mFirstBlock ? mFirstBlock->second : 0);
    } else {
        reportWarning("The incomplete XML document was kept as \"" + mOutputFileRef->Name() +
                      "\"; no earlier file was replaced");
        keepIncompleteOutput();
    }
    SetMainProjectProcessor(nullptr, nullptr);
}

// --- one block ---

void KeltoXMLFileWriter::writeBlock() {
    computeEncodings();
    mWritingItem = kNone;
    const size_t rootDepth = mXml.Depth();
    try {
        mIsEncryptedBlock = mHeaderEncrypted || holdsPayloadsOnly(0);
        const std::string_view type =
            mIsEncryptedBlock ? "Encrypted" : translate(mBlock[0].tag, KeltoBlockRecord::Root).Text();
        startItemElement(translate(RBTag::Blok, KeltoBlockRecord::Root));
        mXml.Attribute(kType, type);
        std::array<char, 24> room;
        mXml.Attribute(kID, decimal(mBlock.BlockID(), room));
        mXml.Text("");
        bool pendingDecl = false;
        myProcessItems(0, pendingDecl);
        mXml.EndElement();
        return;
    } catch (const KeltoException& error) {
        reportError(error.Message());
    } catch (const RuntimeException& error) {
        reportError("An unexpected exception occured while exporting to XML: " + itemPath(mWritingItem) + " (" +
                    error.Message() + ")");
    }
    mFailed = true;
    while (mXml.Depth() > rootDepth) {
        mXml.EndElement();
    }
}

void KeltoXMLFileWriter::computeEncodings() {
    const size_t count = mBlock.Size();
    // Without 'Enco' items everything is read in the stream's encoding.
    bool marked = false;
    for (Index node = 1; node < count && !marked; ++node) {
        marked = mBlock[node].tag == RBTag::Enco;
    }
    if (!marked) {
        mSlotEncodings.assign(count, mStreamEncoding);
        return;
    }
    // The first 'Enco' of each container, which also names the encoding of the texts before it.
    std::vector<std::optional<const TextEncoding*>>& first = mFirstEncodings;
    first.assign(count, std::nullopt);
    const auto encodingOf = [&](Index node) -> std::optional<const TextEncoding*> {
        const auto& item = mBlock[node];
        if (item.tag != RBTag::Enco || item.type != KeltoItem::TypeInt || item.hidden || !item.hasValue ||
            item.valueLength != 4) {
            return std::nullopt;
        }
        return KeltoHelper::Encoding(int32At(mBlock.Value(node), 0));
    };
    for (Index node = 1; node < count; ++node) {
        if (const auto encoding = encodingOf(node); encoding && !first[mBlock[node].parent]) {
            first[mBlock[node].parent] = *encoding;
        }
    }
    mSlotEncodings.assign(count, nullptr);
    mSlotEncodings[0] = mStreamEncoding;
    // The containers open around the node, each with the encoding its next member is read in.
    std::vector<std::pair<Index, const TextEncoding*>>& open = mOpenEncodings;
    open.assign(1, {0, first[0].value_or(mStreamEncoding)});
    for (Index node = 1; node < count; ++node) {
        while (open.back().first != mBlock[node].parent) {
            open.pop_back();
        }
        if (const auto encoding = encodingOf(node)) {
            open.back().second = *encoding;
        }
        mSlotEncodings[node] = open.back().second;
        if (mBlock[node].type == KeltoItem::TypeGrup) {
            open.emplace_back(node, first[node].value_or(mSlotEncodings[node]));
        }
    }
}

void KeltoXMLFileWriter::myProcessItems(Index container, bool& pendingDecl) {
    // A control's members in the order of its class; any other container's as they came.
    std::vector<Index> ordered;
    bool replacePaths = false;
    std::shared_ptr<FolderItem> writtenFile;
    switch (mBlock[container].tag) {
        case RBTag::Ctrl: {
            // Without its class a control has no order table: its members keep their own order.
            const Index classItem = mBlock.ChildByTag(container, RBTag::ccls);
            if (classItem != kNone) {
                for (Index child = mBlock.FirstChild(container); child != kNone; child = mBlock.NextSibling(child)) {
                    ordered.push_back(child);
                }
                sortProperties(ordered, displayText(classItem, mSlotEncodings[classItem]));
            }
            break;
        }
        case RBTag::pExt:
        case RBTag::pEEx: {
            std::vector<KeltoPathEntry> stored;
            for (Index member = mBlock.FirstChild(container); member != kNone; member = mBlock.NextSibling(member)) {
                if (const uint32_t tag = mBlock[member].tag; pathTags.contains(tag)) {
                    const KeltoDataRef value(std::string(mBlock.Value(member)), nullptr);
                    stored.emplace_back(tag, storedPathValue(tag, mBlock[member].hasValue ? &value : nullptr));
                }
            }
            writtenFile = writtenExternalFor(smartName(container), stored, nullptr);
            replacePaths = writtenFile != nullptr;
            break;
        }
        default:
            break;
    }
    ++indent;
    if (!ordered.empty()) {
        for (const Index member : ordered) {
            myProcessItem(valueOf(member), pendingDecl, replacePaths);
        }
    } else {
        for (Index member = mBlock.FirstChild(container); member != kNone; member = mBlock.NextSibling(member)) {
            myProcessItem(valueOf(member), pendingDecl, replacePaths);
        }
    }
    if (replacePaths) {
        writeReplacedPaths(container, writtenFile, pendingDecl);
    }
    --indent;
    writeLine();
}

KeltoXMLFileWriter::Value KeltoXMLFileWriter::valueOf(Index node) const {
    const auto& item = mBlock[node];
    return {item.tag, item.type, mBlock.Value(node), item.hasValue, item.received, item.parent, node};
}

void KeltoXMLFileWriter::writeReplacedPaths(Index container, const std::shared_ptr<FolderItem>& written,
                                            bool& pendingDecl) {
    const auto folder = mOutputFileRef->Parent();
    if (!folder) {
        throw NilObjectException("KeltoXMLFileWriter: the output file has no folder");
    }
    std::string saveInfo;
    std::string absPath;
    std::string relPath;
    KeltoHelper::ComputePaths(written, folder, mExportOptions->newAliasFormat, saveInfo, absPath, relPath);
    const std::pair<uint32_t, const std::string*> paths[] = {
        {KeltoHelper::PathKind::Path, &absPath}, {KeltoHelper::PathKind::Ppth, &relPath}, {KeltoHelper::PathKind::Alis, &saveInfo}};
    for (const auto& [tag, text] : paths) {
        // Our own texts are UTF-8, whatever the container's 'Enco' says.
        myProcessItem({tag, KeltoItem::TypeStrn, *text, true, TextEncoding::UTF8(), container, kNone}, pendingDecl,
                      false);
    }
}

void KeltoXMLFileWriter::myProcessItem(const Value& item, bool& pendingDecl, bool replacePaths) {
    if (item.node != kNone) {
        mWritingItem = item.node;
    }
    if (mIsEncryptedBlock && item.type != KeltoItem::TypeNcry) {
        return;
    }
    const XmlWriter::Name* name = nullptr;
    if (pendingDecl && item.tag == RBTag::decl) {
        pendingDecl = false;
        name = &kDeclaration;
    }
    if ((replacePaths && pathTags.contains(item.tag)) || std::ranges::find(kSuppressedTags, item.tag) != std::end(kSuppressedTags)) {
        return;
    }
    switch (item.type) {
        case KeltoItem::TypeInt: {
            if (!item.hasValue) {
                throw NilObjectException("KeltoXMLFileWriter: integer without value");
            }
            std::array<char, 24> room;
            mXml.TextLine(lineBlanks(), translate(item.tag, item.parent),
                          decimal(KeltoDataRef::BytesAsInt(item.bytes), room));
            break;
        }
        case KeltoItem::TypeStrn: {
            const TextEncoding* const slot = item.node != kNone ? mSlotEncodings[item.node] : nullptr;
            const auto text = textIsNonPrintable > 0 ? std::nullopt : textOf(item, slot);
            const XmlWriter::Name& elementName = name ? *name : translate(item.tag, item.parent);
            if (text) {
                mXml.TextLine(lineBlanks(), elementName, *text);
            } else {
                startItemElement(elementName);
                mXml.Text("");
                writeHex(item.bytes);
                mXml.EndElement();
            }
            break;
        }
        case KeltoItem::TypeRect:
            startItemElement(translate(item.tag, item.parent));
            mXml.Text("");
            writeRect(item.hasValue, item.bytes);
            mXml.EndElement();
            break;
        case KeltoItem::TypeGrup:
            writeGroup(item.node);
            break;
        case KeltoItem::TypeNcry:
            Assert(mIsEncryptedBlock, "encrypted data inside unencrypted block");
            // The payload of a block, under the block's header.
            writeLine();
            mXml.StartElement(kEncryptedProjectItem);
            mXml.Attribute(kHeaderBytes, KeltoHelper::StrToHex(mBlock.Value(item.parent)));
            writeHex(item.bytes);
            mXml.EndElement();
            break;
        default:
            raiseUnknownValueType(item.type, item.tag);
    }
}

void KeltoXMLFileWriter::raiseUnknownValueType(int32_t type, uint32_t tag) const {
    raiseExc("unknown value type " + KeltoHelper::IntToStr4(static_cast<uint32_t>(type)) + " passed with tag " +
             RBTag::ToStr(tag));
}

void KeltoXMLFileWriter::writeGroup(Index group) {
    const uint32_t tag = mBlock[group].tag;
    const int32_t outerNonPrintable = textIsNonPrintable;
    if (tag == RBTag::Icon) {
        ++textIsNonPrintable;
    }
    const XmlWriter::Name& name = translate(tag, mBlock[group].parent);
    if (tag == RBTag::PDef) {
        writePropertyValue(group, name);
    } else {
        bool pendingDecl = false;
        PropertyForm property;
        if (tag == RBTag::Prop) {
            property = myProcessProperty(group);
            pendingDecl = property.computed;
        }
        startItemElement(property.computed ? kComputedProperty : name);
        if (property.compact) {
            mXml.Attribute(kFlags, property.flags);
            mXml.Attribute(kCompatibility, property.compatibility);
            if (property.shared == "1") {
                mXml.Attribute(kShared, "true");
            }
            mXml.Text("");
            mXml.Text(property.declaration);
        } else {
            mXml.Text("");
            myProcessItems(group, pendingDecl);
        }
        mXml.EndElement();
    }
    textIsNonPrintable = outerNonPrintable;
}

void KeltoXMLFileWriter::writePropertyValue(Index setting, const XmlWriter::Name& elementName) {
    const auto at = [&](uint32_t tag) {
        const Index index = mBlock.ChildByTag(setting, tag);
        if (index == kNone) {
            throw NilObjectException("KeltoXMLFileWriter: 'PDef' without '" + RBTag::ToStr(tag) + "'");
        }
        return index;
    };
    const Index nameAt = at(RBTag::name);
    const std::string_view name = attributeText(nameAt, "property name");
    const Index valueAt = at(RBTag::PVal);
    const auto& value = mBlock[valueAt];
    // A value written as text makes the setting one line.
    std::optional<std::string_view> text;
    std::array<char, 24> room;
    if (value.type == KeltoItem::TypeStrn) {
        text = textOf(valueOf(valueAt), mSlotEncodings[valueAt]);
    } else if (value.type == KeltoItem::TypeInt) {
        text = value.hasValue ? decimal(KeltoDataRef::BytesAsInt(mBlock.Value(valueAt)), room) : "";
    }
    if (text) {
        mXml.TextLine(lineBlanks(), elementName, kNameAttribute, name, *text);
        return;
    }
    startItemElement(elementName);
    mXml.Attribute(kNameAttribute, name);
    mXml.Text("");
    switch (value.type) {
        case KeltoItem::TypeStrn:
            writeHex(mBlock.Value(valueAt));
            break;
        case KeltoItem::TypeRect:
            writeRect(value.hasValue, mBlock.Value(valueAt));
            break;
        default:
            raiseUnknownValueType(value.type, RBTag::PVal);
    }
    mXml.EndElement();
}

KeltoXMLFileWriter::PropertyForm KeltoXMLFileWriter::myProcessProperty(Index property) {
    PropertyForm form;
    const Index declAt = mBlock.ChildByTag(property, RBTag::decl);
    if (declAt == kNone) {
        throw NilObjectException("KeltoXMLFileWriter: 'Prop' without 'decl'");
    }
    // The compact form reads back as the texts 'decl' and 'Comp' and the integers 'flag' and 'shrd'
    // (1 or 0), one each: a member it cannot carry exactly keeps the property in full.
    const auto exact = [&](Index member, int32_t type) -> std::optional<std::string> {
        if (mBlock[member].type != type) {
            return std::nullopt;
        }
        if (type == KeltoItem::TypeStrn) {
            const auto text = textOf(valueOf(member), mSlotEncodings[member]);
            return text ? std::optional<std::string>(*text) : std::nullopt;
        }
        return printableValue(member, nullptr);
    };
    const auto declaration = exact(declAt, KeltoItem::TypeStrn);
    form.declaration = declaration.value_or(displayText(declAt, mSlotEncodings[declAt]));
    bool full = !declaration;
    std::vector<uint32_t> carried;
    for (Index member = mBlock.FirstChild(property); member != kNone && !full; member = mBlock.NextSibling(member)) {
        const uint32_t tag = mBlock[member].tag;
        if (tag == RBTag::Enco) {
            continue;
        }
        if (tag == RBTag::decl || tag == RBTag::shrd || tag == RBTag::Comp || tag == RBTag::flag) {
            full = std::find(carried.begin(), carried.end(), tag) != carried.end();
            carried.push_back(tag);
            if (tag == RBTag::decl || full) {
                continue;
            }
            const auto text = exact(member, tag == RBTag::Comp ? KeltoItem::TypeStrn : KeltoItem::TypeInt);
            full = !text || (tag == RBTag::shrd && *text != "0" && *text != "1");
            (tag == RBTag::shrd ? form.shared : tag == RBTag::Comp ? form.compatibility : form.flags) = text.value_or("");
        } else if (tag == RBTag::sorc) {
            const std::string_view trimmed = KeltoHelper::Trimmed(form.declaration);
            for (Index line = mBlock.FirstChild(member); line != kNone && !full; line = mBlock.NextSibling(line)) {
                const std::string text = displayText(line, mSlotEncodings[line]);
                full = !text.empty() && !Strings::EqualsIgnoringCase(text, trimmed);
            }
        } else {
            form.computed = tag == RBTag::CPrg || tag == RBTag::CPrs;
            full = true;
        }
    }
    if (full) {
        if (optionShortProp) {
            reportWarning("Reduced information: " + describeItem(property, form.declaration));
        }
        return form;
    }
    form.declaration = *declaration;
    form.compact = true;
    return form;
}

void KeltoXMLFileWriter::startItemElement(const XmlWriter::Name& name) {
    writeLine();
    mXml.StartElement(name);
}

void KeltoXMLFileWriter::writeHex(std::string_view bytes) {
    mXml.StartElement(kHex);
    std::array<char, 24> room;
    mXml.Attribute(kBytes, decimal(static_cast<int64_t>(bytes.size()), room));
    mXml.Text(KeltoHelper::StrToHex(bytes));
    mXml.EndElement();
}

void KeltoXMLFileWriter::writeRect(bool hasValue, std::string_view bytes) {
    Assert(hasValue && bytes.size() == kRectLength, "len must be 16 for rects");
    std::array<int64_t, 4> sides;
    for (size_t i = 0; i < sides.size(); ++i) {
        sides[i] = int32At(bytes, i * 4);
    }
    mXml.IntegerElement(kRect, kRectSides, sides);
}

bool KeltoXMLFileWriter::holdsPayloadsOnly(Index container) const {
    if (!mBlock.HasChildOfType(container, KeltoItem::TypeNcry)) {
        return false;
    }
    for (Index child = mBlock.FirstChild(container); child != kNone; child = mBlock.NextSibling(child)) {
        if (mBlock[child].type != KeltoItem::TypeNcry) {
            return false;
        }
    }
    return true;
}

void KeltoXMLFileWriter::writeLine() { mXml.LineBreak(lineBlanks()); }

size_t KeltoXMLFileWriter::lineBlanks() const {
    // One blank per level.
    return static_cast<size_t>(std::clamp(indent, 0, kMaxIndent));
}

const XmlWriter::Name& KeltoXMLFileWriter::translateUncached(uint32_t tag, Index parent) {
    const KeltoTagTranslator::TagNames* table = &KeltoTagTranslator::TagToNameTranslations();
    const bool contextFree = !table->contexts.contains(tag);
    const std::string* name = nullptr;
    const std::string* ownName = nullptr;  // the tag's name outside any context
    uint32_t key = tag;
    for (Index node = parent;; node = mBlock.ParentOf(node)) {
        if (const auto found = table->names.find(key); found != table->names.end()) {
            name = &found->second;
        }
        if (!ownName) {
            ownName = name;
        }
        if (node == kNone) {
            break;
        }
        const auto context = table->contexts.find(key);
        if (context == table->contexts.end()) {
            break;
        }
        table = context->second.get();
        key = mBlock.TagOf(node);
    }
    // Readers map names back without context: a context's name that stands for another tag
    // ("ItemName", a constant's 'name', for a 'Name' in a constant) would read back as that tag.
    if (name && name != ownName &&
        KeltoTagTranslator::NameToTagTranslations().Lookup(*name, "") != RBTag::ToStr(tag)) {
        name = ownName;
    }
    if (!name || name->empty()) {
        const auto [unknown, isNew] = mUnknownNames.try_emplace(tag);
        if (isNew) {
            unknown->second = KeltoTagTranslator::UnknownTagName(tag);
            missingTranslations.push_back(RBTag::ToStr(tag));
        }
        name = &unknown->second;
    }
    // Each name is checked once, when first written.
    auto checked = mCheckedNames.find(name);
    if (checked == mCheckedNames.end()) {
        checked = mCheckedNames.emplace(name, XmlWriter::Name(*name)).first;
    }
    if (contextFree) {
        mNameCache[nameCacheSlot(tag)] = {tag, &checked->second};
    }
    return checked->second;
}

std::string KeltoXMLFileWriter::smartName(Index container) const {
    Index name = mBlock.ChildByTag(container, RBTag::Name);
    if (name == kNone) {
        name = mBlock.ChildByTag(container, RBTag::name);
    }
    if (name != kNone) {
        return printableValue(name, nullptr);
    }
    // An encrypted container that shows nothing but its payload.
    const bool encrypted = (container == 0 && mHeaderEncrypted) || mBlock.HasChildOfType(container, KeltoItem::TypeNcry);
    const bool named = encrypted && mBlock.FirstChild(container) != kNone && !mBlock.HasHiddenChild(container);
    return named ? "<encrypted>" : "";
}

std::string KeltoXMLFileWriter::itemPath(Index item) const {
    std::string path;
    for (Index node = item == kNone ? 0 : item; node != KeltoBlockRecord::Root; node = mBlock.ParentOf(node)) {
        const std::string step = node == 0 ? smartName(0) : RBTag::ToStr(mBlock[node].tag);
        path = path.empty() ? step : step + "/" + path;
    }
    return path.empty() ? "the project" : path;
}

std::string KeltoXMLFileWriter::describeItem(Index item, std::string text) const {
    for (Index node = item; node != KeltoBlockRecord::Root; node = mBlock.ParentOf(node)) {
        if (const Index name = mBlock.ChildByTag(node, RBTag::name); name != kNone) {
            text = printableValue(name, nullptr) + ":" + text;
        }
    }
    return text;
}

// --- texts ---

std::optional<std::string_view> KeltoXMLFileWriter::textOf(const Value& item, const TextEncoding* itemEncoding) const {
    const Scanned scanned = KeltoHelper::IsPrintableASCII(item.bytes) ? Scanned::PrintableASCII
                            : KeltoHelper::IsPrintable(item.bytes)    ? Scanned::Printable
                                                                      : Scanned::Nothing;
    if (scanned == Scanned::Nothing) {
        return std::nullopt;
    }
    const auto text = exactText(item, itemEncoding, scanned, mConvertedText);
    // A reader takes a text of blanks only for the empty text.
    if (text && !text->empty() && std::ranges::all_of(*text, [](char c) { return c == ' ' || c == '\t'; })) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string_view> KeltoXMLFileWriter::exactText(const Value& item, const TextEncoding* itemEncoding,
                                                              Scanned scanned, std::string& room) const {
    if (scanned == Scanned::Nothing && KeltoHelper::IsPrintableASCII(item.bytes)) {
        scanned = Scanned::PrintableASCII;
    }
    const bool ascii =
        scanned == Scanned::PrintableASCII || (scanned == Scanned::Nothing && Strings::IsASCII(item.bytes));
    const TextEncoding* const encoding = item.received ? item.received : itemEncoding;
    // Readers keep a value that is not textual as the document's UTF-8 bytes, and ASCII that the
    // encoding reads as ASCII is its own text: such bytes stand as text when XML holds them.
    if (!RBTag::IsTextual(item.tag) || ((!encoding || encoding->KeepsASCII()) && ascii)) {
        // Printable ASCII is made of characters XML holds.
        return scanned == Scanned::PrintableASCII || XmlWriter::CanHold(item.bytes)
                   ? std::optional<std::string_view>(item.bytes)
                   : std::nullopt;
    }
    return convertedText(item.bytes, encoding, room);
}

std::optional<std::string_view> KeltoXMLFileWriter::convertedText(std::string_view bytes,
                                                                  const TextEncoding* encoding,
                                                                  std::string& room) const {
    room = encoding ? encoding->ToUTF8(bytes) : std::string(bytes);
    if ((encoding && encoding->FromUTF8(room) != bytes) || !XmlWriter::CanHold(room)) {
        return std::nullopt;
    }
    return room;
}

std::string KeltoXMLFileWriter::printableValue(Index node, const TextEncoding* encoding) const {
    const auto& item = mBlock[node];
    if (!item.hasValue) {
        return "";
    }
    const std::string_view bytes = mBlock.Value(node);
    switch (item.type) {
        case KeltoItem::TypeInt:
            return KeltoDataRef::BytesAsIntString(bytes);
        case KeltoItem::TypeStrn:
            return KeltoDataRef::BytesAsText(bytes, encoding ? encoding : mStreamEncoding);
        case KeltoItem::TypeRect:
            if (bytes.size() >= kRectLength) {
                std::string text;
                for (size_t offset = 0; offset < kRectLength; offset += 4) {
                    text += (offset == 0 ? "" : ",") + KeltoHelper::MyStr(int32At(bytes, offset));
                }
                return text;
            }
            break;
        default:
            break;
    }
    return "$" + KeltoHelper::StrToHex(bytes);
}

std::string KeltoXMLFileWriter::displayText(Index node, const TextEncoding* itemEncoding) const {
    if (mBlock[node].type != KeltoItem::TypeStrn) {
        return printableValue(node, nullptr);
    }
    if (const auto text = textOf(valueOf(node), itemEncoding)) {
        return std::string(*text);
    }
    return printableValue(node, itemEncoding);
}

std::string_view KeltoXMLFileWriter::attributeText(Index node, const std::string& what) const {
    if (mBlock[node].type != KeltoItem::TypeStrn) {
        raiseExc(what + " is not a text: " + printableValue(node, nullptr));
    }
    const auto text = exactText(valueOf(node), mSlotEncodings[node], Scanned::Nothing, mConvertedAttribute);
    if (!text) {
        raiseExc(what + " holds characters that XML can not hold: " + printableValue(node, mSlotEncodings[node]));
    }
    return *text;
}
