/*
 * Moves a ByteBuffer's bytes to a larger block when Extend or Reserve finds too little room.
 */
#include "platform/ByteBuffer.h"

#include <algorithm>
#include <cstring>

void ByteBuffer::grow(size_t length) {
    const size_t capacity = std::max(2 * mCapacity, mSize + length + Slack);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    // An unused buffer has a null mBytes, which memcpy must not be given.
    if (mSize != 0) {
        std::memcpy(bytes.get(), mBytes.get(), mSize);
    }
    mBytes = std::move(bytes);
    mCapacity = capacity;
}
