#pragma once
// The key contract of objects that sort themselves: each object supplies its own sort key.

#include <string>
#include <variant>

// A sort key: nothing, a number or a text. A text that reads as a number sorts by its value
// (see ZopArraySorter::isLess); an empty key sorts as the empty text.
using SortKey = std::variant<std::monostate, double, std::string>;

class ZopSortableValue {
public:
    virtual ~ZopSortableValue() = default;
    // The object's key. Must be cheap (the sorter asks again on every comparison) and must not
    // change while a sort runs.
    virtual SortKey SortValue() const = 0;
};
