#pragma once
// Text repetition (indentation by tabs, padding runs).

#include <cstdint>
#include <string>
#include <string_view>

namespace Strings {

// The UTF-8 text repeated count times; the empty text when count < 1 or text is empty. Built by
// doubling, so a long result takes a logarithmic number of concatenations. A result longer than
// 2^31 - 1 characters raises OutOfBoundsException instead of being built.
std::string Repeat(std::string_view text, int32_t count);

}  // namespace Strings
