/*
 * Holds bytes in one owned buffer and reads or writes integers, doubles and strings at offsets in
 * a byte order chosen per block. Typed access goes through a range check, then a copy of the whole
 * value, then a byte swap when the order asked for differs from the host's. The buffer's deleter
 * records its length, which serves both as the capacity for growth and as the choice of how to
 * free it. Size and capacity are separate: shrinking keeps the buffer, while growing past the
 * capacity replaces it and ends earlier views of the bytes.
 */
#include "platform/MemoryBlock.h"

#include <bit>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/PageMemory.h"
#include "platform/RuntimeException.h"

namespace {

// From this size on a buffer comes from PageMemory, in huge pages.
constexpr size_t kPageBufferBytes = size_t{2} << 20;

inline void checkInside(size_t size, size_t offset, size_t length) {
    if (!MemoryBlock::RangeInside(size, offset, length)) {
        BigEndian::ThrowOutside(size, offset, length);
    }
}

// The value's bytes in the order asked for, read or written in one piece.
template <typename Unsigned>
Unsigned inOrder(Unsigned value, bool littleEndian) {
    // Swapping is its own inverse, so reads and writes share this function. On a little-endian
    // host the stored bytes 12 34 load as 0x3412, and a big-endian read swaps that to 0x1234.
    const bool swap = littleEndian != (std::endian::native == std::endian::little);
    if (!swap || sizeof(Unsigned) == 1) {
        return value;
    }
    if constexpr (sizeof(Unsigned) == 2) {
        return static_cast<Unsigned>(__builtin_bswap16(value));
    } else if constexpr (sizeof(Unsigned) == 4) {
        return static_cast<Unsigned>(__builtin_bswap32(value));
    } else {
        return static_cast<Unsigned>(__builtin_bswap64(value));
    }
}

template <typename Unsigned>
Unsigned readUnsigned(std::string_view bytes, size_t offset, bool littleEndian) {
    checkInside(bytes.size(), offset, sizeof(Unsigned));
    Unsigned value;
    // Copying through memcpy allows any offset, aligned or not.
    std::memcpy(&value, bytes.data() + offset, sizeof(Unsigned));
    return inOrder(value, littleEndian);
}

template <typename Unsigned>
void writeUnsigned(char* bytes, size_t size, size_t offset, Unsigned value, bool littleEndian) {
    checkInside(size, offset, sizeof(Unsigned));
    const Unsigned ordered = inOrder(value, littleEndian);
    std::memcpy(bytes + offset, &ordered, sizeof(Unsigned));
}

template <typename Unsigned>
void appendBigEndian(std::string& out, Unsigned value) {
    char bytes[sizeof(Unsigned)];
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        // Shifting takes the most significant byte first on any host: for the 16-bit value 0x1234
        // the shifts are 8 and 0, giving 12 then 34.
        bytes[i] = static_cast<char>(value >> (8 * (sizeof(Unsigned) - 1 - i)) & 0xFF);
    }
    out.append(bytes, sizeof(Unsigned));
}

}  // namespace

// This test must match the one in newBuffer, on the same length, or a buffer would go back to the
// wrong allocator.
void MemoryBlock::BufferRelease::operator()(char* buffer) const noexcept {
    if (bytes >= kPageBufferBytes) {
        PageMemory::FreePages(buffer, bytes);
    } else {
        delete[] buffer;
    }
}

MemoryBlock::Buffer MemoryBlock::newBuffer(size_t capacity) {
    if (capacity >= kPageBufferBytes) {
        return Buffer(static_cast<char*>(PageMemory::AllocatePages(capacity)), BufferRelease{capacity});
    }
    return Buffer(new char[capacity], BufferRelease{capacity});
}

MemoryBlock::MemoryBlock(size_t size) : mBytes(newBuffer(size)), mSize(size) {
    // Pages fresh from the system are zero already.
    if (size < kPageBufferBytes) {
        std::memset(mBytes.get(), 0, size);
    }
}

MemoryBlock::MemoryBlock(std::string_view bytes)
    : mBytes(newBuffer(bytes.size())), mSize(bytes.size()) {
    if (!bytes.empty()) {
        std::memcpy(mBytes.get(), bytes.data(), bytes.size());
    }
}

// The delegated constructor copies only the bytes in use, so spare capacity is not carried over,
// and the byte order has to be set separately.
MemoryBlock::MemoryBlock(const MemoryBlock& other) : MemoryBlock(other.Bytes()) { LittleEndian = other.LittleEndian; }

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other) {
    if (this != &other) {
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // block as it was.
        MemoryBlock copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source is left as an empty block with a null buffer and capacity 0, so a later Append or
// Resize on it allocates afresh.
MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : LittleEndian(other.LittleEndian),
      mBytes(std::exchange(other.mBytes, Buffer(nullptr, BufferRelease{}))),
      mSize(std::exchange(other.mSize, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        LittleEndian = other.LittleEndian;
        mBytes = std::exchange(other.mBytes, Buffer(nullptr, BufferRelease{}));
        mSize = std::exchange(other.mSize, 0);
    }
    return *this;
}

std::shared_ptr<MemoryBlock> MemoryBlock::FromBytes(std::string_view bytes) {
    return std::make_shared<MemoryBlock>(bytes);
}

// Starts from an empty block because the sized constructor would zero a small buffer.
std::shared_ptr<MemoryBlock> MemoryBlock::ForOverwrite(size_t size) {
    auto block = std::make_shared<MemoryBlock>();
    block->mBytes = newBuffer(size);
    block->mSize = size;
    return block;
}

void MemoryBlock::Resize(size_t size) {
    if (size <= capacity()) {
        if (size > mSize) {
            // A shrink leaves old bytes behind, so regained space is cleared: from 10 bytes to 4
            // and then to 8, bytes 4 to 7 become zero.
            std::memset(mBytes.get() + mSize, 0, size - mSize);
        }
        mSize = size;
        return;
    }
    // mSize must still be the old size here, since it tells how much to copy and where the zeroing
    // starts.
    reallocate(size);
    std::memset(mBytes.get() + mSize, 0, size - mSize);
    mSize = size;
}

void MemoryBlock::reallocate(size_t capacity) {
    Buffer bytes = newBuffer(capacity);
    if (mSize > 0) {
        std::memcpy(bytes.get(), mBytes.get(), mSize);
    }
    mBytes = std::move(bytes);
}

size_t MemoryBlock::Append(std::string_view bytes) {
    const size_t offset = mSize;
    // Growth at least doubles the capacity: a full block of 100 takes 10 more bytes in a buffer of
    // 200, but 300 more in one of 400.
    if (bytes.size() > capacity() - mSize) {
        // The bytes may be a view of this block: they are copied before the old buffer goes.
        Buffer grown = newBuffer(std::max(mSize + bytes.size(), 2 * capacity()));
        if (mSize > 0) {
            std::memcpy(grown.get(), mBytes.get(), mSize);
        }
        std::memcpy(grown.get() + mSize, bytes.data(), bytes.size());
        mBytes = std::move(grown);
    } else if (!bytes.empty()) {
        std::memmove(mBytes.get() + mSize, bytes.data(), bytes.size());
    }
    mSize += bytes.size();
    return offset;
}

void MemoryBlock::checkRange(size_t offset, size_t length) const { checkInside(mSize, offset, length); }

uint8_t MemoryBlock::Byte(size_t offset) const {
    checkRange(offset, 1);
    return static_cast<uint8_t>(mBytes[offset]);
}

void MemoryBlock::SetByte(size_t offset, uint8_t value) {
    checkRange(offset, 1);
    mBytes[offset] = static_cast<char>(value);
}

uint16_t MemoryBlock::UInt16Value(size_t offset) const { return readUnsigned<uint16_t>(Bytes(), offset, LittleEndian); }

void MemoryBlock::SetUInt16Value(size_t offset, uint16_t value) {
    writeUnsigned(mBytes.get(), mSize, offset, value, LittleEndian);
}

uint32_t MemoryBlock::UInt32Value(size_t offset) const { return readUnsigned<uint32_t>(Bytes(), offset, LittleEndian); }

void MemoryBlock::SetUInt32Value(size_t offset, uint32_t value) {
    writeUnsigned(mBytes.get(), mSize, offset, value, LittleEndian);
}

uint64_t MemoryBlock::UInt64Value(size_t offset) const { return readUnsigned<uint64_t>(Bytes(), offset, LittleEndian); }

void MemoryBlock::SetUInt64Value(size_t offset, uint64_t value) {
    writeUnsigned(mBytes.get(), mSize, offset, value, LittleEndian);
}

double MemoryBlock::DoubleValue(size_t offset) const { return std::bit_cast<double>(UInt64Value(offset)); }

void MemoryBlock::SetDoubleValue(size_t offset, double value) { SetUInt64Value(offset, std::bit_cast<uint64_t>(value)); }

std::string MemoryBlock::StringValue(size_t offset, size_t length) const {
    // Checked first because substr would silently shorten a length that runs past the end.
    checkRange(offset, length);
    return std::string(Bytes().substr(offset, length));
}

void MemoryBlock::SetStringValue(size_t offset, std::string_view bytes) {
    checkRange(offset, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(mBytes.get() + offset, bytes.data(), bytes.size());
    }
}

std::string MemoryBlock::PString(size_t offset) const {
    const size_t length = Byte(offset);  // offset < Size() from here on, so offset + 1 cannot wrap
    // A length byte of 3 at offset 10 yields bytes 11 to 13; a zero length in the block's last
    // byte yields an empty string.
    return StringValue(offset + 1, length);
}

namespace BigEndian {

uint16_t ReadUInt16(std::string_view bytes, size_t offset) {
    return readUnsigned<uint16_t>(bytes, offset, false);
}

void ThrowOutside(size_t size, size_t offset, size_t length) {
    throw OutOfBoundsException("access of " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                               " outside a block of " + std::to_string(size) + " bytes");
}

void AppendUInt16(std::string& out, uint16_t value) { appendBigEndian(out, value); }

void WriteUInt32(std::string& bytes, size_t offset, uint32_t value) {
    // StoreUInt32 does no check of its own, and the string is never extended to make room.
    checkInside(bytes.size(), offset, 4);
    StoreUInt32(bytes.data() + offset, value);
}

}  // namespace BigEndian
