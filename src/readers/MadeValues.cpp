#include "readers/MadeValues.h"

#include "platform/MemoryBlock.h"

void MadeValues::Restart() { mBlock = std::make_shared<MemoryBlock>(); }

KeltoDataRef MadeValues::Add(std::string_view bytes) {
    if (bytes.empty()) {
        return KeltoDataRef();
    }
    if (!mBlock) {
        Restart();
    }
    const size_t offset = mBlock->Append(bytes);
    return KeltoDataRef(mBlock, offset, bytes.size());
}

KeltoDataRef MadeValues::AddInt(int32_t value) {
    std::string bytes;
    BigEndian::AppendUInt32(bytes, static_cast<uint32_t>(value));
    return Add(bytes);
}
