#pragma once
// How KeltoItemsTree::Find compares an item's value with the text searched for.

#include <cstdint>

namespace KeltoSupport {

enum class SearchMode : int32_t {
    WholeText = 0,     // the whole value equals the text
    ContainsText = 1,  // the value contains the text
};

}  // namespace KeltoSupport
