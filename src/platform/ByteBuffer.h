#pragma once
// Bytes assembled at the end of a growing buffer, in room made for them and not initialised
// first: for writers that build many short pieces (item lines, binary items), where a string
// would fill each piece's room before it is written or copy it through a call per piece.
// The room handed out is the caller's to fill completely; up to Slack bytes beyond it may be
// written over as well (fixed-size stores), and count for nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class ByteBuffer {
public:
    static constexpr size_t Slack = 64;

    // Room for `length` more bytes at the end; valid until the next Extend or Append.
    char* Extend(size_t length) {
        if (mCapacity - mSize < length + Slack) {
            grow(length);
        }
        char* const at = mBytes.get() + mSize;
        mSize += length;
        return at;
    }
    void Append(std::string_view bytes) { Put(Extend(bytes.size()), bytes); }
    // Room for `capacity` bytes in all, made at once: a buffer known to grow that far then copies
    // nothing on its way there.
    void Reserve(size_t capacity) {
        if (capacity > mSize && mCapacity - mSize < capacity - mSize + Slack) {
            grow(capacity - mSize);
        }
    }
    // Copies the bytes to `to` (room made for them); their end. Most pieces a writer puts are
    // short (numbers, names, short texts): they are moved by two overlapping fixed-size loads and
    // stores instead of a call each.
    static char* Put(char* to, std::string_view bytes) {
        const char* const from = bytes.data();
        const size_t size = bytes.size();
        const auto move = [&]<class Word>(Word) {
            Word head;
            Word tail;
            std::memcpy(&head, from, sizeof head);
            std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
            std::memcpy(to, &head, sizeof head);
            std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
        };
        if (size > 16) {
            std::memcpy(to, from, size);
        } else if (size >= 8) {
            move(uint64_t{});
        } else if (size >= 4) {
            move(uint32_t{});
        } else {
            for (size_t at = 0; at < size; ++at) {
                to[at] = from[at];
            }
        }
        return to + size;
    }

    size_t Size() const { return mSize; }
    char* Data() { return mBytes.get(); }
    std::string_view View(size_t from, size_t to) const { return {mBytes.get() + from, to - from}; }
    std::string_view View() const { return {mBytes.get(), mSize}; }
    // Drops the bytes from `size` on (the capacity stays).
    void Truncate(size_t size) { mSize = size < mSize ? size : mSize; }

private:
    void grow(size_t length);

    std::unique_ptr<char[]> mBytes;
    size_t mSize = 0;
    size_t mCapacity = 0;
};
