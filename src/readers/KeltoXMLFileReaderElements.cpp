// The element handlers of the XML project reader: how elements and attributes become parse events.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"
#include "core/KeltoTagTranslator.h"
#include "core/RBTag.h"
#include "events/KeltoBlockHeader.h"
#include "events/KeltoProcessing.h"
#include "model/KeltoItem.h"
#include "platform/ByteWords.h"
#include "platform/MemoryBlock.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoXMLFileReader.h"
#include "readers/KeltoXMLParser.h"

namespace {

// The tag that block type "Encrypted" stands for until its header names the real one.
constexpr uint32_t EncryptedBlockMarker = 0xFFFFFFFF;
constexpr size_t RectLength = 16;
// The digits of the largest 32-bit integers.
constexpr size_t MaxIntegerDigits = 10;

bool named(std::string_view name, std::string_view fixedName) { return Strings::EqualsIgnoringCase(name, fixedName); }

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a decimal integer's text can start with the character.
bool startsNumber(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// Without the white space around it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether the text is a decimal 32-bit integer, which then is in `value`. (These checks run for
// every value: a flag and an out-parameter stay in registers where a returned optional does not.)
bool decimalInt32(std::string_view text, int32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Whether the text is one that the decimal form of its own 32-bit value reproduces: "12", "0",
// "-5"; not "007", " 12", "+1", "1.0", "-0" or anything out of range. Asked for every text value,
// most of which are no number: a loop of its own, which a name leaves at its first letter.
bool integerText(std::string_view text, int32_t& value) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // No leading zero, and no zero with a sign; more digits never fit.
    if (digits.empty() || digits.size() > MaxIntegerDigits || (digits.front() == '0' && text.size() > 1)) {
        return false;
    }
    uint64_t magnitude = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        magnitude = magnitude * 10 + static_cast<uint64_t>(digit - '0');
    }
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit) {
        return false;
    }
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}

// Whether the text is empty or white space only; asked for every value, whose first character
// mostly answers it.
bool blank(std::string_view text) { return std::all_of(text.begin(), text.end(), isWhiteSpace); }

}  // namespace

// --- element events ---

// Here, where the handlers are defined, so that the functions expat calls can take them in.
void KeltoXMLFileReader::parseElements() {
    KeltoXMLParser parser(*this);
    theParser = &parser;
    struct Detach {
        KeltoXMLParser*& parser;
        ~Detach() { parser = nullptr; }
    } detach{theParser};
    parser.Parse(prjData->Bytes());
}

void KeltoXMLFileReader::xmlStartElement(std::string_view name, const XmlAttributeList& attributes) {
    const size_t depth = mElements.size();
    if (depth >= MaxElementDepth) {
        failTooDeep();
    }
    if (depth < 2) {
        startOuterElement(name, attributes);
        return;
    }
    const Element parent = mElements.back();
    if (parent == Element::Skipped) {
        mElements.push_back(Element::Skipped);
        return;
    }
    // Nothing refuses an element in a block, a group, or an item that has read only text so far.
    if (parent != Element::Block && !(parent == Element::Item && innermostForm() == ValueForm::Text)) {
        if (parent == Element::Rect || (parent == Element::Item && innermostForm() == ValueForm::Rect)) {
            fail("how can this be a rect");
        }
        // A "Hex" holds only its digits, and nothing follows it inside the element it gives the form of.
        const bool afterHex = parent == Element::Hex || ((parent == Element::Item || parent == Element::EncryptedItem) &&
                                                         innermostForm() == ValueForm::Hex);
        if (afterHex) {
            fail("can not process xml element here: ", name);
        }
    }
    const NameMeaning meaning = predictedMeaning(name);
    switch (meaning.element) {
        case Element::Item:
            startItem(name, meaning.tag, attributes);
            break;
        case Element::EncryptedItem:
            startEncryptedItem(attributes);
            break;
        case Element::Hex:
            startHex(attributes);
            break;
        case Element::Rect:
            startRect(attributes);
            break;
        default:
            if (parent != Element::Block && parent != Element::Item) {
                fail("unknown elem name: ", name);
            }
            warnSkipped(name);
            break;
    }
    mElements.push_back(meaning.element);
    noteEvent(meaning.element, meaning.tag, false);
    // What starts here reads a value (an item, its "Hex" or "Rect"), unless it is skipped.
    theParser->ForwardCharacters(meaning.element != Element::Skipped);
}

void KeltoXMLFileReader::startOuterElement(std::string_view name, const XmlAttributeList& attributes) {
    const bool isRoot = mElements.empty();
    if (!(isRoot ? named(name, "RBProject") : named(name, "block"))) {
        fail("can not process xml element here: ", name);
    }
    if (isRoot) {
        startRoot();
        mElements.push_back(Element::Root);
        noteEvent(Element::Root, 0, false);
    } else {
        startBlock(attributes);
        mElements.push_back(Element::Block);
        noteEvent(Element::Block, mBlock->tag, false);
    }
    // Character data directly inside "RBProject" or "block" is the indentation between elements.
    theParser->ForwardCharacters(false);
}

bool KeltoXMLFileReader::wantsCharacters() const {
    // Character data directly inside "RBProject" or "block" is the indentation between elements,
    // and a group's the white space between its items.
    return mElements.size() > 2 && !mItems.empty() && mElements.back() != Element::Skipped && !mItems.back().isGroup;
}

// Called only where wantsCharacters() holds: the parser is told after every start and end.
// A value whose pieces are the file's own bytes, one after the other, stays a view on them. Most
// pieces lie in the parser's copy of the text: those are told here, with no call, the others
// out of line.
void KeltoXMLFileReader::xmlCharacters(std::string_view text) {
    if (uint64_t at = 0; mayViewFile() && theParser->TextOffsetInCopy(text, at) && lengthensFileValue(text, at)) {
        return;
    }
    addCharacters(text);
}

inline bool KeltoXMLFileReader::lengthensFileValue(std::string_view text, uint64_t at) {
    OpenValue& value = mValue;
    if (!value.inFile) {
        value.inFile = true;
        value.fileOffset = at;
        value.fileLength = 0;
    } else if (at != value.fileOffset + value.fileLength) {
        return false;
    }
    value.fileLength += text.size();
    return true;
}

void KeltoXMLFileReader::addCharacters(std::string_view text) {
    if (uint64_t at = 0; mayViewFile() && theParser->TextOffsetOf(text, at) && lengthensFileValue(text, at)) {
        return;
    }
    OpenValue& value = mValue;
    keepValue();
    if (value.form != ValueForm::Hex) {
        value.bytes += text;
        return;
    }
    // Digits may come in pieces (line by line); pairs are decoded across pieces, and anything
    // but digits and the white space around them is refused rather than read as zero bytes.
    std::string_view digits = trimmed(text);
    bool good = true;
    if (value.pendingHex != NoPendingDigit && !digits.empty()) {
        const char pair[] = {value.pendingHex, digits.front()};
        good = KeltoHelper::AppendHexBytes(std::string_view(pair, 2), value.bytes);
        value.pendingHex = NoPendingDigit;
        digits.remove_prefix(1);
    }
    if (digits.size() % 2 != 0) {
        value.pendingHex = digits.back();
        digits.remove_suffix(1);
        good = good && KeltoHelper::IsHexDigit(value.pendingHex);
    }
    if (!good || !KeltoHelper::AppendHexBytes(digits, value.bytes)) {
        fail("bad hexadecimal data");
    }
}

void KeltoXMLFileReader::xmlEndElement() {
    const Element ended = mElements.back();
    mElements.pop_back();
    noteEvent(ended, ended == Element::Item ? mItems.back().tag : ended == Element::Block ? mBlock->tag : 0, true);
    switch (ended) {
        case Element::Block:
            endBlock();
            break;
        case Element::EncryptedItem:
            endEncryptedItem();
            break;
        case Element::Item:
            endItem();
            break;
        case Element::Root:  // its end sends nothing; ProcessFinished follows the whole text
        case Element::Hex:   // "Hex" and "Rect" give the form of the element that holds them
        case Element::Rect:
        case Element::Skipped:
            break;
    }
    // An item's end leaves a block or a group (an item holding items), whose character data is
    // the white space between its items.
    theParser->ForwardCharacters(ended != Element::Item && wantsCharacters());
}

// Out of the element handlers: building their messages there would cost every element the room.

void KeltoXMLFileReader::failTooDeep() const {
    fail("elements nested deeper than " + std::to_string(MaxElementDepth) + " levels");
}

void KeltoXMLFileReader::fail(std::string_view message, std::string_view name) const {
    fail(std::string(message) + std::string(name));
}

void KeltoXMLFileReader::failUnknownAttribute(std::string_view name, std::string_view attribute,
                                              std::string_view value) const {
    fail("elem \"" + std::string(name) + "\" has unknown attribute: " + std::string(attribute) + "=\"" + std::string(value) +
         "\"");
}

void KeltoXMLFileReader::warnSkipped(std::string_view name) {
    // A newer development environment's element: the rest of the project still loads.
    reportWarning("The element \"" + std::string(name) + "\" (" + (theParser ? theParser->Position() : "") +
                  ") is not known and was skipped with its content; a project written back from it lacks it");
}

// --- starts ---

void KeltoXMLFileReader::startRoot() {
    auto header = std::make_shared<MemoryBlock>(20);
    fillMemBlk(*header, {static_cast<int32_t>(RBTag::ZeRE), 1, 0, 0, 20});
    const KeltoDataRef headerView(header, 0, header->Size());
    processor->ProcessHeader(&headerView, parseResults, parseEnv, prjFile, FormatXML);
}

void KeltoXMLFileReader::startBlock(const XmlAttributeList& attributes) {
    OpenBlock block;
    block.tag = tagFromName(attributes.Value("type").value_or(""));
    block.id = intAttribute(attributes, "ID");
    if (block.tag == EncryptedBlockMarker) {
        // BlockEnter waits for the header and payload of its "EncryptedProjectItem".
        block.awaitsEncryptedItem = true;
    } else {
        auto header = std::make_shared<MemoryBlock>(KeltoBlockHeader::Length);
        fillMemBlk(*header, {static_cast<int32_t>(RBTag::Blok), static_cast<int32_t>(block.tag), block.id});
        bool isEncrypted = false;
        bool skipBlock = false;
        const KeltoDataRef headerView(header, 0, header->Size());
        const bool entered = processor->BlockEnter(block.tag, block.id, &headerView, nullptr, isEncrypted, skipBlock);
        if (entered) {
            mReceiver = &processor->BlockReceiver();
        } else {
            if (!skipBlock) {
                fail("can not process xml elem \"block\" as one item");
            }
            block.skipped = true;
        }
    }
    mBlock = std::move(block);
}

void KeltoXMLFileReader::startEncryptedItem(const XmlAttributeList& attributes) {
    OpenBlock& block = *mBlock;
    if (mElements.back() != Element::Block || !block.awaitsEncryptedItem || block.hadEncryptedItem) {
        fail("can not process xml element here: EncryptedProjectItem");
    }
    std::string header;
    if (!KeltoHelper::AppendHexBytes(attributes.Value("headerbytes").value_or(""), header)) {
        fail("bad hexadecimal data");
    }
    if (header.size() < KeltoBlockHeader::Length) {
        fail("headerbytes must hold a block header of " + std::to_string(KeltoBlockHeader::Length) + " bytes");
    }
    block.encryptionHeader = MemoryBlock::FromBytes(header);
    block.encryptionHeader->SetUInt32Value(KeltoBlockHeader::LengthOffset, 0);
    block.tag = block.encryptionHeader->UInt32Value(KeltoBlockHeader::TagOffset);
    block.hadEncryptedItem = true;
    openItem();
}

void KeltoXMLFileReader::startHex(const XmlAttributeList& attributes) {
    const bool holderTakesValue = mElements.back() == Element::EncryptedItem ||
                                  (mElements.back() == Element::Item && !mItems.back().isGroup);
    if (!holderTakesValue) {
        fail("can not process xml element here: Hex");
    }
    if (attributes.Count() != 1 || attributes.Name(0) != "bytes") {
        fail("Hex elem has unknown attributes");
    }
    mValue.form = ValueForm::Hex;
    mValue.hexBytes = intAttribute(attributes, "bytes");
    mValue.pendingHex = NoPendingDigit;
}

void KeltoXMLFileReader::startRect(const XmlAttributeList& attributes) {
    if (mElements.back() != Element::Item || mItems.back().isGroup) {
        fail("can not process xml element here: Rect");
    }
    mValue.form = ValueForm::Rect;
    if (mBlock->skipped) {
        return;
    }
    // The sides' texts found in one pass over the attributes, then read in this order (which
    // decides the side a message names when several are missing or bad).
    static constexpr std::array<std::string_view, 4> sideNames{"left", "top", "width", "height"};
    std::array<std::optional<std::string_view>, sideNames.size()> sideTexts;
    for (size_t index = 0; index < attributes.Count(); ++index) {
        const auto side = std::ranges::find(sideNames, attributes.Name(index));
        if (side != sideNames.end()) {
            sideTexts[static_cast<size_t>(side - sideNames.begin())] = attributes.Value(index);
        }
    }
    std::array<int32_t, sideNames.size()> sides{};
    for (size_t side = 0; side < sides.size(); ++side) {
        sides[side] = intValue(sideNames[side], sideTexts[side]);
    }
    // The rectangle replaces whatever text came before it.
    mValue.inFile = false;
    mValue.bytes.clear();
    for (const int32_t side : sides) {
        BigEndian::AppendUInt32(mValue.bytes, static_cast<uint32_t>(side));
    }
}

// Inline into xmlStartElement, its one caller, once per item.
[[gnu::always_inline]] inline void KeltoXMLFileReader::startItem(std::string_view name, uint32_t tag,
                                                               const XmlAttributeList& attributes) {
    const OpenBlock& block = *mBlock;
    const Element parent = mElements.back();
    // Items of an encrypted block come from its payload only, after its BlockEnter.
    if ((parent != Element::Block && parent != Element::Item) || block.awaitsEncryptedItem || block.hadEncryptedItem) {
        fail("can not process xml element here: ", name);
    }
    if (parent == Element::Item && !mItems.back().isGroup) {
        OpenItem& holder = mItems.back();
        holder.isGroup = true;
        holder.groupID = getNextGroupID();
        if (!block.skipped) {
            holder.groupSender = mReceiver;
            mReceiver->GroupEnter(holder.tag, holder.groupID);
            mReceiver = &mReceiver->GroupReceiver();
        }
    }
    if (tag == EncryptedBlockMarker) {
        fail("unknown elem name: ", name);
    }
    // A failure below ends the parse, whose next run starts with a clean state.
    openItem().tag = tag;
    if (!block.skipped) {
        if (tag == RBTag::PDef) {
            if (attributes.Count() != 1 || attributes.Name(0) != "Name") {
                fail("PropertyVal elem has unknown attributes");
            }
            const std::string_view propertyName = attributes.Value(size_t{0});
            mValue.propertyName = {mMadeValues.Append(propertyName), propertyName.size()};
        } else {
            if (tag == RBTag::Prop) {
                mValue.flags = 0;
                mValue.compatibility.clear();
                mValue.shared = false;
            }
            for (size_t index = 0; index < attributes.Count(); ++index) {
                const std::string_view attribute = attributes.Name(index);
                const std::string_view value = attributes.Value(index);
                if (attribute == "Flags") {
                    // A writer gives a property without flags an empty "Flags".
                    mValue.flags = value.empty() ? 0 : intAttribute(attributes, attribute);
                } else if (attribute == "Compatibility") {
                    mValue.compatibility = value;
                } else if (attribute == "Shared") {
                    mValue.shared = Strings::EqualsIgnoringCase(value, "true");
                } else {
                    failUnknownAttribute(name, attribute, value);
                }
            }
        }
    }
}

// --- ends ---

void KeltoXMLFileReader::endBlock() {
    const OpenBlock block = std::move(*mBlock);
    mBlock.reset();
    if (block.awaitsEncryptedItem && !block.hadEncryptedItem) {
        fail("block of type \"Encrypted\" without EncryptedProjectItem");
    }
    mReceiver = processor.get();
    processor->BlockLeave(block.tag, block.id, theExtObjName, nullptr);
}

void KeltoXMLFileReader::endEncryptedItem() {
    mItems.pop_back();
    keepValue();
    checkHexValue();
    OpenBlock& block = *mBlock;
    const KeltoDataRef header(block.encryptionHeader, 0, block.encryptionHeader->Size());
    const KeltoDataRef payload = mMadeValues.Add(mValue.bytes);
    bool isEncrypted = true;
    bool skipBlock = false;
    const bool entered = processor->BlockEnter(block.tag, block.id, &header, &payload, isEncrypted, skipBlock);
    block.awaitsEncryptedItem = false;
    if (entered && !isEncrypted) {
        // The processor wants the payload as plain items: it holds the items of a binary block.
        KeltoBinaryFileReader payloadReader;
        payloadReader.Open(payload);
        try {
            payloadReader.Parse(processor, parseResults, ParseMainFileOnly, nullptr, parseEnv);
        } catch (const KeltoException& error) {
            // The binary reader knows no file here: name this one. The processor's own failures pass.
            if (error.Where() != "KeltoBinaryFileReader") {
                throw;
            }
            fail("decrypted block: " + error.Msg());
        }
    } else if (skipBlock) {
        block.skipped = true;
    } else {
        processor->ProcessItem(KeltoItem::TypeNcry, RBTag::pObj, &payload, nullptr);
    }
    block.encryptionHeader = nullptr;
}

void KeltoXMLFileReader::endItem() {
    OpenItem& item = mItems.back();
    if (item.isGroup) {
        if (!mBlock->skipped) {
            mReceiver = item.groupSender;
            mReceiver->GroupLeave(item.tag, item.groupID);
        }
    } else if (!mBlock->skipped) {
        sendValue(item.tag);
    }
    mItems.pop_back();
}

inline KeltoXMLFileReader::OpenItem& KeltoXMLFileReader::openItem() {
    mValue.Restart();
    return mItems.emplace_back();
}

KeltoXMLFileReader::ValueForm KeltoXMLFileReader::innermostForm() const {
    return mItems.empty() || mItems.back().isGroup ? ValueForm::Text : mValue.form;
}

void KeltoXMLFileReader::checkHexValue() const {
    const bool hex = mValue.form == ValueForm::Hex;
    if (hex && mValue.pendingHex != NoPendingDigit) {
        fail("bad hexadecimal data");
    }
    const int64_t expected = hex ? mValue.hexBytes : 0;
    if (static_cast<int64_t>(mValue.bytes.size()) != expected) {
        fail("Hex has not exactly " + KeltoHelper::MyStr(expected) + " bytes");
    }
}

void KeltoXMLFileReader::sendValue(uint32_t tag) {
    int32_t type = KeltoItem::TypeStrn;
    // The value's bytes: none, a view (on the file), or bytes among the made values, whose one view
    // is moved onto them only as the value is sent (a property's name is sent before it).
    const KeltoDataRef* view = &mNoValue;
    std::optional<std::pair<size_t, size_t>> made;
    const TextEncoding* encoding = nullptr;
    const auto madeValue = [&](std::string_view bytes) {
        if (!bytes.empty()) {
            made.emplace(mMadeValues.Append(bytes), bytes.size());
        }
    };
    const auto data = [&]() -> const KeltoDataRef* { return made ? &mMadeValues.View(made->first, made->second) : view; };
    std::string_view text = valueBytes();  // what the value's text is, whatever its type
    const OpenValue& value = mValue;
    switch (value.form) {
        case ValueForm::Hex:
            checkHexValue();
            // Bytes stay bytes, even when they spell a number.
            madeValue(value.bytes);
            encoding = value.bytes.empty() ? nullptr : TextEncoding::ASCII();
            break;
        case ValueForm::Rect:
            if (value.bytes.size() != RectLength) {
                fail("Rect has not exactly 16 bytes");
            }
            type = KeltoItem::TypeRect;
            madeValue(value.bytes);
            break;
        case ValueForm::Text: {
            // Most texts are words, whose first character tells that they are neither blank
            // nor a number.
            const bool word = !text.empty() && !isWhiteSpace(text.front()) && !startsNumber(text.front());
            if (!word && blank(text)) {
                text = {};
            }
            if (int32_t number = 0; !word && integerText(text, number)) {
                type = KeltoItem::TypeInt;
                made.emplace(mMadeValues.AppendInt(number), 4);
            } else if (value.inFile && !text.empty()) {
                // Where the parser found the value's pieces in the file.
                mFileValue.SetRangeInside(value.fileOffset, value.fileLength);
                view = &mFileValue;
            } else {
                madeValue(text);
            }
            encoding = textEncoding(text);
            break;
        }
    }

    if (tag == RBTag::PDef) {
        const int32_t group = getNextGroupID();
        mReceiver->GroupEnter(RBTag::PDef, group);
        KeltoProcessing& members = mReceiver->GroupReceiver();
        const auto [nameOffset, nameLength] = value.propertyName;
        const KeltoDataRef* name = nameLength == 0 ? &mNoValue : &mMadeValues.View(nameOffset, nameLength);
        members.ProcessItem(KeltoItem::TypeStrn, RBTag::name, name, nameLength == 0 ? nullptr : mUTF8);
        members.ProcessItem(type, RBTag::PVal, data(), encoding);
        mReceiver->GroupLeave(RBTag::PDef, group);
    } else if (tag == RBTag::Prop) {
        // A compact property: its text is the declaration, whatever it looks like.
        const int32_t group = getNextGroupID();
        mReceiver->GroupEnter(RBTag::Prop, group);
        KeltoProcessing& members = mReceiver->GroupReceiver();
        const KeltoDataRef declaration = type == KeltoItem::TypeStrn ? data()->SharedView() : mMadeValues.Add(text);
        const KeltoDataRef flags = mMadeValues.AddInt(value.flags);
        const KeltoDataRef shared = mMadeValues.AddInt(value.shared ? 1 : 0);
        members.ProcessItem(KeltoItem::TypeStrn, RBTag::decl, &declaration, encoding);
        members.ProcessItem(KeltoItem::TypeInt, RBTag::flag, &flags, nullptr);
        const KeltoDataRef compatibility = mMadeValues.Add(value.compatibility);
        members.ProcessItem(KeltoItem::TypeStrn, RBTag::Comp, &compatibility, textEncoding(value.compatibility));
        members.ProcessItem(KeltoItem::TypeInt, RBTag::shrd, &shared, nullptr);
        mReceiver->GroupLeave(RBTag::Prop, group);
    } else {
        mReceiver->ProcessItem(type, tag, data(), encoding);
    }
}

std::string_view KeltoXMLFileReader::valueBytes() const {
    if (mValue.inFile) {
        return std::string_view(prjData->Bytes()).substr(mValue.fileOffset, mValue.fileLength);
    }
    return mValue.bytes;
}

void KeltoXMLFileReader::keepValue() {
    if (mValue.inFile) {
        mValue.bytes.assign(valueBytes());
        mValue.inFile = false;
    }
}

// --- lookups and conversions ---

bool KeltoXMLFileReader::lookupTag(std::string_view name, uint32_t& tag) const {
    std::optional<uint32_t> found = KeltoTagTranslator::TagOfName(name);
    if (!found) {
        // The writer's names for tags outside the table.
        found = KeltoTagTranslator::TagOfUnknownName(name);
    }
    if (!found) {
        if (named(name, "ComputedProperty")) {
            found = RBTag::Prop;
        } else if (named(name, "Declaration")) {
            found = RBTag::decl;
        } else if (named(name, "Encrypted")) {
            found = EncryptedBlockMarker;
        }
    }
    tag = found.value_or(0);
    return found.has_value();
}

KeltoXMLFileReader::NameMeaning KeltoXMLFileReader::meaningOf(std::string_view name) const {
    // Item elements first: no item is named like the value-form elements.
    if (uint32_t tag = 0; lookupTag(name, tag)) {
        return {Element::Item, tag};
    }
    if (named(name, "EncryptedProjectItem")) {
        return {Element::EncryptedItem};
    }
    if (named(name, "Hex")) {
        return {Element::Hex};
    }
    if (named(name, "Rect")) {
        return {Element::Rect};
    }
    return {};
}

// Inline: asked for nearly every element.
[[gnu::always_inline]] inline KeltoXMLFileReader::NameMeaning KeltoXMLFileReader::predictedMeaning(std::string_view name) {
    const size_t slot = (mLastEvent * 0x9E3779B97F4A7C15u) >> (64 - PredictionSlotBits);
    NamePrediction& prediction = mPredictions[slot];
    if (prediction.event == mLastEvent &&
        ByteWords::SameBytes(std::string_view(prediction.spelling, prediction.length), name)) {
        return prediction.meaning;
    }
    const NameMeaning meaning = meaningOf(name);
    if (name.size() <= NamePrediction::MaxLength) {
        prediction.event = mLastEvent;
        prediction.meaning = meaning;
        prediction.length = static_cast<uint8_t>(name.size());
        std::memcpy(prediction.spelling, name.data(), name.size());
    }
    return meaning;
}

uint32_t KeltoXMLFileReader::tagFromName(std::string_view name) const {
    if (uint32_t tag = 0; lookupTag(name, tag)) {
        return tag;
    }
    fail("unknown elem name: " + std::string(name));
}

void KeltoXMLFileReader::fillMemBlk(MemoryBlock& block, std::initializer_list<int32_t> values) const {
    Assert(!block.LittleEndian, "fillMemBlk - must be big endian");
    Assert(values.size() <= block.Size() / 4, "fillMemBlk - does not fit");
    size_t offset = 0;
    for (const int32_t value : values) {
        block.SetInt32Value(offset, value);
        offset += 4;
    }
}

int32_t KeltoXMLFileReader::intAttribute(const XmlAttributeList& attributes, std::string_view name) const {
    return intValue(name, attributes.Value(name));
}

int32_t KeltoXMLFileReader::intValue(std::string_view name, std::optional<std::string_view> text) const {
    if (!text) {
        fail("missing attribute " + std::string(name));
    }
    int32_t value = 0;
    if (!decimalInt32(*text, value)) {
        fail("bad number in attribute " + std::string(name) + "=\"" + std::string(*text) + "\"");
    }
    return value;
}
