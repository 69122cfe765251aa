#pragma once
// Builds translation-file bytes by hand, so that tests can write well-formed and mutilated files
// alike without going through the writer under test.

#include <cstdint>
#include <string>
#include <string_view>

namespace RblBytes {

inline std::string Int32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline const std::string kMagic = "rblocale";

// A record with an explicit length field (which may lie).
inline std::string Record(std::string_view key, int32_t length, std::string_view body) {
    return std::string(key) + Int32(length) + std::string(body);
}
// A record whose length is its body's size.
inline std::string Record(std::string_view key, std::string_view body) {
    return Record(key, static_cast<int32_t>(body.size()), body);
}
inline std::string Typed(std::string_view type, int32_t valueLength, std::string_view value) {
    return std::string(type) + Int32(valueLength) + std::string(value);
}
inline std::string Long(std::string_view key, int32_t value) { return Record(key, Typed("long", 4, Int32(value))); }
inline std::string Strn(std::string_view key, std::string_view text) {
    return Record(key, Typed("strn", static_cast<int32_t>(text.size()), text));
}
inline std::string Version(int32_t value = 0) { return Long("vers", value); }

// The file of the language code de with one entry (platform 0, Window1.kGreeting, Hello, Hallo).
inline std::string GreetingExample() {
    auto hex = [](std::string_view digits) {
        std::string bytes;
        for (size_t i = 0; i + 1 < digits.size(); i += 3)
            bytes += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
        return bytes;
    };
    return hex("72 62 6C 6F 63 61 6C 65 "
               "76 65 72 73 00 00 00 0C 6C 6F 6E 67 00 00 00 04 00 00 00 00 "
               "6C 61 6E 67 00 00 00 0A 73 74 72 6E 00 00 00 02 64 65 "
               "65 6E 74 79 00 00 00 5F "
               "70 6C 61 74 00 00 00 0C 6C 6F 6E 67 00 00 00 04 00 00 00 00 "
               "69 64 6E 74 00 00 00 19 73 74 72 6E 00 00 00 11 "
               "57 69 6E 64 6F 77 31 2E 6B 47 72 65 65 74 69 6E 67 "
               "6F 76 61 6C 00 00 00 0D 73 74 72 6E 00 00 00 05 48 65 6C 6C 6F "
               "74 76 61 6C 00 00 00 0D 73 74 72 6E 00 00 00 05 48 61 6C 6C 6F ");
}

}  // namespace RblBytes
