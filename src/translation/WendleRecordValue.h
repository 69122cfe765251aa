#pragma once
// The value of one translation-file record: nothing, a signed 32-bit integer, a text, a byte block
// or a nested record group. The kind decides how the record is written ("long", "strn", "bind" or
// nested records); a record without value cannot be written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/MemoryBlock.h"
#include "platform/Text.h"

class WendleFileRecordGroup;

class WendleRecordValue {
public:
    using ByteBlock = std::shared_ptr<MemoryBlock>;
    using Group = std::shared_ptr<WendleFileRecordGroup>;

    WendleRecordValue() = default;  // no value
    WendleRecordValue(int32_t value) : mValue(value) {}
    WendleRecordValue(Text value) : mValue(std::move(value)) {}
    // A UTF-8 text (declared as UTF-8).
    WendleRecordValue(std::string utf8);
    WendleRecordValue(std::string_view utf8) : WendleRecordValue(std::string(utf8)) {}
    WendleRecordValue(const char* utf8) : WendleRecordValue(std::string(utf8)) {}
    // A missing block or group (nullptr) gives no value.
    WendleRecordValue(ByteBlock block);
    WendleRecordValue(Group group);

    bool IsEmpty() const noexcept { return std::holds_alternative<std::monostate>(mValue); }
    // The value of one kind, or nullptr when the value is of another kind. Never a null block or group.
    const int32_t* IfInteger() const noexcept { return std::get_if<int32_t>(&mValue); }
    const Text* IfText() const noexcept { return std::get_if<Text>(&mValue); }
    const ByteBlock* IfByteBlock() const noexcept { return std::get_if<ByteBlock>(&mValue); }
    const Group* IfGroup() const noexcept { return std::get_if<Group>(&mValue); }

    // The value taken as an integer: no value is 0, a text counts only when it is a whole decimal
    // number in range; nullopt for any other text, a byte block or a group.
    std::optional<int32_t> AsInteger() const;
    // The value taken as a UTF-8 text: no value and a group give "", an integer its decimal text,
    // a byte block its bytes as they are.
    std::string AsText() const;

private:
    std::variant<std::monostate, int32_t, Text, ByteBlock, Group> mValue;
};
