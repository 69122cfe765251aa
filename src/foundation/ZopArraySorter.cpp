#include "foundation/ZopArraySorter.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/Text.h"

namespace ZopArraySorter {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A text reads as a number when, apart from surrounding blanks, it is a decimal number with an
// optional sign, fraction and exponent ("10", "-2.5", "1e3", " 7 "); nothing else counts, so
// names and tag texts never sort as numbers by accident.
std::optional<double> numberInText(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.back())) || text.back() == '.')) {
        return std::nullopt;  // also refuses "inf", "nan" and hexadecimal forms
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> numericValue(const SortKey& key) {
    if (const auto* number = std::get_if<double>(&key)) {
        return *number;
    }
    if (const auto* text = std::get_if<std::string>(&key)) {
        return numberInText(*text);
    }
    return std::nullopt;  // an empty key is the empty text
}

const std::string& textOf(const SortKey& key) {
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&key);
    return text ? *text : empty;
}

}  // namespace

bool isLess(const SortKey& a, const SortKey& b, bool ignoreCase) {
    const auto numberA = numericValue(a);
    const auto numberB = numericValue(b);
    if (numberA) {
        return numberB ? *numberA < *numberB : true;
    }
    if (numberB) {
        return false;
    }
    if (ignoreCase) {
        return Strings::CompareIgnoringCase(textOf(a), textOf(b)) < 0;
    }
    return textOf(a) < textOf(b);  // char_traits<char> compares as unsigned bytes
}

}  // namespace ZopArraySorter
