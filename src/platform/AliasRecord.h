#pragma once
// The byte layouts of saved file references as projects saved on a Mac hold them: the 12-byte
// save-info header and the classic Mac OS alias record (version 2). This is the one place that
// knows these layouts; the file layer's saved information and the MacFS alias functions build on
// it. The parser never trusts a stored length: every length and count is checked against the
// bytes that are really there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The header in front of alias data in saved information, all fields big-endian:
// magic 00 F1 D1 73, fixed word 01 02 01 00, then the byte length of the alias data behind it.
namespace SaveInfoHeader {

constexpr uint32_t kMagic = 0x00F1D173u;
constexpr uint32_t kFixedWord = 0x01020100u;
constexpr size_t kSize = 12;

// True when the bytes begin with the magic (the only test that decides whether a header is there).
bool IsPresent(std::string_view bytes) noexcept;
// The 12 header bytes for alias data of `aliasLength` bytes. Raises OutOfBoundsException for a
// length that does not fit the 32-bit field.
std::string Make(size_t aliasLength);
// `aliasData` with its header in front.
std::string Prepend(std::string_view aliasData);
// The bytes behind the header, or the bytes unchanged when they carry none.
std::string_view Strip(std::string_view bytes) noexcept;
// The alias data that a complete header announces: nullopt unless the bytes begin with the magic
// and the fixed word and at least the announced length follows. Bytes past that length are ignored.
std::optional<std::string_view> AliasData(std::string_view savedInfo) noexcept;

}  // namespace SaveInfoHeader

// A version-2 alias record: the fixed part of 150 bytes and the tagged entries the system reads.
// Texts are kept as the bytes stored: the Pascal strings and the colon path in the Mac's system
// encoding (Mac Roman), the Unicode names as UTF-16 big-endian units, the POSIX paths as UTF-8.
// Type and creator (offsets 122 and 126) are left alone: descriptions of the layout disagree on
// their order and nothing here needs them.
struct AliasRecord {
    static constexpr uint16_t kVersion = 2;
    static constexpr size_t kFixedSize = 150;
    static constexpr size_t kVolumeNameCapacity = 27;  // bytes of the Pascal string in 28 bytes
    static constexpr size_t kFileNameCapacity = 63;    // bytes of the Pascal string in 64 bytes
    static constexpr int16_t kNoLevels = -1;           // levels unknown: no relative search

    enum Kind : uint16_t { KindFile = 0, KindFolder = 1 };

    enum EntryTag : int16_t {
        TagParentName = 0,
        TagDirectoryIDs = 1,
        TagColonPath = 2,
        TagUnicodeFileName = 14,
        TagUnicodeVolumeName = 15,
        TagPOSIXPath = 18,   // the path inside the volume, in real records without a leading "/"
        TagMountPoint = 19,  // the volume's mount point ("/" for the boot volume)
        TagEnd = -1,
    };

    uint32_t userType = 0;
    uint16_t kind = KindFile;
    std::string volumeName;  // at most kVolumeNameCapacity bytes are stored
    uint32_t volumeCreated = 0;
    uint16_t volumeSignature = 0x482B;  // 'H+'
    uint16_t driveType = 0;
    uint32_t parentDirID = 0;
    std::string fileName;  // at most kFileNameCapacity bytes are stored
    uint32_t fileNumber = 0;
    uint32_t fileCreated = 0;
    int16_t levelsFrom = kNoLevels;  // levels up from the relative-to item to the common ancestor
    int16_t levelsTo = kNoLevels;    // levels down from the common ancestor to the target
    uint32_t volumeAttributes = 0;
    uint16_t fileSystemID = 0;

    // Tagged entries; absent when the record holds none. Entries of other tags are skipped.
    std::optional<std::string> parentName;
    std::optional<std::string> colonPath;
    std::optional<std::string> unicodeFileName;    // UTF-16BE units, without their count
    std::optional<std::string> unicodeVolumeName;  // UTF-16BE units, without their count
    std::optional<std::string> posixPath;
    std::optional<std::string> mountPoint;

    // Reads a record from the start of `bytes`. nullopt for anything that is not a well-formed
    // version-2 record: too short, a size field under 150 or past the data, another version, a
    // Pascal string longer than its field, or an entry that runs past the record's size.
    static std::optional<AliasRecord> Parse(std::string_view bytes);

    // The record's bytes. Names longer than their fixed fields are cut there (the Unicode entries
    // carry them in full). Raises UnsupportedFormatException when an entry or the whole record is
    // too large for its 16-bit size field.
    std::string Encode() const;

    // The target's POSIX path: the mount point joined with the path inside the volume, with one
    // "/" between them however either is spelled; nullopt unless both entries are present.
    std::optional<std::string> FullPOSIXPath() const;
};
