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
#include <string>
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
    size_t AppendInt(int32_t value) {
        // Inline for the small numbers most values are: each has one place in the block, found
        // by its value alone.
        const uint32_t index = static_cast<uint32_t>(value) - static_cast<uint32_t>(SmallIntFirst);
        if (index < SmallInts && mSmallIntPlaces[index] != 0) {
            return mSmallIntPlaces[index] - 1;
        }
        return appendInt(value);
    }
    // The bytes of hexadecimal text, as KeltoHelper::HexToStr gives them.
    size_t AppendHex(std::string_view hex);
    // The one view on the block, moved onto the bytes from `offset`, as events hand a value over:
    // valid until the next View or Restart. The bytes are ones an Append gave since the last
    // Restart (only debug builds check that here; every read of the view checks its bytes).
    const KeltoDataRef& View(size_t offset, size_t length) {
        // Inline: a reader hands over a value this way for nearly every item it makes.
        mView.SetRangeInside(offset, length);
        return mView;
    }
private:
    // The block the values since the last Restart are in.
    const std::shared_ptr<MemoryBlock>& Block();
    // AppendInt for a number without a place yet, or too large for one of its own.
    size_t appendInt(int32_t value);

    // A project repeats few numbers (0, 1, -1, flags, colours) many times, and values that never
    // change can share their bytes. Small ones have a place each, one past their offset (0: none
    // yet); others share slots that remember the last number each.
    static constexpr int32_t SmallIntFirst = -1;
    static constexpr uint32_t SmallInts = 256;
    std::array<size_t, SmallInts> mSmallIntPlaces{};
    struct RecentInt {
        int32_t value = 0;
        size_t offset = 0;
        bool held = false;
    };
    static constexpr size_t RecentIntSlots = 64;

    std::shared_ptr<MemoryBlock> mBlock;
    KeltoDataRef mView;  // on mBlock
    std::array<RecentInt, RecentIntSlots> mRecentInts{};
    std::string mDecoded;  // AppendHex's bytes on their way into the block
};
