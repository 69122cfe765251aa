#pragma once
// The 32-byte block header that readers hand to BlockEnter, a tree keeps as a block item's data and
// writers receive back: 'Blok', the block's tag, its ID, a reserved word, the total block length, the
// encrypted flag and two reserved words, all big-endian 32-bit words.

#include <array>
#include <cstddef>

namespace KeltoBlockHeader {

inline constexpr size_t Length = 32;
inline constexpr size_t TagOffset = 4;
inline constexpr size_t IDOffset = 8;
inline constexpr size_t LengthOffset = 16;
inline constexpr size_t EncryptedOffset = 20;
// Meaningful only in an encrypted block; a plain block stores zeros there.
inline constexpr std::array<size_t, 2> ReservedOffsets = {24, 28};

}  // namespace KeltoBlockHeader
