#pragma once
// Three values of any type kept together, such as the item type, tag and data of a held-back
// path item.

#include <any>
#include <cstdint>
#include <utility>

class Triple {
public:
    Triple() = default;  // all three empty
    Triple(std::any a, std::any b, std::any c) : first(std::move(a)), second(std::move(b)), third(std::move(c)) {}

    // 0 gives first, 1 second, 2 third. Any other index is a broken invariant: it asserts
    // "idx must be 0, 1 or 2" and, when that is ignored, gives third.
    const std::any& Value(int32_t idx) const;

    std::any first;
    std::any second;
    std::any third;
};
