#include "platform/MemoryBlock.h"

#include <bit>
#include <cstring>

#include "platform/RuntimeException.h"

namespace {

void checkInside(size_t size, size_t offset, size_t length) {
    if (!MemoryBlock::RangeInside(size, offset, length)) {
        throw OutOfBoundsException("access of " + std::to_string(length) + " bytes at offset " +
                                   std::to_string(offset) + " outside a block of " + std::to_string(size) +
                                   " bytes");
    }
}

template <typename Unsigned>
Unsigned readUnsigned(std::string_view bytes, size_t offset, bool littleEndian) {
    checkInside(bytes.size(), offset, sizeof(Unsigned));
    Unsigned value = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        const size_t index = littleEndian ? sizeof(Unsigned) - 1 - i : i;
        value = static_cast<Unsigned>(value << 8 | static_cast<unsigned char>(bytes[offset + index]));
    }
    return value;
}

template <typename Unsigned>
void writeUnsigned(std::string& bytes, size_t offset, Unsigned value, bool littleEndian) {
    checkInside(bytes.size(), offset, sizeof(Unsigned));
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        const size_t index = littleEndian ? i : sizeof(Unsigned) - 1 - i;
        bytes[offset + index] = static_cast<char>(value & 0xFFu);
        value = static_cast<Unsigned>(value >> 8);
    }
}

template <typename Unsigned>
void appendBigEndian(std::string& out, Unsigned value) {
    char bytes[sizeof(Unsigned)];
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        bytes[i] = static_cast<char>(value >> (8 * (sizeof(Unsigned) - 1 - i)) & 0xFF);
    }
    out.append(bytes, sizeof(Unsigned));
}

}  // namespace

MemoryBlock::MemoryBlock(size_t size) : mBytes(size, '\0') {}

MemoryBlock::MemoryBlock(std::string_view bytes) : mBytes(bytes) {}

std::shared_ptr<MemoryBlock> MemoryBlock::FromBytes(std::string_view bytes) {
    return std::make_shared<MemoryBlock>(bytes);
}

void MemoryBlock::Resize(size_t size) { mBytes.resize(size, '\0'); }

size_t MemoryBlock::Append(std::string_view bytes) {
    const size_t offset = mBytes.size();
    mBytes.append(bytes);
    return offset;
}

void MemoryBlock::checkRange(size_t offset, size_t length) const { checkInside(mBytes.size(), offset, length); }

uint8_t MemoryBlock::Byte(size_t offset) const {
    checkRange(offset, 1);
    return static_cast<uint8_t>(mBytes[offset]);
}

void MemoryBlock::SetByte(size_t offset, uint8_t value) {
    checkRange(offset, 1);
    mBytes[offset] = static_cast<char>(value);
}

uint16_t MemoryBlock::UInt16Value(size_t offset) const { return readUnsigned<uint16_t>(mBytes, offset, LittleEndian); }

void MemoryBlock::SetUInt16Value(size_t offset, uint16_t value) {
    writeUnsigned(mBytes, offset, value, LittleEndian);
}

uint32_t MemoryBlock::UInt32Value(size_t offset) const { return readUnsigned<uint32_t>(mBytes, offset, LittleEndian); }

void MemoryBlock::SetUInt32Value(size_t offset, uint32_t value) {
    writeUnsigned(mBytes, offset, value, LittleEndian);
}

uint64_t MemoryBlock::UInt64Value(size_t offset) const { return readUnsigned<uint64_t>(mBytes, offset, LittleEndian); }

void MemoryBlock::SetUInt64Value(size_t offset, uint64_t value) {
    writeUnsigned(mBytes, offset, value, LittleEndian);
}

double MemoryBlock::DoubleValue(size_t offset) const { return std::bit_cast<double>(UInt64Value(offset)); }

void MemoryBlock::SetDoubleValue(size_t offset, double value) { SetUInt64Value(offset, std::bit_cast<uint64_t>(value)); }

std::string MemoryBlock::StringValue(size_t offset, size_t length) const {
    checkRange(offset, length);
    return mBytes.substr(offset, length);
}

void MemoryBlock::SetStringValue(size_t offset, std::string_view bytes) {
    checkRange(offset, bytes.size());
    mBytes.replace(offset, bytes.size(), bytes);
}

std::string MemoryBlock::PString(size_t offset) const {
    const size_t length = Byte(offset);  // offset < Size() from here on, so offset + 1 cannot wrap
    return StringValue(offset + 1, length);
}

namespace BigEndian {

uint16_t ReadUInt16(std::string_view bytes, size_t offset) {
    return readUnsigned<uint16_t>(bytes, offset, false);
}

uint32_t ReadUInt32(std::string_view bytes, size_t offset) {
    return readUnsigned<uint32_t>(bytes, offset, false);
}

void AppendUInt16(std::string& out, uint16_t value) { appendBigEndian(out, value); }

void WriteUInt32(std::string& bytes, size_t offset, uint32_t value) { writeUnsigned(bytes, offset, value, false); }

}  // namespace BigEndian
