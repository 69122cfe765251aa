#include "readers/BinaryProjectFormat.h"

#include <cstring>

#include "platform/ByteBuffer.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace BinaryProjectFormat {

namespace {

// Room for `length` more bytes at the end, made at once (items are written for every value);
// every byte of it is written by the caller.
char* grow(std::string& out, size_t length) {
    const size_t start = out.size();
    out.resize(start + length);
    return out.data() + start;
}

char* grow(ByteBuffer& out, size_t length) { return out.Extend(length); }

size_t sizeOf(const std::string& out) { return out.size(); }
size_t sizeOf(const ByteBuffer& out) { return out.Size(); }

char* dataOf(std::string& out) { return out.data(); }
char* dataOf(ByteBuffer& out) { return out.Data(); }

size_t paddedLength(std::string_view bytes) {
    return static_cast<size_t>(RoundUp4(static_cast<int64_t>(bytes.size())));
}

// The bytes, then `pad` up to a multiple of 4, into room of paddedLength made for them.
void putPadded(char* at, std::string_view bytes, char pad) {
    const auto length = static_cast<int64_t>(bytes.size());
    // At most three bytes: stored one by one (a loop would become a call to memset).
    char* const padding = ByteBuffer::Put(at, bytes);
    switch (RoundUp4(length) - length) {
        case 3:
            padding[2] = pad;
            [[fallthrough]];
        case 2:
            padding[1] = pad;
            [[fallthrough]];
        case 1:
            padding[0] = pad;
            break;
        default:
            break;
    }
}

}  // namespace

void AppendWord(std::string& out, uint32_t word) { BigEndian::AppendUInt32(out, word); }

template <class Bytes>
void SetWord(Bytes& out, size_t offset, uint32_t word) {
    const size_t size = sizeOf(out);
    if (offset > size || size - offset < WordLength) {
        throw OutOfBoundsException("BinaryProjectFormat::SetWord: offset " + std::to_string(offset) +
                                   " outside " + std::to_string(size) + " bytes");
    }
    BigEndian::StoreUInt32(dataOf(out) + offset, word);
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
void AppendValueItem(Bytes& out, uint32_t tag, uint32_t type, std::string_view value) {
    char* const item = grow(out, 2 * WordLength + value.size());
    BigEndian::StoreUInt32(item, tag);
    BigEndian::StoreUInt32(item + WordLength, type);
    // Most values are an 'Int ': a copy of that fixed size is a store, not a call.
    if (value.size() == IntValueLength) {
        std::memcpy(item + 2 * WordLength, value.data(), IntValueLength);
    } else if (!value.empty()) {
        std::memcpy(item + 2 * WordLength, value.data(), value.size());
    }
}

template <class Bytes>
void AppendEncryptedPayload(Bytes& out, std::string_view payload) {
    putPadded(grow(out, paddedLength(payload)), payload, PayloadPadByte);
}

template <class Bytes>
void AppendStrnItem(Bytes& out, uint32_t tag, std::string_view bytes) {
    char* const item = grow(out, static_cast<size_t>(SizedItemHeaderLength) + paddedLength(bytes));
    BigEndian::StoreUInt32(item, tag);
    BigEndian::StoreUInt32(item + WordLength, TypeStrn);
    BigEndian::StoreUInt32(item + 2 * WordLength, static_cast<uint32_t>(bytes.size()));
    putPadded(item + SizedItemHeaderLength, bytes, TextPadByte);
}

template <class Bytes>
void AppendPaddingItem(Bytes& out, int64_t itemLength) {
    if (itemLength < SizedItemHeaderLength) {
        throw OutOfBoundsException("BinaryProjectFormat::AppendPaddingItem: length " + std::to_string(itemLength) +
                                   " below " + std::to_string(SizedItemHeaderLength));
    }
    char* const item = grow(out, static_cast<size_t>(itemLength));
    BigEndian::StoreUInt32(item, PaddingTag);
    BigEndian::StoreUInt32(item + WordLength, TypePadn);
    BigEndian::StoreUInt32(item + 2 * WordLength, static_cast<uint32_t>(itemLength - SizedItemHeaderLength));
    std::memset(item + SizedItemHeaderLength, PaddingByte, static_cast<size_t>(itemLength - SizedItemHeaderLength));
}

template <class Bytes>
size_t BeginGroup(Bytes& out, uint32_t tag, int32_t groupID) {
    const size_t start = sizeOf(out);
    char* const item = grow(out, 4 * WordLength);
    BigEndian::StoreUInt32(item, tag);
    BigEndian::StoreUInt32(item + WordLength, TypeGrup);
    BigEndian::StoreUInt32(item + 2 * WordLength, 0);
    BigEndian::StoreUInt32(item + 3 * WordLength, static_cast<uint32_t>(groupID));
    return start;
}

template <class Bytes>
void EndGroup(Bytes& out, size_t groupStart) {
    const size_t lengthFrom = groupStart + static_cast<size_t>(SizedItemHeaderLength);
    if (lengthFrom + WordLength > sizeOf(out)) {
        throw OutOfBoundsException("BinaryProjectFormat::EndGroup: no group starts at " + std::to_string(groupStart));
    }
    BigEndian::StoreUInt32(dataOf(out) + groupStart + ItemValueOffset, static_cast<uint32_t>(sizeOf(out) - lengthFrom));
    // The ID is copied as it stands: it is big-endian in both places.
    char idWord[WordLength];
    std::memcpy(idWord, dataOf(out) + groupStart + GroupIDOffset, WordLength);
    char* const end = grow(out, 3 * WordLength);
    BigEndian::StoreUInt32(end, GroupEndTag);
    BigEndian::StoreUInt32(end + WordLength, TypeInt);
    std::memcpy(end + 2 * WordLength, idWord, WordLength);
}

template void SetWord(std::string&, size_t, uint32_t);
template void SetWord(ByteBuffer&, size_t, uint32_t);
template void AppendValueItem(std::string&, uint32_t, uint32_t, std::string_view);
template void AppendValueItem(ByteBuffer&, uint32_t, uint32_t, std::string_view);
template void AppendStrnItem(std::string&, uint32_t, std::string_view);
template void AppendStrnItem(ByteBuffer&, uint32_t, std::string_view);
template void AppendEncryptedPayload(std::string&, std::string_view);
template void AppendEncryptedPayload(ByteBuffer&, std::string_view);
template void AppendPaddingItem(std::string&, int64_t);
template void AppendPaddingItem(ByteBuffer&, int64_t);
template size_t BeginGroup(std::string&, uint32_t, int32_t);
template size_t BeginGroup(ByteBuffer&, uint32_t, int32_t);
template void EndGroup(std::string&, size_t);
template void EndGroup(ByteBuffer&, size_t);

}  // namespace BinaryProjectFormat
