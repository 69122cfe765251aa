/*
 * Builds the fixed-layout pieces of a binary project file in memory: file header, block header,
 * number items, encrypted payload and padding. Each appender writes at the end of the caller's
 * buffer, so the order of calls becomes the order of records. A length not yet known can be
 * written provisionally and replaced later through SetWord. The templates serve two buffer types,
 * reached through the same small Assembly helpers.
 */
#include "readers/BinaryProjectFormat.h"

#include <cstring>

#include "platform/ByteBuffer.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace BinaryProjectFormat {

using Assembly::DataOf;
using Assembly::Grow;
using Assembly::PaddedLength;
using Assembly::PutPadded;
using Assembly::SizeOf;

[[noreturn]] void Assembly::RefuseGroupStart(size_t groupStart) {
    throw OutOfBoundsException("BinaryProjectFormat::EndGroup: no group starts at " + std::to_string(groupStart));
}

void AppendWord(std::string& out, uint32_t word) { BigEndian::AppendUInt32(out, word); }

template <class Bytes>
void SetWord(Bytes& out, size_t offset, uint32_t word) {
    const size_t size = SizeOf(out);
    // The offset is tested first so that the subtraction can't wrap around. With 10 bytes, offset
    // 6 is accepted and offset 8 refused, because just 2 bytes follow it.
    if (offset > size || size - offset < WordLength) {
        throw OutOfBoundsException("BinaryProjectFormat::SetWord: offset " + std::to_string(offset) +
                                   " outside " + std::to_string(size) + " bytes");
    }
    BigEndian::StoreUInt32(DataOf(out) + offset, word);
}

std::string SimulatedFileHeader() {
    std::string header;
    AppendWord(header, FileMagic);
    AppendInt(header, 1);
    AppendInt(header, 0);
    AppendInt(header, 0);
    AppendInt(header, static_cast<int32_t>(MinHeaderLength));
    return header;
}

// The length sits at 16 and the encrypted flag at 20 of these 32 bytes. totalLength counts the
// header itself and is stored unchecked.
void AppendBlockHeader(std::string& out, uint32_t tag, int32_t blockID, int32_t totalLength, bool encrypted) {
    AppendWord(out, BlockMarker);
    AppendWord(out, tag);
    AppendInt(out, blockID);
    AppendInt(out, 0);
    AppendInt(out, totalLength);
    AppendInt(out, encrypted ? 1 : 0);
    AppendInt(out, 0);
    AppendInt(out, 0);
}

void AppendIntItem(std::string& out, uint32_t tag, int32_t value) {
    AppendWord(out, tag);
    AppendWord(out, TypeInt);
    AppendInt(out, value);
}

void AppendRectItem(std::string& out, uint32_t tag, int32_t left, int32_t top, int32_t width, int32_t height) {
    AppendWord(out, tag);
    AppendWord(out, TypeRect);
    for (const int32_t value : {left, top, width, height}) AppendInt(out, value);
}

template <class Bytes>
void AppendEncryptedPayload(Bytes& out, std::string_view payload) {
    // A payload of 10 bytes takes 12, the last two being pad bytes; an empty one adds nothing.
    PutPadded(Grow(out, PaddedLength(payload)), payload, PayloadPadByte);
}

template <class Bytes>
void AppendPaddingItem(Bytes& out, int64_t itemLength) {
    if (itemLength < SizedItemHeaderLength) {
        throw OutOfBoundsException("BinaryProjectFormat::AppendPaddingItem: length " + std::to_string(itemLength) +
                                   " below " + std::to_string(SizedItemHeaderLength));
    }
    char* const item = Grow(out, static_cast<size_t>(itemLength));
    BigEndian::StoreUInt32(item, PaddingTag);
    BigEndian::StoreUInt32(item + WordLength, TypePadn);
    // The stored length leaves out the 12 bytes of tag, type and length: an item of 1020 bytes
    // stores 1008, one of 12 stores 0.
    BigEndian::StoreUInt32(item + 2 * WordLength, static_cast<uint32_t>(itemLength - SizedItemHeaderLength));
    std::memset(item + SizedItemHeaderLength, PaddingByte, static_cast<size_t>(itemLength - SizedItemHeaderLength));
}

// The template bodies are in this source file, so a further buffer type needs its own
// instantiations here to link.
template void SetWord(std::string&, size_t, uint32_t);
template void SetWord(ByteBuffer&, size_t, uint32_t);
template void AppendEncryptedPayload(std::string&, std::string_view);
template void AppendEncryptedPayload(ByteBuffer&, std::string_view);
template void AppendPaddingItem(std::string&, int64_t);
template void AppendPaddingItem(ByteBuffer&, int64_t);

}  // namespace BinaryProjectFormat
