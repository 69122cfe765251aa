#include "readers/MadeValues.h"

#include "platform/MemoryBlock.h"

void MadeValues::Restart() {
    mBlock = std::make_shared<MemoryBlock>();
    mView = KeltoDataRef(mBlock, 0, 0);
    mRecentInts = {};
}

const std::shared_ptr<MemoryBlock>& MadeValues::Block() {
    if (!mBlock) {
        Restart();
    }
    return mBlock;
}

size_t MadeValues::Append(std::string_view bytes) { return Block()->Append(bytes); }

size_t MadeValues::AppendInt(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    RecentInt& recent = mRecentInts[(bits ^ (bits >> 7) ^ (bits >> 15) ^ (bits >> 24)) % RecentIntSlots];
    if (!recent.held || recent.value != value) {
        char bytes[4];
        BigEndian::StoreUInt32(bytes, bits);
        recent = {value, Append(std::string_view(bytes, sizeof bytes)), true};
    }
    return recent.offset;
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
