#pragma once
// The byte layout of binary project files (format code 1), shared by the binary reader, the
// binary writer and the test fixtures that write such files. Every number is a big-endian
// 32-bit word.
//
//   file    = file header, blocks one after the other, 'EOF!'
//   header  = magic (RBTag::ZeRE), three words nobody interprets, header length H at 16
//             (at least 20), H - 20 further bytes nobody interprets
//   block   = 32-byte block header ('Blok', tag, ID, word, total length L at 16, encrypted flag
//             at 20, two words), then items up to L (or an opaque payload when encrypted)
//   item    = tag, type, then by type:
//               'Int '  value                                   12 bytes
//               'Rect'  left, top, width, height                24 bytes
//               'Strn'  n, n bytes, blanks up to a multiple of 4  RoundUp4(12 + n)
//               'Padn'  n, n bytes ('*')                        12 + n, not rounded
//               'Grup'  n, group ID, members, end item          RoundUp4(12 + n) + 12
//   end item of a group = 'EndG', 'Int ', group ID; n counts the group ID and the members.
//
// A file is a main project file when a 20-byte header is followed by the 'Proj' block.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/RBTag.h"
#include "events/KeltoBlockHeader.h"
#include "platform/ByteBuffer.h"
#include "platform/MemoryBlock.h"

namespace BinaryProjectFormat {

inline constexpr int32_t FormatCode = 1;

// Markers and item types.
inline constexpr uint32_t FileMagic = RBTag::ZeRE;
inline constexpr uint32_t BlockMarker = RBTag::Blok;
inline constexpr uint32_t EndMarker = RBTag::Code("EOF!");
inline constexpr uint32_t GroupEndTag = RBTag::Code("EndG");
inline constexpr uint32_t TypeInt = RBTag::Int;
inline constexpr uint32_t TypeRect = RBTag::Rect;
inline constexpr uint32_t TypeStrn = RBTag::Strn;
inline constexpr uint32_t TypePadn = RBTag::Padn;
inline constexpr uint32_t TypeGrup = RBTag::Grup;
// Never stored: the type under which an encrypted block's payload travels as one item, as 'Blok'
// is that of a plain block sent whole.
inline constexpr uint32_t TypeNcry = RBTag::Ncry;
inline constexpr uint32_t TypeBlok = BlockMarker;
inline constexpr uint32_t PaddingTag = RBTag::Padn;
inline constexpr uint32_t ProjectBlockTag = RBTag::Proj;

inline constexpr size_t WordLength = 4;

// File header.
inline constexpr size_t HeaderLengthOffset = 16;
inline constexpr int64_t MinHeaderLength = 20;
// Where the main-file test looks for 'Blok' and 'Proj': fixed, not derived from the header length.
inline constexpr size_t MainFileMarkerOffset = 20;
inline constexpr size_t MainFileTagOffset = 24;

// Block header.
inline constexpr int64_t BlockHeaderLength = KeltoBlockHeader::Length;
inline constexpr size_t BlockTagOffset = KeltoBlockHeader::TagOffset;
inline constexpr size_t BlockIDOffset = KeltoBlockHeader::IDOffset;
inline constexpr size_t BlockLengthOffset = KeltoBlockHeader::LengthOffset;
inline constexpr size_t BlockEncryptedOffset = KeltoBlockHeader::EncryptedOffset;
// Written blocks are padded to a multiple of this.
inline constexpr int64_t BlockLengthUnit = 1024;

// Items, offsets from the item's start.
inline constexpr size_t ItemTypeOffset = 4;
inline constexpr size_t ItemValueOffset = 8;  // the value of 'Int '/'Rect', the length n of the others
inline constexpr int64_t ItemHeaderLength = 8;
inline constexpr int64_t IntValueLength = 4;
inline constexpr int64_t RectValueLength = 16;
inline constexpr int64_t IntItemLength = ItemHeaderLength + IntValueLength;
inline constexpr int64_t RectItemLength = ItemHeaderLength + RectValueLength;
inline constexpr int64_t SizedItemHeaderLength = 12;  // tag, type, n
inline constexpr size_t GroupIDOffset = 12;
inline constexpr int64_t GroupMembersOffset = 16;
inline constexpr int64_t MinGroupLength = 4;  // the group ID alone
inline constexpr int64_t GroupEndItemLength = IntItemLength;
inline constexpr char TextPadByte = ' ';
inline constexpr char PaddingByte = '*';
inline constexpr char PayloadPadByte = '\0';  // after an encrypted payload

constexpr int64_t RoundUp4(int64_t n) { return (n + 3) / 4 * 4; }
// Whole length of a 'Strn' item of n text bytes.
constexpr int64_t StrnItemLength(int64_t n) { return RoundUp4(SizedItemHeaderLength + n); }
// Whole length of a 'Padn' item of n bytes.
constexpr int64_t PadnItemLength(int64_t n) { return SizedItemHeaderLength + n; }
// Offset of a group's end item from the group's start, for the group length n.
constexpr int64_t GroupEndItemOffset(int64_t n) { return RoundUp4(SizedItemHeaderLength + n); }

// Whole length of the padding item that brings a block of `used` bytes (header and items, a
// multiple of 4) to a multiple of BlockLengthUnit; 0 when it already is one. Never below the
// 12 bytes of an empty padding item, so a block 4 or 8 bytes short of a unit gets one more unit.
constexpr int64_t PaddingItemLength(int64_t used) {
    const int64_t rest = used % BlockLengthUnit;
    if (rest == 0) return 0;
    const int64_t fill = BlockLengthUnit - rest;
    return fill < SizedItemHeaderLength ? fill + BlockLengthUnit : fill;
}

// --- writing: each appends to (or patches) bytes being assembled ---
// The templates are there for `Bytes` = std::string and ByteBuffer (a writer's block buffer,
// whose room is not filled before it is written).

void AppendWord(std::string& out, uint32_t word);
inline void AppendInt(std::string& out, int32_t value) { AppendWord(out, static_cast<uint32_t>(value)); }
// Overwrites the word at `offset`; OutOfBoundsException when it does not lie inside `out`.
template <class Bytes>
void SetWord(Bytes& out, size_t offset, uint32_t word);

// The 20-byte header (magic, 1, 0, 0, 20) of sources that store none.
std::string SimulatedFileHeader();

// A 32-byte block header with the given words and zero in the three uninterpreted ones.
void AppendBlockHeader(std::string& out, uint32_t tag, int32_t blockID, int32_t totalLength, bool encrypted);

void AppendIntItem(std::string& out, uint32_t tag, int32_t value);
void AppendRectItem(std::string& out, uint32_t tag, int32_t left, int32_t top, int32_t width, int32_t height);
// An item of a fixed-size type ('Int ', 'Rect'): tag, type and the value bytes as they are.
// (Inline below, as the item appenders and the group's start and end: they are asked per value
// and per group.)
template <class Bytes>
void AppendValueItem(Bytes& out, uint32_t tag, uint32_t type, std::string_view value);
// The bytes as they are, then TextPadByte up to a multiple of 4.
template <class Bytes>
void AppendStrnItem(Bytes& out, uint32_t tag, std::string_view bytes);
// An encrypted block's content: the payload as it is, then PayloadPadByte up to a multiple of 4.
template <class Bytes>
void AppendEncryptedPayload(Bytes& out, std::string_view payload);
// A padding item of `itemLength` bytes in all (at least 12), filled with PaddingByte.
template <class Bytes>
void AppendPaddingItem(Bytes& out, int64_t itemLength);

// Starts a group (tag, 'Grup', length to follow, group ID) and answers its start offset for
// EndGroup, which fills in the length from what was appended since and appends the end item with
// the ID the group's start holds.
template <class Bytes>
size_t BeginGroup(Bytes& out, uint32_t tag, int32_t groupID);
template <class Bytes>
void EndGroup(Bytes& out, size_t groupStart);

// --- the inline ones ---

namespace Assembly {

// Room for `length` more bytes at the end, made at once; every byte of it is written by the caller.
inline char* Grow(std::string& out, size_t length) {
    const size_t start = out.size();
    out.resize(start + length);
    return out.data() + start;
}
inline char* Grow(ByteBuffer& out, size_t length) { return out.Extend(length); }
inline size_t SizeOf(const std::string& out) { return out.size(); }
inline size_t SizeOf(const ByteBuffer& out) { return out.Size(); }
inline char* DataOf(std::string& out) { return out.data(); }
inline char* DataOf(ByteBuffer& out) { return out.Data(); }

inline size_t PaddedLength(std::string_view bytes) {
    return static_cast<size_t>(RoundUp4(static_cast<int64_t>(bytes.size())));
}

// The bytes, then `pad` up to a multiple of 4, into room of PaddedLength made for them.
inline void PutPadded(char* at, std::string_view bytes, char pad) {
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

// OutOfBoundsException: EndGroup's start is no group's.
[[noreturn]] void RefuseGroupStart(size_t groupStart);

}  // namespace Assembly

template <class Bytes>
inline void AppendValueItem(Bytes& out, uint32_t tag, uint32_t type, std::string_view value) {
    char* const item = Assembly::Grow(out, 2 * WordLength + value.size());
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
inline void AppendStrnItem(Bytes& out, uint32_t tag, std::string_view bytes) {
    char* const item = Assembly::Grow(out, static_cast<size_t>(SizedItemHeaderLength) + Assembly::PaddedLength(bytes));
    BigEndian::StoreUInt32(item, tag);
    BigEndian::StoreUInt32(item + WordLength, TypeStrn);
    BigEndian::StoreUInt32(item + 2 * WordLength, static_cast<uint32_t>(bytes.size()));
    Assembly::PutPadded(item + SizedItemHeaderLength, bytes, TextPadByte);
}

template <class Bytes>
inline size_t BeginGroup(Bytes& out, uint32_t tag, int32_t groupID) {
    const size_t start = Assembly::SizeOf(out);
    char* const item = Assembly::Grow(out, 4 * WordLength);
    BigEndian::StoreUInt32(item, tag);
    BigEndian::StoreUInt32(item + WordLength, TypeGrup);
    BigEndian::StoreUInt32(item + 2 * WordLength, 0);
    BigEndian::StoreUInt32(item + 3 * WordLength, static_cast<uint32_t>(groupID));
    return start;
}

template <class Bytes>
inline void EndGroup(Bytes& out, size_t groupStart) {
    const size_t lengthFrom = groupStart + static_cast<size_t>(SizedItemHeaderLength);
    if (lengthFrom + WordLength > Assembly::SizeOf(out)) {
        Assembly::RefuseGroupStart(groupStart);
    }
    BigEndian::StoreUInt32(Assembly::DataOf(out) + groupStart + ItemValueOffset,
                           static_cast<uint32_t>(Assembly::SizeOf(out) - lengthFrom));
    // The ID is copied as it stands: it is big-endian in both places.
    char idWord[WordLength];
    std::memcpy(idWord, Assembly::DataOf(out) + groupStart + GroupIDOffset, WordLength);
    char* const end = Assembly::Grow(out, 3 * WordLength);
    BigEndian::StoreUInt32(end, GroupEndTag);
    BigEndian::StoreUInt32(end + WordLength, TypeInt);
    std::memcpy(end + 2 * WordLength, idWord, WordLength);
}

}  // namespace BinaryProjectFormat
