// The value side of KeltoItem: display texts, numbers, encodings and child texts by tag.

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperEncodings.h"
#include "core/KeltoHelperExceptions.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"

namespace {

constexpr size_t kRectLength = 16;

// The number that text begins with, after leading blanks: digits with an optional sign,
// fraction and exponent; 0 when it begins with none.
double leadingNumber(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return 0;
    }
    text.remove_prefix(start);
    // The sign is taken off here because from_chars accepts no leading plus. Only one is removed:
    // "+-5" leaves "-5", which starts with neither digit nor point and so counts as 0.
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') {
        text.remove_prefix(1);
    }
    // from_chars would also read "inf" and "nan", which are no numbers here.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
        return 0;
    }
    double value = 0;
    // Reading stops at the first character that cannot continue the number, so "12px" gives 12. A
    // lone "." gets this far but holds no digit, comes back as an error and ends as 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Beyond double: a negative exponent made it too small, anything else too large.
        const std::string_view number(text.data(), static_cast<size_t>(end - text.data()));
        // On out_of_range from_chars leaves value alone but still sets end past the whole number,
        // so the search covers the number and not the text after it. "1e-400" becomes 0, "1e400"
        // the largest double.
        const bool tooSmall = number.find("e-") != std::string_view::npos || number.find("E-") != std::string_view::npos;
        value = tooSmall ? 0 : std::numeric_limits<double>::max();
    } else if (error != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

// Cuts off the fraction; values beyond the Int32 range saturate.
int32_t toInt32(double value) {
    // The limits are tested before the cast because converting a double outside the target range
    // is undefined in C++. 3e9 ends as 2147483647; -3.9 passes both tests and becomes -3.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// Needs at least kRectLength bytes, which the caller must check. Each big-endian word is taken as
// a signed number, so FF FF FF FF counts as -1, not 4294967295.
std::string rectText(std::string_view bytes) {
    std::string text;
    for (size_t offset = 0; offset < kRectLength; offset += 4) {
        if (offset > 0) {
            text += ",";
        }
        text += KeltoHelper::MyStr(static_cast<int32_t>(BigEndian::ReadUInt32(bytes, offset)));
    }
    return text;
}

}  // namespace

// Strings alone are handled here: with no encoding given they are read in the tree's, so such a
// call throws NilObjectException for a string item that has data but no tree.
std::string KeltoItem::PrintableValue(const TextEncoding* encoding, bool noCheck) const {
    if (!hasFlag(HasData)) {
        return "";
    }
    if (Type() != TypeStrn) {
        return displayText(encoding);
    }
    std::string text = KeltoDataRef::BytesAsText(bytes(), encoding ? encoding : CurrentEncoding());
    if (!noCheck && IsTextual() && text.find('\0') != std::string::npos) {
        if (const auto tree = ItemsTree()) {
            tree->ReportBadText(*this, text);
        }
    }
    return text;
}

// Picks the form by type; a value with no form of its own ends in the hex line at the bottom. The
// encoding matters for strings alone and is handed on as given, with no fallback to the tree's.
std::string KeltoItem::displayText(const TextEncoding* encoding) const {
    if (!hasFlag(HasData)) {
        return "";
    }
    const std::string_view value = bytes();
    switch (Type()) {
        case TypeInt:
            return KeltoDataRef::BytesAsIntString(value);
        case TypeStrn:
            return KeltoDataRef::BytesAsText(value, encoding);
        case TypeRect:
            // A shorter value has no four integers: it is shown as its bytes instead.
            if (value.size() >= kRectLength) {
                return rectText(value);
            }
            break;
        case TypePadn:
            return "****...";
        default:
            break;
    }
    return "$" + KeltoDataRef::BytesAsHex(value, 0);
}

bool KeltoItem::IsTextualOrNumeric() const noexcept {
    const int32_t type = Type();
    return type == TypeInt || (type == TypeStrn && IsTextual());
}

const TextEncoding* KeltoItem::CurrentEncoding() const {
    const KeltoItemsTree* tree = treeOf();
    if (!tree) {
        throw NilObjectException("KeltoItem.CurrentEncoding: the item belongs to no tree");
    }
    return tree->NodeEncoding(*this);
}

std::string KeltoItem::ChildAsText(uint32_t tag, bool noCheck) const {
    static const std::string where = "KeltoItem.ChildAsText";
    // The loop below takes a child with this tag as the encoding, never as the value, so a request
    // for it could find nothing.
    KeltoHelper::Assert(tag != RBTag::Enco, "encoding tag not allowed", where);

    const KeltoItem* encodingItem = nullptr;
    const KeltoItem* valueChild = nullptr;
    for (const KeltoItem* child : visible()) {
        if (child->mTag == RBTag::Enco) {
            encodingItem = child;
        } else if (child->mTag == tag) {
            // A repeated tag replaces the earlier match until an encoding item is known too. With
            // values A and B followed by the encoding item, B is used; with the encoding item in
            // front, the loop stops at A.
            valueChild = child;
        }
        if (encodingItem && valueChild) {
            break;
        }
    }
    if (!valueChild) {
        return "";
    }

    // Integers are answered before an encoding is settled, so they need neither an encoding item
    // nor a tree.
    if (valueChild->Type() == TypeInt) {
        if (!valueChild->hasFlag(HasData)) {
            throw NilObjectException("KeltoItem.ChildAsText: value without data");
        }
        return KeltoDataRef::BytesAsIntString(valueChild->bytes());
    }
    // The message is built only when it is needed: this runs for every constant.
    if (valueChild->Type() != TypeStrn) {
        KeltoHelper::RaiseExc("unsupported type: " + KeltoHelper::IntToStr4(static_cast<uint32_t>(valueChild->Type())),
                              where);
    }
    if (!valueChild->hasFlag(HasData)) {
        throw NilObjectException("KeltoItem.ChildAsText: value without data");
    }

    const TextEncoding* encoding = nullptr;
    // An encoding item beside the value wins over the project default, and with one present
    // decoding needs no tree.
    if (encodingItem) {
        if (!encodingItem->hasFlag(HasData)) {
            throw NilObjectException("KeltoItem.ChildAsText: encoding item without data");
        }
        encoding = KeltoHelper::Encoding(KeltoDataRef::BytesAsInt(encodingItem->bytes()));
    } else {
        const KeltoItemsTree* tree = treeOf();
        if (!tree) {
            throw NilObjectException("KeltoItem.ChildAsText: the item belongs to no tree");
        }
        encoding = tree->DefaultProjectEncoding();
    }

    std::string text = KeltoDataRef::BytesAsText(valueChild->bytes(), encoding);
    if (!noCheck && valueChild->IsTextual() && text.find('\0') != std::string::npos) {
        if (const auto tree = ItemsTree()) {
            tree->ReportBadText(*valueChild, text);
        }
    }
    return text;
}

// Matching children without data add an empty string, so the result has one entry for each match.
std::vector<std::string> KeltoItem::ChildrenOfTagPrintable(uint32_t tag, const TextEncoding* encoding) const {
    std::vector<std::string> texts;
    for (const KeltoItem* child : visible()) {
        if (child->mTag == tag) {
            texts.push_back(child->PrintableValue(encoding, false));
        }
    }
    return texts;
}

int32_t KeltoItem::IntValue() const {
    if (!hasFlag(HasData)) {
        return 0;
    }
    if (Type() == TypeInt) {
        return KeltoDataRef::BytesAsInt(bytes());
    }
    if (Type() == TypeStrn) {
        // ASCII is enough, as signs, digits, point and exponent all lie in it. "12.9 px" gives 12,
        // "1e3" gives 1000 and "abc" gives 0.
        return toInt32(leadingNumber(KeltoDataRef::BytesAsText(bytes(), TextEncoding::ASCII())));
    }
    return 0;
}

bool KeltoItem::BoolValue() const {
    if (hasFlag(HasData) && Type() == TypeStrn) {
        // Tested before a fraction is cut off: "0.5" is true here although IntValue gives 0. The
        // word "true" begins with no number and so is false.
        return leadingNumber(KeltoDataRef::BytesAsText(bytes(), TextEncoding::ASCII())) != 0;
    }
    return IntValue() != 0;
}
