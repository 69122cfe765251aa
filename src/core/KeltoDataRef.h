#pragma once
// The byte view through which item values and block headers travel: a block, the offset of the
// value in it and its length. Readers hand out views into the bytes they loaded without copying;
// items keep one as their data.
//
// Every view with a length of 1 or more is on a big-endian block, and every read is checked
// against the block as it is at the time of the read: a view or read outside the block raises
// OutOfBoundsException, never touches memory outside it. Reads at fixed positions past the
// offset (UInt32Value, Long) are checked against the block only, not against the view's length,
// because callers use them on headers whose layout they know.
//
// Parse events hand views over by pointer, valid for the call; items keep theirs as
// std::shared_ptr<KeltoDataRef>. A null pointer is "no value", which is not the same as an empty
// value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/MemoryBlock.h"
#include "platform/Text.h"

class KeltoDataRef {
public:
    // An empty value: no block, offset and length 0.
    KeltoDataRef() = default;

    // A view on `length` bytes from `offset` of `block`, sharing the block (no copy). A length of
    // 0 is accepted with any block, nullptr included, as long as the offset lies inside a given
    // block. Raises KeltoException "mb must be big endian (in class: KeltoDataRef)" for a
    // little-endian block, NilObjectException for a missing block and OutOfBoundsException for a
    // range outside the block, each only when the length is 1 or more.
    KeltoDataRef(std::shared_ptr<MemoryBlock> block, size_t offset, size_t length);

    // The bytes of a text in a new block of its own. With an encoding the UTF-8 text is converted
    // into it; without one its bytes are taken as they are. An empty result leaves the value
    // empty (no block).
    KeltoDataRef(std::string_view text, const TextEncoding* encoding);
    // The same for a text with a declared encoding: converted to `encoding` (a text without
    // declared encoding is only declared); without `encoding` its bytes are taken as they are.
    KeltoDataRef(const Text& text, const TextEncoding* encoding);

    // A new 4-byte block holding the value as a signed big-endian 32-bit integer.
    explicit KeltoDataRef(int32_t value);
    // A new 4-byte block holding 1 for true and 0 for false.
    explicit KeltoDataRef(bool value);
    // Keeps a pointer (a string literal, say) from silently becoming a Boolean value.
    explicit KeltoDataRef(const void*) = delete;

    // A copy owns a new block with the same bytes (or is empty when the other is): it keeps its
    // bytes whatever happens to the other's block afterwards.
    KeltoDataRef(const KeltoDataRef& other);
    KeltoDataRef& operator=(const KeltoDataRef& other);
    // A move hands the block over without a copy and leaves the other empty: no length without a
    // block.
    KeltoDataRef(KeltoDataRef&& other) noexcept;
    KeltoDataRef& operator=(KeltoDataRef&& other) noexcept;
    ~KeltoDataRef() = default;

    // A second view on the same bytes of the same block: the block is shared, nothing is copied,
    // so the view shows what the block holds when it is read (unlike a copy).
    KeltoDataRef SharedView() const;
    // Moves this view onto other bytes of its block, checked as the block-range constructor checks
    // them: a reader hands out one view object per kind of value, moved from value to value.
    void SetRange(size_t offset, size_t length) {
        // Inline: a reader moves its view once per value.
        if (mPtr ? !MemoryBlock::RangeInside(mPtr->Size(), offset, length) : length > 0) {
            refuseRange(offset, length);
        }
        mOfs = offset;
        mLen = length;
    }
    // The same for bytes the caller has bounded by the block itself (a reader moving its view over
    // the buffer it reads, whose size does not change during the parse): not checked again here
    // but in debug builds, as every read of the view is checked anyway.
    void SetRangeInside(size_t offset, size_t length) {
#ifndef NDEBUG
        SetRange(offset, length);
#else
        mOfs = offset;
        mLen = length;
#endif
    }

    const std::shared_ptr<MemoryBlock>& ptr() const noexcept { return mPtr; }  // nullptr when empty
    size_t ofs() const noexcept { return mOfs; }
    size_t len() const noexcept { return mLen; }

    // The value's bytes, no encoding declared; empty for an empty value.
    std::string AsBinaryString() const;
    // The same bytes without a copy, checked against the block as it is now; valid while the
    // block is neither changed nor freed.
    std::string_view Bytes() const { return view(); }
    // Two upper-case hexadecimal digits per byte. With 0 < maxBytes < len only the first maxBytes
    // bytes, followed by "..."; otherwise all of them.
    std::string AsHexString(int64_t maxBytes = 0) const;
    // The bytes read as text in `encoding` and converted to UTF-8. Without an encoding one of the
    // Japanese encodings is used when the bytes are likely in it, else the raw bytes come back.
    std::string AsText(const TextEncoding* encoding) const;
    // The value as a signed big-endian 32-bit integer. Raises KeltoException
    // "Internal error: AsInt() with len<>4 (in class: KeltoDataRef)" unless len is 4.
    int32_t AsInt() const;
    // AsInt as decimal text (KeltoHelper::MyStr).
    std::string AsIntString() const;
    // True when no byte is below 32 other than TAB; bytes of 127 and above count as printable.
    bool IsPrintable() const;
    // The big-endian 32-bit number at block position ofs + position. Long gives the same bits.
    uint32_t UInt32Value(size_t position) const;
    uint32_t Long(size_t position) const;

    // The same conversions over bytes held elsewhere (items keep their bytes without a view
    // object), with the same results and failures.
    static std::string BytesAsHex(std::string_view bytes, int64_t maxBytes = 0);
    static std::string BytesAsText(std::string_view bytes, const TextEncoding* encoding);
    static int32_t BytesAsInt(std::string_view bytes);
    static std::string BytesAsIntString(std::string_view bytes);
    static bool BytesArePrintable(std::string_view bytes);

protected:
    [[noreturn]] void raiseExc(const std::string& message) const;

private:
    void ownBytes(std::string_view bytes);
    // Raises the error of a range that SetRange cannot take.
    [[noreturn]] void refuseRange(size_t offset, size_t length) const;
    // The value's bytes inside the block, checked against its present size.
    std::string_view view() const;

    std::shared_ptr<MemoryBlock> mPtr;
    size_t mOfs = 0;
    size_t mLen = 0;
};
