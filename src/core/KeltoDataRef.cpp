/*
 * Implements a checked window onto a memory block that several views may share. Constructors
 * either share the block they are given or build one of their own through ownBytes. Reads of the
 * value go through view(), which checks the range again each time, and the As... methods pass
 * those bytes to the static Bytes... functions, so both forms give the same results. UInt32Value
 * goes past view() and makes its own check against the block.
 */
#include "core/KeltoDataRef.h"

#include <algorithm>
#include <utility>

#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"

namespace {

// Kept apart from the tests, so the message is put together only on failure. refuseRange ends here
// too.
[[noreturn]] void throwOutside(size_t size, size_t offset, size_t length) {
    throw OutOfBoundsException("KeltoDataRef: " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                               " lie outside a block of " + std::to_string(size) + " bytes");
}

inline void checkInside(size_t size, size_t offset, size_t length) {
    if (!MemoryBlock::RangeInside(size, offset, length)) {
        throwOutside(size, offset, length);
    }
}

}  // namespace

KeltoDataRef::KeltoDataRef(std::shared_ptr<MemoryBlock> block, size_t offset, size_t length) {
    // A view without bytes needs neither a block nor a byte order. For others the null test has to
    // precede the look at LittleEndian.
    if (length > 0) {
        if (!block) {
            throw NilObjectException("KeltoDataRef: a view of " + std::to_string(length) + " bytes needs a block");
        }
        if (block->LittleEndian) {
            raiseExc("mb must be big endian");
        }
    }
    // Runs for a length of 0 as well. Without a block there is nothing to check against, and the
    // offset is stored as given.
    if (block) {
        checkInside(block->Size(), offset, length);
    }
    mPtr = std::move(block);
    mOfs = offset;
    mLen = length;
}

KeltoDataRef::KeltoDataRef(std::string_view text, const TextEncoding* encoding) {
    ownBytes(encoding ? encoding->FromUTF8(text) : std::string(text));
}

KeltoDataRef::KeltoDataRef(const Text& text, const TextEncoding* encoding) {
    ownBytes(encoding ? text.ConvertTo(encoding).bytes : text.bytes);
}

KeltoDataRef::KeltoDataRef(int32_t value) {
    std::string bytes;
    // The cast keeps the bits, so -2 is stored as FF FF FF FE and AsInt gives -2 back.
    BigEndian::AppendUInt32(bytes, static_cast<uint32_t>(value));
    ownBytes(bytes);
}

KeltoDataRef::KeltoDataRef(bool value) : KeltoDataRef(static_cast<int32_t>(value ? 1 : 0)) {}

// Only the viewed bytes are taken, and the copy's offset is 0. A 4-byte view into a large header
// therefore becomes a 4-byte block: UInt32Value(8) may work on the original but raises on the
// copy. Use SharedView where later positions are still needed.
KeltoDataRef::KeltoDataRef(const KeltoDataRef& other) { ownBytes(other.view()); }

KeltoDataRef& KeltoDataRef::operator=(const KeltoDataRef& other) {
    if (this != &other) {
        // The copy is finished before this object is touched, so an exception while copying leaves
        // the old value in place.
        KeltoDataRef copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Offset and length are reset along with the block, because view() would follow a null block if a
// length remained.
KeltoDataRef::KeltoDataRef(KeltoDataRef&& other) noexcept
    : mPtr(std::move(other.mPtr)), mOfs(std::exchange(other.mOfs, 0)), mLen(std::exchange(other.mLen, 0)) {}

KeltoDataRef& KeltoDataRef::operator=(KeltoDataRef&& other) noexcept {
    if (this != &other) {
        mPtr = std::move(other.mPtr);
        mOfs = std::exchange(other.mOfs, 0);
        mLen = std::exchange(other.mLen, 0);
    }
    return *this;
}

void KeltoDataRef::refuseRange(size_t offset, size_t length) const {
    if (!mPtr) {
        throw NilObjectException("KeltoDataRef: a view of " + std::to_string(length) + " bytes needs a block");
    }
    throwOutside(mPtr->Size(), offset, length);
}

KeltoDataRef KeltoDataRef::SharedView() const {
    // Filled field by field, since the copy constructor would make a new block.
    KeltoDataRef view;
    view.mPtr = mPtr;
    view.mOfs = mOfs;
    view.mLen = mLen;
    return view;
}

void KeltoDataRef::ownBytes(std::string_view bytes) {
    mOfs = 0;
    mLen = bytes.size();
    mPtr = bytes.empty() ? nullptr : MemoryBlock::FromBytes(bytes);  // new blocks are big-endian
}

std::string_view KeltoDataRef::view() const {
    // Must come first: an empty value may have no block to ask for its size.
    if (mLen == 0) {
        return {};
    }
    // The block may have shrunk since the range was set, and SetRangeInside stores ranges
    // unchecked in release builds.
    checkInside(mPtr->Size(), mOfs, mLen);
    return std::string_view(mPtr->Bytes()).substr(mOfs, mLen);
}

std::string KeltoDataRef::AsBinaryString() const { return std::string(view()); }

std::string KeltoDataRef::AsHexString(int64_t maxBytes) const { return BytesAsHex(view(), maxBytes); }

std::string KeltoDataRef::AsText(const TextEncoding* encoding) const { return BytesAsText(view(), encoding); }

int32_t KeltoDataRef::AsInt() const {
    if (mLen != 4) {
        raiseExc("Internal error: AsInt() with len<>4");
    }
    return BytesAsInt(view());
}

std::string KeltoDataRef::AsIntString() const { return KeltoHelper::MyStr(AsInt()); }

bool KeltoDataRef::IsPrintable() const { return BytesArePrintable(view()); }

std::string KeltoDataRef::BytesAsHex(std::string_view bytes, int64_t maxBytes) {
    // Zero and negative limits mean no limit, and testing for them first keeps a negative number
    // out of the unsigned cast. Ten bytes with a limit of 4 give eight digits and "..."; four
    // bytes with that limit give no dots.
    const bool cut = maxBytes > 0 && static_cast<uint64_t>(maxBytes) < bytes.size();
    std::string hex = KeltoHelper::StrToHex(cut ? bytes.substr(0, static_cast<size_t>(maxBytes)) : bytes);
    if (cut) {
        hex += "...";
    }
    return hex;
}

std::string KeltoDataRef::BytesAsText(std::string_view bytes, const TextEncoding* encoding) {
    if (encoding == nullptr) {
        encoding = Strings::GuessJapaneseEncoding(bytes);
    }
    return encoding ? encoding->ToUTF8(bytes) : std::string(bytes);
}

int32_t KeltoDataRef::BytesAsInt(std::string_view bytes) {
    if (bytes.size() != 4) {
        throw KeltoException("Internal error: AsInt() with len<>4", "KeltoDataRef", nullptr);
    }
    return static_cast<int32_t>(BigEndian::ReadUInt32(bytes, 0));
}

std::string KeltoDataRef::BytesAsIntString(std::string_view bytes) { return KeltoHelper::MyStr(BytesAsInt(bytes)); }

bool KeltoDataRef::BytesArePrintable(std::string_view bytes) { return KeltoHelper::IsPrintable(bytes); }

uint32_t KeltoDataRef::UInt32Value(size_t position) const {
    if (!mPtr) {
        throw NilObjectException("KeltoDataRef: UInt32Value of a value without block");
    }
    checkInside(mPtr->Size(), mOfs, position);  // ofs + position inside the block, without overflow
    return BigEndian::ReadUInt32(mPtr->Bytes(), mOfs + position);
}

uint32_t KeltoDataRef::Long(size_t position) const { return UInt32Value(position); }

void KeltoDataRef::raiseExc(const std::string& message) const { throw KeltoException(message, "KeltoDataRef", nullptr); }
