#pragma once
// In-place ascending quicksort of objects by their own sort keys (ZopSortableValue). Numbers sort
// before texts; texts compare ignoring case when asked to, byte by byte otherwise. The order is
// not stable. The pivot starts in the middle of each range and is followed through the swaps, so
// sorted, reverse-sorted and all-equal inputs split evenly.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/ZopSortableValue.h"
#include "platform/RuntimeException.h"

namespace ZopArraySorter {

// True when key a sorts strictly before key b.
bool isLess(const SortKey& a, const SortKey& b, bool ignoreCase);

// The key of one element. A null element raises NilObjectException (the sort stops there and
// leaves the swaps made so far).
template <class Pointer>
SortKey keyOf(const Pointer& element) {
    if (!element) {
        throw NilObjectException("ZopArraySorter: nil element in the array");
    }
    return element->SortValue();
}

// Partitions values[lo..hi] (lo < hi) around the middle element; returns the split index: the
// lower part is lo..result, the upper part result+1..hi, and neither is the whole range.
// less(a, b) tells whether element a sorts strictly before element b.
template <class Pointer, class Less>
int32_t partition2(int32_t lo, int32_t hi, std::vector<Pointer>& values, Less& less) {
    int32_t p = lo + (hi - lo) / 2;
    int32_t i = lo - 1;
    int32_t j = hi + 1;
    for (;;) {
        // Compared with the pivot where it stands now: it may have moved in a swap.
        do {
            --j;
        } while (j != p && !less(values[j], values[p]));
        do {
            ++i;
        } while (i != p && !less(values[p], values[i]));
        if (i >= j) {
            break;
        }
        std::swap(values[i], values[j]);
        if (i == p) {
            p = j;
            ++j;  // the next down-scan stops at the pivot's new place at once
        } else if (j == p) {
            p = i;
            --i;
        }
    }
    return p == hi ? p - 1 : p;
}

// Sorts values[lo..hi] inclusive. Recurses into the smaller part and loops over the larger, so
// the depth stays logarithmic whatever the input.
template <class Pointer, class Less>
void arrayQuickSort2(int32_t lo, int32_t hi, std::vector<Pointer>& values, Less& less) {
    while (lo < hi) {
        const int32_t d = partition2(lo, hi, values, less);
        if (d - lo < hi - d) {
            arrayQuickSort2(lo, d, values, less);
            lo = d + 1;
        } else {
            arrayQuickSort2(d + 1, hi, values, less);
            hi = d;
        }
    }
}

// Sorts the whole array in place, ascending by `less` (strictly-before on two elements), with
// the sorter's quicksort: for keys of its own, a caller gets the order SortValueArray would give.
// Arrays beyond 2^31 - 1 elements raise OutOfBoundsException.
template <class Pointer, class Less>
void SortArray(std::vector<Pointer>& values, Less less) {
    if (values.size() > static_cast<size_t>(INT32_MAX)) {
        throw OutOfBoundsException("ZopArraySorter: array too large to sort");
    }
    arrayQuickSort2(0, static_cast<int32_t>(values.size()) - 1, values, less);
}

// Sorts the whole array in place, ascending. `Pointer` is any pointer-like type to a
// ZopSortableValue (std::shared_ptr<KeltoItem>, raw pointers ...), so the caller's own array is
// the one sorted. Raises NilObjectException for a null element; an exception from SortValue
// passes through unchanged. Arrays beyond 2^31 - 1 elements raise OutOfBoundsException.
template <class Pointer>
void SortValueArray(std::vector<Pointer>& values, bool ignoreCase) {
    SortArray(values, [ignoreCase](const Pointer& a, const Pointer& b) {
        return isLess(keyOf(a), keyOf(b), ignoreCase);
    });
}

}  // namespace ZopArraySorter
