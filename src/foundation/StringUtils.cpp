#include "foundation/StringUtils.h"

#include "platform/RuntimeException.h"

namespace Strings {
namespace {

// Characters of a UTF-8 text: a lead byte with the continuation bytes that follow it is one
// character; any other byte (ASCII, or one of a malformed sequence) counts as one.
int64_t characterCount(std::string_view text) {
    int64_t count = 0;
    for (size_t offset = 0; offset < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[offset++]);
        const size_t continuations = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        for (size_t k = 0; k < continuations && offset < text.size() &&
                           (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
             ++k) {
            ++offset;
        }
    }
    return count;
}

}  // namespace

std::string Repeat(std::string_view text, int32_t count) {
    if (count < 1 || text.empty()) {
        return {};
    }
    if (text.size() > static_cast<size_t>(INT32_MAX) ||
        characterCount(text) * count > static_cast<int64_t>(INT32_MAX)) {
        throw OutOfBoundsException("Strings.Repeat: the result would exceed 2^31 - 1 characters");
    }
    // The accumulator always holds whole copies, so cutting it at count copies' bytes is exact.
    const size_t targetBytes = text.size() * static_cast<size_t>(count);
    std::string accumulator(text);
    while (accumulator.size() < targetBytes) {
        accumulator.append(accumulator);
    }
    accumulator.resize(targetBytes);
    return accumulator;
}

}  // namespace Strings
