/*
 * Copies bytes into one shared block and returns their offsets, from which the Add methods build
 * views that share ownership of the block. Integers are first looked up by value, so a repeat can
 * get an earlier offset. Offsets hold only until the next Restart.
 */
#include "readers/MadeValues.h"

#include "core/KeltoHelperText.h"
#include "platform/MemoryBlock.h"

void MadeValues::Restart() {
    mBlock = std::make_shared<MemoryBlock>();
    mView = KeltoDataRef(mBlock, 0, 0);
    // These places are offsets into the old block; kept, they would point later integers at
    // unrelated bytes of the new one.
    mSmallIntPlaces = {};
    mRecentInts = {};
    mDecoded = {};
}

const std::shared_ptr<MemoryBlock>& MadeValues::Block() {
    if (!mBlock) {
        Restart();
    }
    return mBlock;
}

size_t MadeValues::Append(std::string_view bytes) { return Block()->Append(bytes); }

size_t MadeValues::appendInt(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const auto append = [&] {
        char bytes[4];
        BigEndian::StoreUInt32(bytes, bits);
        return Append(std::string_view(bytes, sizeof bytes));
    };
    // The unsigned subtraction takes -1 to 0 and 254 to 255, while -2 wraps around and 255 gives
    // 256, both outside.
    if (const uint32_t index = bits - static_cast<uint32_t>(SmallIntFirst); index < SmallInts) {
        const size_t offset = append();
        mSmallIntPlaces[index] = offset + 1;
        return offset;
    }
    RecentInt& recent = mRecentInts[(bits ^ (bits >> 7) ^ (bits >> 15) ^ (bits >> 24)) % RecentIntSlots];
    // Numbers sharing a slot displace each other, which costs only another copy.
    if (!recent.held || recent.value != value) {
        recent = {value, append(), true};
    }
    return recent.offset;
}

size_t MadeValues::AppendHex(std::string_view hex) {
    mDecoded.resize(hex.size() / 2);
    KeltoHelper::DecodeHex(hex, mDecoded.data());
    return Append(mDecoded);
}

KeltoDataRef MadeValues::Add(std::string_view bytes) {
    if (bytes.empty()) {
        return KeltoDataRef();
    }
    const size_t offset = Append(bytes);
    return KeltoDataRef(mBlock, offset, bytes.size());
}

KeltoDataRef MadeValues::AddInt(int32_t value) {
    const size_t offset = AppendInt(value);
    return KeltoDataRef(mBlock, offset, 4);
}
