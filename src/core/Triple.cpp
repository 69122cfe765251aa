/*
 * Hands out one of three stored values by index, as a reference into the Triple itself.
 */
#include "core/Triple.h"

#include "foundation/Exceptions.h"

const std::any& Triple::Value(int32_t idx) const {
    Exceptions::Assert(idx >= 0 && idx < 3, "idx must be 0, 1 or 2");
    switch (idx) {
        case 0:
            return first;
        case 1:
            return second;
        default:
            return third;
    }
}
