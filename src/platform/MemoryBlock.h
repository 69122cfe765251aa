#pragma once
// A byte buffer with selectable byte order. Every access is bounds-checked: reading or writing
// outside the block raises OutOfBoundsException; nothing ever touches memory outside the buffer.
// Ranges are checked without overflow, so offsets near SIZE_MAX are refused, not wrapped.
// Blocks are shared (`std::shared_ptr<MemoryBlock>`) between the items and views that use them.

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Blocks made as shared objects can hand out further owners of themselves (shared_from_this):
// items keep their blocks by pointer and give views of them.
class MemoryBlock : public std::enable_shared_from_this<MemoryBlock> {
public:
    explicit MemoryBlock(size_t size = 0);  // zero bytes
    explicit MemoryBlock(std::string_view bytes);
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock& operator=(const MemoryBlock& other);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    static std::shared_ptr<MemoryBlock> FromBytes(std::string_view bytes);
    // A block of `size` bytes whose contents are undefined until they are written (WritableData):
    // for filling in place, such as a file read into it, where zeroing first would be wasted.
    static std::shared_ptr<MemoryBlock> ForOverwrite(size_t size);

    // True when [offset, offset + length) lies inside `size` bytes; never computes offset + length,
    // so offsets and lengths read from a file cannot wrap around.
    static constexpr bool RangeInside(size_t size, size_t offset, size_t length) noexcept {
        return offset <= size && length <= size - offset;
    }

    size_t Size() const noexcept { return mSize; }
    // Keeps the bytes up to the new size; new bytes are zero.
    void Resize(size_t size);
    // Appends the bytes at the end and answers where they start.
    size_t Append(std::string_view bytes);

    bool LittleEndian = false;  // byte order of the multi-byte accessors; big-endian by default

    uint8_t Byte(size_t offset) const;
    void SetByte(size_t offset, uint8_t value);
    uint16_t UInt16Value(size_t offset) const;
    void SetUInt16Value(size_t offset, uint16_t value);
    int16_t Int16Value(size_t offset) const { return static_cast<int16_t>(UInt16Value(offset)); }
    void SetInt16Value(size_t offset, int16_t value) { SetUInt16Value(offset, static_cast<uint16_t>(value)); }
    uint32_t UInt32Value(size_t offset) const;
    void SetUInt32Value(size_t offset, uint32_t value);
    int32_t Int32Value(size_t offset) const { return static_cast<int32_t>(UInt32Value(offset)); }
    void SetInt32Value(size_t offset, int32_t value) { SetUInt32Value(offset, static_cast<uint32_t>(value)); }
    uint64_t UInt64Value(size_t offset) const;
    void SetUInt64Value(size_t offset, uint64_t value);
    double DoubleValue(size_t offset) const;  // IEEE 754 binary64
    void SetDoubleValue(size_t offset, double value);

    // `length` bytes from `offset` as a string of bytes.
    std::string StringValue(size_t offset, size_t length) const;
    void SetStringValue(size_t offset, std::string_view bytes);
    // A Pascal string: one length byte, then that many bytes (checked against the block).
    std::string PString(size_t offset) const;

    // All the bytes, valid until the block is resized or freed.
    std::string_view Bytes() const noexcept { return {mBytes.get(), mSize}; }
    // The bytes to be written in place (Size() of them), valid as Bytes() is.
    char* WritableData() noexcept { return mBytes.get(); }

private:
    void checkRange(size_t offset, size_t length) const;

    // Replaces the buffer by one of `capacity` bytes (at least Size()) holding the same bytes.
    void reallocate(size_t capacity);
    size_t capacity() const noexcept { return mBytes.get_deleter().bytes; }

    // A large buffer is taken from the system in whole pages (PageMemory), which a file's bytes
    // are read into at far fewer page faults than the heap's small pages; a small one from the heap.
    struct BufferRelease {
        size_t bytes = 0;  // the buffer's length; Append grows it by doubling
        void operator()(char* buffer) const noexcept;
    };
    using Buffer = std::unique_ptr<char[], BufferRelease>;
    // A buffer of `capacity` bytes whose contents are undefined.
    static Buffer newBuffer(size_t capacity);

    Buffer mBytes;
    size_t mSize = 0;
};

// Big-endian helpers over raw byte strings, for code that builds or parses byte layouts without a
// block. Reads are bounds-checked and raise OutOfBoundsException (LoadUInt32 aside).
namespace BigEndian {
// Raises the OutOfBoundsException of a read of `length` bytes at `offset` of `size` bytes.
[[noreturn]] void ThrowOutside(size_t size, size_t offset, size_t length);
uint16_t ReadUInt16(std::string_view bytes, size_t offset);
// The word stored at `at`, unchecked: for a reader that has checked the range of a whole record
// before it reads the record's words.
inline uint32_t LoadUInt32(const char* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
}
inline uint32_t ReadUInt32(std::string_view bytes, size_t offset) {
    if (!MemoryBlock::RangeInside(bytes.size(), offset, 4)) {
        ThrowOutside(bytes.size(), offset, 4);
    }
    return LoadUInt32(bytes.data() + offset);
}
void AppendUInt16(std::string& out, uint16_t value);
// The four bytes of the value, most significant first, into room the caller has made at `at`.
// Every big-endian word the library writes is stored here.
inline void StoreUInt32(char* at, uint32_t value) {
    const uint32_t ordered = std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
    std::memcpy(at, &ordered, 4);
}
// Inline: writers append a word for every tag, type and length they write.
inline void AppendUInt32(std::string& out, uint32_t value) {
    char bytes[4];
    StoreUInt32(bytes, value);
    out.append(bytes, 4);
}
// Overwrites the four bytes at offset (checked: OutOfBoundsException outside the bytes).
void WriteUInt32(std::string& bytes, size_t offset, uint32_t value);
}  // namespace BigEndian
