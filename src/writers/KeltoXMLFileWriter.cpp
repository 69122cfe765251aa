#include "writers/KeltoXMLFileWriter.h"

#include <algorithm>
#include <optional>

#include "building/KeltoExportOptions.h"
#include "model/KeltoDataRef.h"
#include "model/KeltoException.h"
#include "model/KeltoHelperDeclarations.h"
#include "model/KeltoHelperEncodings.h"
#include "model/KeltoHelperPaths.h"
#include "model/KeltoHelperTags.h"
#include "model/KeltoHelperText.h"
#include "model/KeltoItemsTree.h"
#include "model/KeltoTagTranslator.h"
#include "model/RBTag.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "platform/XmlDocument.h"
#include "readers/KeltoSupport.h"

namespace {

constexpr uint32_t kBlok = RBTag::Code("Blok");
constexpr uint32_t kCtrl = RBTag::Code("Ctrl");
constexpr uint32_t kPDef = RBTag::Code("PDef");
constexpr uint32_t kProp = RBTag::Code("Prop");
constexpr uint32_t kPExt = RBTag::Code("pExt");
constexpr uint32_t kPEEx = RBTag::Code("pEEx");
constexpr uint32_t kIcon = RBTag::Code("Icon");
constexpr uint32_t kEnco = RBTag::Code("Enco");
constexpr uint32_t kDecl = RBTag::Code("decl");
constexpr uint32_t kName = RBTag::Code("name");
constexpr uint32_t kPVal = RBTag::Code("PVal");
constexpr uint32_t kCcls = RBTag::Code("ccls");
constexpr uint32_t kShrd = RBTag::Code("shrd");
constexpr uint32_t kComp = RBTag::Code("Comp");
constexpr uint32_t kFlag = RBTag::Code("flag");
constexpr uint32_t kSorc = RBTag::Code("sorc");
constexpr uint32_t kCPrg = RBTag::Code("CPrg");
constexpr uint32_t kCPrs = RBTag::Code("CPrs");

constexpr int32_t kMaxIndent = 44;
constexpr size_t kRectLength = 16;

const std::string kReducedVersion = "5.5.5";

std::string bytesOf(const KeltoItem& item) { return item.DataRef() ? item.DataRef()->AsBinaryString() : ""; }

bool isEncodingItem(const KeltoItem& item) {
    return item.Tag() == kEnco && item.Type() == KeltoItem::TypeInt && item.DataRef() && item.DataRef()->len() == 4;
}

// The encoding that each member's values are read in: the last 'Enco' member before it, else the
// first 'Enco' member, else `inherited`.
std::vector<const TextEncoding*> memberEncodings(const KeltoItemList& members, const TextEncoding* inherited) {
    const auto first = std::find_if(members.begin(), members.end(), [](const auto& m) { return isEncodingItem(*m); });
    const TextEncoding* current = first == members.end() ? inherited : KeltoHelper::Encoding((*first)->DataRef()->AsInt());
    std::vector<const TextEncoding*> encodings;
    encodings.reserve(members.size());
    for (const auto& member : members) {
        if (isEncodingItem(*member)) {
            current = KeltoHelper::Encoding(member->DataRef()->AsInt());
        }
        encodings.push_back(current);
    }
    return encodings;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : separator) + parts[i];
    }
    return out;
}

}  // namespace

KeltoXMLFileWriter::KeltoXMLFileWriter(std::shared_ptr<KeltoExportOptions> options) : KeltoItemsTreeBuilder(false) {
    if (!options) {
        throw NilObjectException("KeltoXMLFileWriter: no export options");
    }
    SetExportOptions(std::move(options));
    readPropOrders();
    suppressedTags = {RBTag::Code("pasw"), RBTag::Code("AChp"), RBTag::Code("OPSp")};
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

std::shared_ptr<KeltoProcessing> KeltoXMLFileWriter::CloneForExternalsProcessing(
    const std::string& name, const std::shared_ptr<FolderItem>& file, const std::shared_ptr<KeltoItemsTree>& externalTree) {
    return KeltoProcessingExportHelper::CloneForExternalsProcessing(name, file, externalTree);
}

void KeltoXMLFileWriter::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                       const std::shared_ptr<FolderItem>& file, int32_t format) {
    KeltoItemsTreeBuilder::ProcessHeader(header, results, environment, file, format);
    mStreamIsXML = format == KeltoExportOptions::FormatXML;
    // The document is written when the stream ends; its input is one of the export's from now on.
    noteInputOfExport(file);
}

void KeltoXMLFileWriter::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                     const TextEncoding* encoding) {
    // Without an encoding the builder keeps the bytes as they are; which encoding they are in is
    // decided when they are written.
    KeltoItemsTreeBuilder::ProcessItem(itemType, tag, data, nullptr);
    if (itemType != KeltoItem::TypeStrn || !data || !encoding) {
        return;
    }
    // Textual values are read by the 'Enco' rules, except the UTF-8 texts of an XML project.
    const KeltoItem* item = lastValueItem();
    if (item && (!RBTag::IsTextual(tag) || (mStreamIsXML && encoding == TextEncoding::UTF8()))) {
        mReceivedEncodings[item->DataRef().get()] = encoding;
    }
}

void KeltoXMLFileWriter::Ready(const std::shared_ptr<KeltoItemsTree>& finishedTree) { myProcessAll(finishedTree); }

// --- the document ---

void KeltoXMLFileWriter::myProcessAll(const std::shared_ptr<KeltoItemsTree>& itemsTree) {
    const auto& root = itemsTree->RootItem();
    prepareOutputFile(itemsTree->OrigFileRef(), itemsTree->OrigFileFormat());

    missingTranslations.clear();
    indent = 0;
    textIsNonPrintable = 0;
    xmlDoc = std::make_unique<XmlDocument>();
    currXMLItem = &xmlDoc->Document();

    currXMLItem = &writeItem(*root, "", "");
    currXMLItem->SetAttribute("version", versionStr);
    const bool complete = writeBlocks(*root);
    if (!missingTranslations.empty()) {
        reportWarning("These \"tag\" translations are missing (see notes in the KeltoTagTranslator module): " +
                      joined(missingTranslations, ", "));
    }

    openOutputStream();
    writeOutput(xmlDoc->ToString());
    closeOutputStream();
    if (complete) {
        const auto& blocks = root->Children(false);
        const auto first = blocks.empty() ? nullptr : blocks.front();
        finishOutputFile(first ? first->SmartName() : "", first ? first->Tag() : 0);
    } else {
        reportWarning("The incomplete XML document was kept as \"" + mOutputFileRef->Name() +
                      "\"; no earlier file was replaced");
        keepIncompleteOutput();
    }
    SetMainProjectProcessor(nullptr, nullptr);
}

bool KeltoXMLFileWriter::writeBlocks(const KeltoItem& root) {
    XmlNode* rootElement = currXMLItem;
    try {
        const TextEncoding* defaultEncoding = root.ItemsTree() ? root.ItemsTree()->DefaultProjectEncoding() : nullptr;
        // A copy: writing appends path items to reference blocks, never blocks to the root.
        for (const auto& block : KeltoItemList(root.Children(false))) {
            currXMLItem = &writeItem(*block, "", "");
            const std::string type = block->IsEncryptedBlock() ? "Encrypted" : translate(*block, block->Tag());
            currXMLItem->SetAttribute("type", type);
            currXMLItem->SetAttribute("ID", KeltoHelper::MyStr(block->ID()));
            mContainerEncoding = defaultEncoding;
            myProcessItems(block, true);
            currXMLItem = currXMLItem->Parent();
        }
        writeLine();
        return true;
    } catch (const KeltoException& error) {
        reportError(error.Message());
    } catch (const RuntimeException& error) {
        reportError("An unexpected exception occured while exporting to XML: " + itemPath(mWritingItem.lock()) + " (" +
                    error.Message() + ")");
    }
    currXMLItem = rootElement;
    return false;
}

void KeltoXMLFileWriter::myProcessItems(const std::shared_ptr<KeltoItem>& item, bool isBlock) {
    bool pendingDecl = false;
    bool replacePaths = false;
    std::shared_ptr<FolderItem> writtenFile;
    if (isBlock) {
        mIsEncryptedBlock = item->IsEncryptedBlock();
    }
    const KeltoItemList& live = item->Children(false);
    const std::vector<const TextEncoding*> encodings = memberEncodings(live, mContainerEncoding);
    KeltoItemList members = live;
    std::vector<const TextEncoding*> memberEncoding = encodings;

    switch (item->Tag()) {
        case kCtrl: {
            // Without its class a control has no order table: its members keep their own order.
            const auto classItem = item->ChildByTag(kCcls, false);
            if (!classItem) {
                break;
            }
            const auto at = static_cast<size_t>(item->IndexOfChild(classItem));
            sortProperties(members, displayText(*classItem, encodings[at]));
            for (size_t i = 0; i < members.size(); ++i) {
                memberEncoding[i] = encodings[static_cast<size_t>(item->IndexOfChild(members[i]))];
            }
            break;
        }
        case kPDef:
            writePropertyValue(*item);
            return;
        case kProp:
            if (myProcessProperty(*item, pendingDecl)) {
                return;
            }
            break;
        case kPExt:
        case kPEEx: {
            uint32_t writtenTag = 0;
            replacePaths = getWrittenFile(item->SmartName(), writtenFile, writtenTag);
            break;
        }
        default:
            break;
    }

    const TextEncoding* inherited = mContainerEncoding;
    ++indent;
    for (size_t i = 0; i < members.size(); ++i) {
        mContainerEncoding = memberEncoding[i];
        myProcessItem(members[i], pendingDecl, replacePaths);
    }
    mContainerEncoding = inherited;
    if (replacePaths) {
        writeReplacedPaths(item, writtenFile, pendingDecl);
    }
    --indent;
    writeLine();
}

void KeltoXMLFileWriter::writeReplacedPaths(const std::shared_ptr<KeltoItem>& block,
                                            const std::shared_ptr<FolderItem>& written, bool& pendingDecl) {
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
        auto data = std::make_shared<KeltoDataRef>(*text, nullptr);
        // Our own texts are UTF-8, whatever the item's 'Enco' says.
        mReceivedEncodings[data.get()] = TextEncoding::UTF8();
        const auto item = KeltoItem::Create(block, KeltoItem::TypeStrn, tag, false, true, std::move(data), -1, -1);
        myProcessItem(item, pendingDecl, false);
    }
}

void KeltoXMLFileWriter::myProcessItem(const std::shared_ptr<KeltoItem>& item, bool& pendingDecl, bool replacePaths) {
    mWritingItem = item;
    const int32_t type = item->Type();
    if (mIsEncryptedBlock && type != KeltoItem::TypeNcry) {
        return;
    }
    std::string name;
    if (pendingDecl && item->Tag() == kDecl) {
        pendingDecl = false;
        name = "Declaration";
    }
    if ((replacePaths && pathTags.contains(item->Tag())) || suppressedTags.contains(item->Tag())) {
        return;
    }
    switch (type) {
        case KeltoItem::TypeInt:
            if (!item->DataRef()) {
                throw NilObjectException("KeltoXMLFileWriter: integer without value");
            }
            writeItem(*item, item->DataRef()->AsIntString(), "");
            break;
        case KeltoItem::TypeStrn: {
            const auto text = textIsNonPrintable > 0 ? std::nullopt : textOf(*item, mContainerEncoding);
            if (text) {
                writeItem(*item, *text, name);
            } else {
                appendHex(writeItem(*item, "", name), bytesOf(*item));
            }
            break;
        }
        case KeltoItem::TypeRect: {
            const auto& data = item->DataRef();
            Assert(data && data->len() == kRectLength, "len must be 16 for rects");
            XmlNode& rect = xmlDoc->CreateElement("Rect");
            const char* const sides[] = {"left", "top", "width", "height"};
            for (size_t i = 0; i < 4; ++i) {
                rect.SetAttribute(sides[i], KeltoHelper::MyStr(static_cast<int32_t>(data->UInt32Value(i * 4))));
            }
            writeItem(*item, "", "").AppendChild(rect);
            break;
        }
        case KeltoItem::TypeGrup: {
            const int32_t outerNonPrintable = textIsNonPrintable;
            if (item->Tag() == kIcon) {
                ++textIsNonPrintable;
            }
            currXMLItem = &writeItem(*item, "", "");
            myProcessItems(item, false);
            textIsNonPrintable = outerNonPrintable;
            currXMLItem = currXMLItem->Parent();
            break;
        }
        case KeltoItem::TypeNcry: {
            Assert(mIsEncryptedBlock, "encrypted data inside unencrypted block");
            const auto block = item->Parent();
            if (!block || !block->DataRef()) {
                throw NilObjectException("KeltoXMLFileWriter: encrypted data without block header");
            }
            writeLine();
            XmlNode& encrypted = currXMLItem->AppendChild(xmlDoc->CreateElement("EncryptedProjectItem"));
            encrypted.SetAttribute("headerbytes", block->DataRef()->AsHexString());
            appendHex(encrypted, bytesOf(*item));
            break;
        }
        default:
            raiseExc("unknown value type " + KeltoHelper::IntToStr4(static_cast<uint32_t>(type)) + " passed with tag " +
                     RBTag::ToStr(item->Tag()));
    }
}

void KeltoXMLFileWriter::writePropertyValue(const KeltoItem& item) {
    const KeltoItemList& members = item.Children(false);
    const auto encodings = memberEncodings(members, mContainerEncoding);
    const auto at = [&](uint32_t tag) {
        const int32_t index = KeltoItem::ChildIndexByTag(tag, members);
        if (index < 0) {
            throw NilObjectException("KeltoXMLFileWriter: 'PDef' without '" + RBTag::ToStr(tag) + "'");
        }
        return static_cast<size_t>(index);
    };
    const size_t nameAt = at(kName);
    currXMLItem->SetAttribute("Name", attributeText(displayText(*members[nameAt], encodings[nameAt]), "property name"));
    const size_t valueAt = at(kPVal);
    const KeltoItem& value = *members[valueAt];
    if (value.Type() == KeltoItem::TypeStrn) {
        if (const auto text = textOf(value, encodings[valueAt])) {
            currXMLItem->AppendChild(xmlDoc->CreateTextNode(*text));
        } else {
            appendHex(*currXMLItem, bytesOf(value));
        }
    } else {
        currXMLItem->AppendChild(xmlDoc->CreateTextNode(value.PrintableValue(nullptr, false)));
    }
}

bool KeltoXMLFileWriter::myProcessProperty(const KeltoItem& item, bool& isComputed) {
    isComputed = false;
    const KeltoItemList& members = item.Children(false);
    const auto encodings = memberEncodings(members, mContainerEncoding);
    const int32_t declAt = KeltoItem::ChildIndexByTag(kDecl, members);
    if (declAt < 0) {
        throw NilObjectException("KeltoXMLFileWriter: 'Prop' without 'decl'");
    }
    // A text the compact form cannot carry exactly keeps the property in full.
    const auto exact = [&](size_t index) -> std::optional<std::string> {
        const KeltoItem& member = *members[index];
        if (member.Type() == KeltoItem::TypeStrn) {
            return textOf(member, encodings[index]);
        }
        return member.PrintableValue(nullptr, false);
    };
    const auto declaration = exact(static_cast<size_t>(declAt));
    const std::string declText = declaration.value_or(displayText(*members[static_cast<size_t>(declAt)],
                                                                  encodings[static_cast<size_t>(declAt)]));
    std::string flags;
    std::string compatibility;
    std::string shared;
    bool full = !declaration;
    for (size_t i = 0; i < members.size() && !full; ++i) {
        const KeltoItem& member = *members[i];
        const uint32_t tag = member.Tag();
        if (tag == kEnco || tag == kDecl) {
            continue;
        }
        if (tag == kShrd || tag == kComp || tag == kFlag) {
            const auto text = exact(i);
            full = !text;
            (tag == kShrd ? shared : tag == kComp ? compatibility : flags) = text.value_or("");
        } else if (tag == kSorc) {
            const std::string_view trimmed = KeltoHelper::Trimmed(declText);
            const auto lineEncodings = memberEncodings(member.Children(false), encodings[i]);
            for (size_t line = 0; line < member.Children(false).size() && !full; ++line) {
                const std::string text = displayText(*member.Children(false)[line], lineEncodings[line]);
                full = !text.empty() && !Strings::EqualsIgnoringCase(text, trimmed);
            }
        } else {
            isComputed = tag == kCPrg || tag == kCPrs;
            full = true;
        }
    }
    if (isComputed) {
        currXMLItem->SetName("ComputedProperty");
    }
    if (full) {
        if (optionShortProp) {
            reportWarning("Reduced information: " + describeItem(item, declText));
        }
        return false;
    }
    currXMLItem->AppendChild(xmlDoc->CreateTextNode(*declaration));
    currXMLItem->SetAttribute("Flags", flags);
    currXMLItem->SetAttribute("Compatibility", compatibility);
    if (!shared.empty() && shared != "0") {
        currXMLItem->SetAttribute("Shared", "true");
    }
    return true;
}

XmlNode& KeltoXMLFileWriter::writeItem(const KeltoItem& item, const std::string& text, const std::string& name) {
    const std::string elementName =
        !name.empty() ? name : translate(item, item.Type() == KeltoItem::TypeBlok ? kBlok : item.Tag());
    writeLine();
    XmlNode& element = currXMLItem->AppendChild(xmlDoc->CreateElement(elementName));
    element.AppendChild(xmlDoc->CreateTextNode(text));
    return element;
}

XmlNode& KeltoXMLFileWriter::appendHex(XmlNode& holder, const std::string& bytes) {
    XmlNode& hex = holder.AppendChild(xmlDoc->CreateElement("Hex"));
    hex.SetAttribute("bytes", KeltoHelper::MyStr(static_cast<int64_t>(bytes.size())));
    hex.AppendChild(xmlDoc->CreateTextNode(KeltoDataRef(bytes, nullptr).AsHexString()));
    return hex;
}

void KeltoXMLFileWriter::writeLine(XmlNode& node) {
    static const std::string blanks(kMaxIndent, ' ');
    const auto count = static_cast<size_t>(std::clamp(indent, 0, kMaxIndent));
    node.AppendChild(xmlDoc->CreateTextNode(Strings::EndOfLine() + blanks.substr(0, count)));
}

std::string KeltoXMLFileWriter::translate(const KeltoItem& item, uint32_t tag) {
    const KeltoTagTranslator::TagNames* table = &KeltoTagTranslator::TagToNameTranslations();
    std::string name;
    uint32_t key = tag;
    std::shared_ptr<const KeltoItem> node = item.shared_from_this();
    for (;;) {
        node = node ? node->Parent() : nullptr;
        if (const auto found = table->names.find(key); found != table->names.end()) {
            name = found->second;
        }
        if (!node) {
            break;
        }
        const auto context = table->contexts.find(key);
        if (context == table->contexts.end()) {
            break;
        }
        table = context->second.get();
        key = node->Tag();
    }
    if (!name.empty()) {
        return name;
    }
    const std::string chars = RBTag::ToStr(tag);
    if (std::find(missingTranslations.begin(), missingTranslations.end(), chars) == missingTranslations.end()) {
        missingTranslations.push_back(chars);
    }
    return KeltoTagTranslator::UnknownTagName(tag);
}

std::string KeltoXMLFileWriter::itemPath(const std::shared_ptr<const KeltoItem>& item) {
    std::string path;
    for (auto node = item; node && node->Parent(); node = node->Parent()) {
        const std::string step = node->Type() == KeltoItem::TypeBlok ? node->SmartName() : node->DebugTagStr();
        path = path.empty() ? step : step + "/" + path;
    }
    return path.empty() ? "the project" : path;
}

std::string KeltoXMLFileWriter::describeItem(const KeltoItem& item, std::string text) {
    for (auto node = item.shared_from_this(); node && node->Parent(); node = node->Parent()) {
        if (const auto name = node->ChildByTag(kName, false)) {
            text = name->PrintableValue(nullptr, true) + ":" + text;
        }
    }
    return text;
}

// --- texts ---

std::optional<std::string> KeltoXMLFileWriter::textOf(const KeltoItem& item, const TextEncoding* itemEncoding) const {
    const std::string bytes = bytesOf(item);
    if (!KeltoDataRef(bytes, nullptr).IsPrintable()) {
        return std::nullopt;
    }
    const auto received = mReceivedEncodings.find(item.DataRef().get());
    const TextEncoding* encoding = received != mReceivedEncodings.end() ? received->second
                                   : RBTag::IsTextual(item.Tag()) ? itemEncoding
                                                                  : currentEncoding();
    std::string text = encoding ? encoding->ToUTF8(bytes) : bytes;
    // A reader takes a text of blanks only for the empty text.
    const bool blanksOnly = !text.empty() && text.find_first_not_of(" \t") == std::string::npos;
    if ((encoding && encoding->FromUTF8(text) != bytes) || !XmlDocument::CanHold(text) || blanksOnly) {
        return std::nullopt;
    }
    return text;
}

std::string KeltoXMLFileWriter::displayText(const KeltoItem& item, const TextEncoding* itemEncoding) const {
    if (item.Type() != KeltoItem::TypeStrn) {
        return item.PrintableValue(nullptr, false);
    }
    if (auto text = textOf(item, itemEncoding)) {
        return *text;
    }
    return item.PrintableValue(itemEncoding, false);
}

std::string KeltoXMLFileWriter::attributeText(const std::string& text, const std::string& what) const {
    if (!XmlDocument::CanHold(text)) {
        raiseExc(what + " holds characters that XML can not hold: " + text);
    }
    return text;
}
