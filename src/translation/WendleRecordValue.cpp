/*
 * Builds record values of the different kinds and converts them to integer or text, testing the
 * kinds in turn.
 */
#include "translation/WendleRecordValue.h"

#include <charconv>

WendleRecordValue::WendleRecordValue(std::string utf8) : mValue(Text{std::move(utf8), TextEncoding::UTF8()}) {}

WendleRecordValue::WendleRecordValue(ByteBlock block) {
    // A null block leaves the variant without value, which lets AsText dereference a held block
    // unchecked.
    if (block) mValue = std::move(block);
}

WendleRecordValue::WendleRecordValue(Group group) {
    if (group) mValue = std::move(group);
}

std::optional<int32_t> WendleRecordValue::AsInteger() const {
    if (IsEmpty()) return 0;
    if (const int32_t* value = IfInteger()) return *value;
    if (const Text* text = IfText()) {
        const std::string utf8 = text->ToUTF8();
        int32_t number = 0;
        const char* end = utf8.data() + utf8.size();
        const auto [stop, error] = std::from_chars(utf8.data(), end, number);
        // The whole text must be used up: "-7" gives -7, while "12a", " 5", "+5", "" and
        // "2147483648" give nullopt.
        if (error == std::errc() && stop == end && !utf8.empty()) return number;
    }
    return std::nullopt;
}

std::string WendleRecordValue::AsText() const {
    if (const int32_t* value = IfInteger()) return std::to_string(*value);
    if (const Text* text = IfText()) return text->ToUTF8();
    if (const ByteBlock* block = IfByteBlock()) return std::string((*block)->Bytes());
    return {};
}
