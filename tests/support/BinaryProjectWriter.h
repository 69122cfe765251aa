#pragma once
// Writes small binary project files for tests, in the layout of readers/BinaryProjectFormat.h:
//
//   const std::string bytes = BinaryProjectWriter()
//       .BeginBlock("pObj", 1)
//           .Strn("Name", "Demo")
//           .BeginGroup("Cnst", 3).Strn("name", "Hello").Int("flag", 64).EndGroup()
//       .EndBlock()
//       .Bytes();                                   // header, the block, 'EOF!'
//
// Blocks are padded to a multiple of 1024 bytes as the development environment stores them,
// unless EndBlock is told otherwise. Broken files are made with Raw() and the offsets from
// Size(), or by patching the result with BinaryProjectFormat::SetWord. Misuse of the builder
// itself (an item outside a block, an unbalanced EndGroup) raises std::logic_error.
// It needs no test framework, so the fuzz targets use it for their seeds too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BinaryProjectWriter {
public:
    // A tag given as its four characters ("Name") or as its number.
    struct Tag {
        Tag(uint32_t tagCode) : code(tagCode) {}  // NOLINT: implicit by design
        Tag(const char (&chars)[5]);              // NOLINT: implicit by design
        uint32_t code;
    };
    enum class BlockPadding { ToUnit, None };

    // Starts the file with the 20-byte header 'ZeRE', 1, 0, 0, 20.
    BinaryProjectWriter();
    // Starts the file with these header bytes as they are (a longer header, a lying length, ...).
    explicit BinaryProjectWriter(std::string header);

    BinaryProjectWriter& BeginBlock(Tag tag, int32_t blockID);
    // Pads the block (ToUnit: with a padding item up to a multiple of 1024 bytes) and fills in
    // its total length. Groups still open raise std::logic_error.
    BinaryProjectWriter& EndBlock(BlockPadding padding = BlockPadding::ToUnit);
    // A whole block with the encrypted flag set: the payload, zero bytes up to a multiple of 4,
    // then (ToUnit) a padding item, which thus belongs to the payload a reader sees.
    BinaryProjectWriter& EncryptedBlock(Tag tag, int32_t blockID, std::string_view payload,
                                        BlockPadding padding = BlockPadding::ToUnit);
    // A whole external-reference block: 'Name', 'Cont', then one 'Strn' item per stored path
    // (kind such as 'ppth', 'path', 'alis', and its bytes), in the order given.
    BinaryProjectWriter& ExternalReference(Tag tag, int32_t blockID, std::string_view name, int32_t container,
                                           const std::vector<std::pair<uint32_t, std::string>>& paths);

    BinaryProjectWriter& BeginGroup(Tag tag, int32_t groupID);
    // Fills in the group's length and writes its end item with the group ID of BeginGroup.
    BinaryProjectWriter& EndGroup();

    BinaryProjectWriter& Strn(Tag tag, std::string_view bytes);
    BinaryProjectWriter& Int(Tag tag, int32_t value);
    BinaryProjectWriter& Rect(Tag tag, int32_t left, int32_t top, int32_t width, int32_t height);
    // A padding item of `length` bytes after its 12-byte head (any length; not rounded).
    BinaryProjectWriter& Padding(int32_t length);
    // Bytes as they are, wherever the builder stands.
    BinaryProjectWriter& Raw(std::string_view bytes);
    BinaryProjectWriter& Word(uint32_t word);

    // The number of bytes written so far: the file offset of whatever comes next.
    size_t Size() const { return mBytes.size(); }
    // The file: everything written, then 'EOF!' unless told not to. An open block or group
    // raises std::logic_error.
    std::string Bytes(bool endMarker = true) const;

private:
    void requireBlock(const char* what) const;
    void finishBlock(BlockPadding padding);

    std::string mBytes;
    bool mInBlock = false;
    size_t mBlockStart = 0;
    std::vector<size_t> mGroups;  // where each open group starts
};
