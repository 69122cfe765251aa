#pragma once
// In-place integer counting for nesting depths, in 32-bit two's-complement arithmetic that wraps
// on overflow (no check, and no undefined behaviour either).

#include <cstdint>

namespace Basics {

inline void Inc(int32_t& value, int32_t amount) {
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(amount));
}

inline void Dec(int32_t& value, int32_t amount) {
    value = static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(amount));
}

}  // namespace Basics
