#include "readers/BinaryProjectFormat.h"

#include <cstring>

#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace BinaryProjectFormat {

namespace {

// A big-endian word into room made for it.
void putWord(char* at, uint32_t word) {
    for (size_t i = 0; i < WordLength; ++i) {
        at[i] = static_cast<char>(word >> (8 * (WordLength - 1 - i)) & 0xFF);
    }
}

// Room for `length` more bytes at the end, made at once (items are written for every value).
char* grow(std::string& out, size_t length, char fill = '\0') {
    const size_t start = out.size();
    out.resize(start + length, fill);
    return out.data() + start;
}

}  // namespace

void AppendWord(std::string& out, uint32_t word) { BigEndian::AppendUInt32(out, word); }

void SetWord(std::string& out, size_t offset, uint32_t word) {
    if (offset > out.size() || out.size() - offset < WordLength) {
        throw OutOfBoundsException("BinaryProjectFormat::SetWord: offset " + std::to_string(offset) +
                                   " outside " + std::to_string(out.size()) + " bytes");
    }
    for (size_t i = 0; i < WordLength; ++i) {
        out[offset + i] = static_cast<char>(word >> (8 * (WordLength - 1 - i)) & 0xFF);
    }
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

void AppendValueItem(std::string& out, uint32_t tag, uint32_t type, std::string_view value) {
    char* const item = grow(out, 2 * WordLength + value.size());
    putWord(item, tag);
    putWord(item + WordLength, type);
    if (!value.empty()) {
        std::memcpy(item + 2 * WordLength, value.data(), value.size());
    }
}

void AppendEncryptedPayload(std::string& out, std::string_view payload) {
    out.append(payload);
    const auto length = static_cast<int64_t>(payload.size());
    out.append(static_cast<size_t>(RoundUp4(length) - length), PayloadPadByte);
}

void AppendStrnItem(std::string& out, uint32_t tag, std::string_view bytes) {
    // Padded already.
    char* const item = grow(out, static_cast<size_t>(StrnItemLength(static_cast<int64_t>(bytes.size()))), TextPadByte);
    putWord(item, tag);
    putWord(item + WordLength, TypeStrn);
    putWord(item + 2 * WordLength, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(item + SizedItemHeaderLength, bytes.data(), bytes.size());
    }
}

void AppendPaddingItem(std::string& out, int64_t itemLength) {
    if (itemLength < SizedItemHeaderLength) {
        throw OutOfBoundsException("BinaryProjectFormat::AppendPaddingItem: length " + std::to_string(itemLength) +
                                   " below " + std::to_string(SizedItemHeaderLength));
    }
    AppendWord(out, PaddingTag);
    AppendWord(out, TypePadn);
    AppendInt(out, static_cast<int32_t>(itemLength - SizedItemHeaderLength));
    out.append(static_cast<size_t>(itemLength - SizedItemHeaderLength), PaddingByte);
}

size_t BeginGroup(std::string& out, uint32_t tag, int32_t groupID) {
    const size_t start = out.size();
    char* const item = grow(out, 4 * WordLength);
    putWord(item, tag);
    putWord(item + WordLength, TypeGrup);
    putWord(item + 2 * WordLength, 0);
    putWord(item + 3 * WordLength, static_cast<uint32_t>(groupID));
    return start;
}

void EndGroup(std::string& out, size_t groupStart, int32_t groupID) {
    const size_t lengthFrom = groupStart + static_cast<size_t>(SizedItemHeaderLength);
    if (lengthFrom > out.size()) {
        throw OutOfBoundsException("BinaryProjectFormat::EndGroup: no group starts at " + std::to_string(groupStart));
    }
    SetWord(out, groupStart + ItemValueOffset, static_cast<uint32_t>(out.size() - lengthFrom));
    char* const end = grow(out, 3 * WordLength);
    putWord(end, GroupEndTag);
    putWord(end + WordLength, TypeInt);
    putWord(end + 2 * WordLength, static_cast<uint32_t>(groupID));
}

}  // namespace BinaryProjectFormat
