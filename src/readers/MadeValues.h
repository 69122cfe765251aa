#pragma once
// The bytes a reader makes while it parses (numbers, decoded texts, headers, a value pieced
// together), kept in one block so that each value is a view like the views into the file's own
// bytes: no allocation per value, and a sink may keep a view of its own (SharedView), since bytes
// once added never change. A reader starts a new block for each parse; the block lives on as long
// as a view on it does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/KeltoDataRef.h"

class MemoryBlock;

class MadeValues {
public:
    // Forgets the block (those holding views keep it) and starts a new one.
    void Restart();
    // A view on a copy of the bytes; an empty value for none.
    KeltoDataRef Add(std::string_view bytes);
    // A view on the value as a big-endian 32-bit integer.
    KeltoDataRef AddInt(int32_t value);

    // The same without a view object each: where the copy of the bytes (or the integer's four
    // bytes) starts in the made values' block, to be handed over through View.
    size_t Append(std::string_view bytes);
    size_t AppendInt(int32_t value);
    // The one view on the block, moved onto the bytes from `offset`, as events hand a value over:
    // valid until the next View or Restart. Raises OutOfBoundsException for bytes never added.
    const KeltoDataRef& View(size_t offset, size_t length) {
        // Inline: a reader hands over a value this way for nearly every item it makes.
        mView.SetRange(offset, length);
        return mView;
    }
private:
    // The block the values since the last Restart are in.
    const std::shared_ptr<MemoryBlock>& Block();

    // Where a recent integer stands, one per slot: a project repeats few numbers (0, 1, -1, flags)
    // many times, and values that never change can share their bytes.
    struct RecentInt {
        int32_t value = 0;
        size_t offset = 0;
        bool held = false;
    };
    static constexpr size_t RecentIntSlots = 64;

    std::shared_ptr<MemoryBlock> mBlock;
    KeltoDataRef mView;  // on mBlock
    std::array<RecentInt, RecentIntSlots> mRecentInts{};
};
