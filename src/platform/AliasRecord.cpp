/*
 * Converts alias records between their fields and a big-endian binary form, and handles the small
 * save-info header that can stand before such bytes. A record is a fixed part with fields at set
 * offsets, followed by tagged entries of varying length. Parse checks lengths against the bytes at
 * hand and answers nullopt when one does not fit; Encode writes the same layout and throws when an
 * entry or the record outgrows its 16-bit length. Parse does not look for the header, so saved
 * info has to go through Strip or AliasData first.
 */
#include "platform/AliasRecord.h"

#include <limits>

#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace SaveInfoHeader {

// Looks at the first four bytes only, so a true answer does not promise a complete header.
bool IsPresent(std::string_view bytes) noexcept {
    return bytes.size() >= 4 && BigEndian::ReadUInt32(bytes, 0) == kMagic;
}

std::string Make(size_t aliasLength) {
    // The header stores the length in 32 bits; without this check the cast below would cut a
    // larger one and describe fewer bytes than follow.
    if (aliasLength > std::numeric_limits<uint32_t>::max()) {
        throw OutOfBoundsException("alias data too long for a save-info header");
    }
    std::string header;
    BigEndian::AppendUInt32(header, kMagic);
    BigEndian::AppendUInt32(header, kFixedWord);
    BigEndian::AppendUInt32(header, static_cast<uint32_t>(aliasLength));
    return header;
}

std::string Prepend(std::string_view aliasData) {
    std::string result = Make(aliasData.size());
    result.append(aliasData);
    return result;
}

// The result is a view into the caller's bytes and lives no longer than they do. Bytes without the
// magic come back whole; a header that is cut short or has nothing behind it gives an empty view.
std::string_view Strip(std::string_view bytes) noexcept {
    if (!IsPresent(bytes)) return bytes;
    return bytes.size() > kSize ? bytes.substr(kSize) : std::string_view{};
}

// Stricter than Strip: the fixed word must match too, and the stored length decides where the data
// ends.
std::optional<std::string_view> AliasData(std::string_view savedInfo) noexcept {
    if (savedInfo.size() < kSize || !IsPresent(savedInfo) ||
        BigEndian::ReadUInt32(savedInfo, 4) != kFixedWord) {
        return std::nullopt;
    }
    const uint32_t length = BigEndian::ReadUInt32(savedInfo, 8);
    // The size check above keeps this subtraction from wrapping. With 8 bytes behind the header a
    // stored length of 10 gives nullopt; with 12 bytes the first 10 are returned.
    if (length > savedInfo.size() - kSize) return std::nullopt;
    return savedInfo.substr(kSize, length);
}

}  // namespace SaveInfoHeader

namespace {

// Offsets of the fixed part.
constexpr size_t kOffUserType = 0;
// Parse and Encode share these offsets, and the distance to the next one bounds a field's width:
// the file name from 50 to 114 has 64 bytes, one for its length and up to 63 for text.
constexpr size_t kOffRecordSize = 4;
constexpr size_t kOffVersion = 6;
constexpr size_t kOffKind = 8;
constexpr size_t kOffVolumeName = 10;
constexpr size_t kOffVolumeCreated = 38;
constexpr size_t kOffVolumeSignature = 42;
constexpr size_t kOffDriveType = 44;
constexpr size_t kOffParentDirID = 46;
constexpr size_t kOffFileName = 50;
constexpr size_t kOffFileNumber = 114;
constexpr size_t kOffFileCreated = 118;
// The four bytes at 118 end at 122, so bytes 122 to 129 belong to no field here: Parse passes over
// them and Encode leaves them zero.
constexpr size_t kOffLevelsFrom = 130;
constexpr size_t kOffLevelsTo = 132;
constexpr size_t kOffVolumeAttributes = 134;
constexpr size_t kOffFileSystemID = 138;

// A Pascal string in a field of capacity + 1 bytes; nullopt when its length byte lies.
std::optional<std::string> readPascal(std::string_view record, size_t offset, size_t capacity) {
    // Where char is signed, a length byte of 200 would turn negative without this cast.
    const auto length = static_cast<uint8_t>(record[offset]);
    if (length > capacity) return std::nullopt;
    return std::string(record.substr(offset + 1, length));
}

void writePascal(std::string& record, size_t offset, std::string_view text, size_t capacity) {
    // A text that is too long is cut, not refused. As many bytes are replaced as are written, so
    // the record keeps its size and the later offsets stay right.
    const std::string_view stored = text.substr(0, std::min(text.size(), capacity));
    record[offset] = static_cast<char>(stored.size());
    record.replace(offset + 1, stored.size(), stored);
}

// Overwrites two bytes in place, high byte first (0x1234 becomes 0x12, 0x34), whereas the Append
// calls make the record longer.
void writeUInt16(std::string& record, size_t offset, uint16_t value) {
    record[offset] = static_cast<char>(value >> 8);
    record[offset + 1] = static_cast<char>(value & 0xFF);
}

void writeUInt32(std::string& record, size_t offset, uint32_t value) {
    writeUInt16(record, offset, static_cast<uint16_t>(value >> 16));
    writeUInt16(record, offset + 2, static_cast<uint16_t>(value & 0xFFFF));
}

// A Unicode name entry: a 16-bit count of UTF-16 units, then the units.
std::optional<std::string> readUnicodeName(std::string_view data) {
    if (data.size() < 2) return std::nullopt;
    const size_t units = BigEndian::ReadUInt16(data, 0);
    // A count of 3 needs 2 + 6 = 8 bytes; bytes beyond the units are ignored.
    if (2 + 2 * units > data.size()) return std::nullopt;
    // The units are returned as the bytes stored, without conversion to another encoding.
    return std::string(data.substr(2, 2 * units));
}

void appendEntry(std::string& record, int16_t tag, std::string_view data) {
    if (data.size() > std::numeric_limits<uint16_t>::max()) {
        throw UnsupportedFormatException("alias record entry too large");
    }
    BigEndian::AppendUInt16(record, static_cast<uint16_t>(tag));
    BigEndian::AppendUInt16(record, static_cast<uint16_t>(data.size()));
    record.append(data);
    // The pad byte is not part of the stored length: 5 bytes of data take 4 + 5 + 1 = 10 bytes,
    // with 5 as the length.
    if (data.size() % 2 != 0) record.push_back('\0');
}

void appendUnicodeName(std::string& record, int16_t tag, std::string_view units) {
    // The text is counted in bytes, two to a unit. The tighter bound comes from appendEntry, which
    // counts the two bytes of the unit count as well: 32766 units make 65534 bytes and fit, 32767
    // make 65536 and are refused.
    if (units.size() % 2 != 0 || units.size() / 2 > std::numeric_limits<uint16_t>::max()) {
        throw UnsupportedFormatException("alias record name is not a UTF-16 text of storable size");
    }
    std::string data;
    BigEndian::AppendUInt16(data, static_cast<uint16_t>(units.size() / 2));
    data.append(units);
    appendEntry(record, tag, data);
}

}  // namespace

std::optional<AliasRecord> AliasRecord::Parse(std::string_view bytes) {
    if (bytes.size() < kFixedSize) return std::nullopt;
    const size_t recordSize = BigEndian::ReadUInt16(bytes, kOffRecordSize);
    // With the whole fixed part known to be there, the reads at fixed offsets below stay inside
    // the record. Bytes after the stated size are allowed and ignored.
    if (recordSize < kFixedSize || recordSize > bytes.size()) return std::nullopt;
    if (BigEndian::ReadUInt16(bytes, kOffVersion) != kVersion) return std::nullopt;
    const std::string_view record = bytes.substr(0, recordSize);

    AliasRecord result;
    result.userType = BigEndian::ReadUInt32(record, kOffUserType);
    result.kind = BigEndian::ReadUInt16(record, kOffKind);
    auto volumeName = readPascal(record, kOffVolumeName, kVolumeNameCapacity);
    auto fileName = readPascal(record, kOffFileName, kFileNameCapacity);
    if (!volumeName || !fileName) return std::nullopt;
    result.volumeName = std::move(*volumeName);
    result.fileName = std::move(*fileName);
    result.volumeCreated = BigEndian::ReadUInt32(record, kOffVolumeCreated);
    result.volumeSignature = BigEndian::ReadUInt16(record, kOffVolumeSignature);
    result.driveType = BigEndian::ReadUInt16(record, kOffDriveType);
    result.parentDirID = BigEndian::ReadUInt32(record, kOffParentDirID);
    result.fileNumber = BigEndian::ReadUInt32(record, kOffFileNumber);
    result.fileCreated = BigEndian::ReadUInt32(record, kOffFileCreated);
    result.levelsFrom = static_cast<int16_t>(BigEndian::ReadUInt16(record, kOffLevelsFrom));
    result.levelsTo = static_cast<int16_t>(BigEndian::ReadUInt16(record, kOffLevelsTo));
    result.volumeAttributes = BigEndian::ReadUInt32(record, kOffVolumeAttributes);
    result.fileSystemID = BigEndian::ReadUInt16(record, kOffFileSystemID);

    // Each entry is at least four bytes and the offset only grows, so the walk ends.
    size_t offset = kFixedSize;
    while (offset + 4 <= record.size()) {
        const auto tag = static_cast<int16_t>(BigEndian::ReadUInt16(record, offset));
        const size_t length = BigEndian::ReadUInt16(record, offset + 2);
        // The walk also ends when fewer than four bytes are left, so a record without an end entry
        // is accepted.
        if (tag == TagEnd) break;
        // The loop condition guarantees offset + 4 <= record.size(), so the subtraction cannot
        // wrap.
        if (length > record.size() - offset - 4) return std::nullopt;
        const std::string_view data = record.substr(offset + 4, length);
        // Moved on before the switch, because the continue statements below go straight to the
        // next round and would otherwise meet the same entry again. A length of 5 moves the offset
        // by 10.
        offset += 4 + length + length % 2;  // the last entry's pad byte may be missing

        std::optional<std::string>* slot = nullptr;
        switch (tag) {
            case TagParentName: slot = &result.parentName; break;
            case TagColonPath: slot = &result.colonPath; break;
            case TagPOSIXPath: slot = &result.posixPath; break;
            case TagMountPoint: slot = &result.mountPoint; break;
            case TagUnicodeFileName: slot = &result.unicodeFileName; break;
            case TagUnicodeVolumeName: slot = &result.unicodeVolumeName; break;
            // Entries with other tags are passed over without failing the parse. They are not
            // kept, so encoding the result again drops them.
            default: continue;
        }
        if (slot->has_value()) continue;  // the first entry of a tag counts
        if (tag == TagUnicodeFileName || tag == TagUnicodeVolumeName) {
            *slot = readUnicodeName(data);
            // A name whose unit count exceeds its entry rejects the whole record, not just the
            // name.
            if (!slot->has_value()) return std::nullopt;
        } else {
            *slot = std::string(data);
        }
    }
    return result;
}

std::string AliasRecord::Encode() const {
    // Starts as zeros, so bytes of the fixed part that no write below reaches have a defined
    // value.
    std::string record(kFixedSize, '\0');
    writeUInt32(record, kOffUserType, userType);
    writeUInt16(record, kOffVersion, kVersion);
    writeUInt16(record, kOffKind, kind);
    writePascal(record, kOffVolumeName, volumeName, kVolumeNameCapacity);
    writeUInt32(record, kOffVolumeCreated, volumeCreated);
    writeUInt16(record, kOffVolumeSignature, volumeSignature);
    writeUInt16(record, kOffDriveType, driveType);
    writeUInt32(record, kOffParentDirID, parentDirID);
    writePascal(record, kOffFileName, fileName, kFileNameCapacity);
    writeUInt32(record, kOffFileNumber, fileNumber);
    writeUInt32(record, kOffFileCreated, fileCreated);
    writeUInt16(record, kOffLevelsFrom, static_cast<uint16_t>(levelsFrom));
    writeUInt16(record, kOffLevelsTo, static_cast<uint16_t>(levelsTo));
    writeUInt32(record, kOffVolumeAttributes, volumeAttributes);
    writeUInt16(record, kOffFileSystemID, fileSystemID);

    // A field without a value gets no entry, while an empty text gets one of length 0. The order
    // is fixed here and need not be that of a record parsed before.
    if (parentName) appendEntry(record, TagParentName, *parentName);
    if (colonPath) appendEntry(record, TagColonPath, *colonPath);
    if (unicodeFileName) appendUnicodeName(record, TagUnicodeFileName, *unicodeFileName);
    if (unicodeVolumeName) appendUnicodeName(record, TagUnicodeVolumeName, *unicodeVolumeName);
    if (posixPath) appendEntry(record, TagPOSIXPath, *posixPath);
    if (mountPoint) appendEntry(record, TagMountPoint, *mountPoint);
    appendEntry(record, TagEnd, {});

    if (record.size() > std::numeric_limits<uint16_t>::max()) {
        throw UnsupportedFormatException("alias record too large");
    }
    // Filled in last, since the size is known only after all entries and their pad bytes are in
    // place.
    writeUInt16(record, kOffRecordSize, static_cast<uint16_t>(record.size()));
    return record;
}

std::optional<std::string> AliasRecord::FullPOSIXPath() const {
    if (!posixPath || !mountPoint) return std::nullopt;
    std::string_view mount = *mountPoint;
    std::string_view inside = *posixPath;
    while (!mount.empty() && mount.back() == '/') mount.remove_suffix(1);
    while (!inside.empty() && inside.front() == '/') inside.remove_prefix(1);
    // With the slashes at the joint removed, exactly one is put back: "/Volumes/Data/" and
    // "/a/b.txt" give "/Volumes/Data/a/b.txt". A mount point of "/" shrinks to nothing, and the
    // result is "/a/b.txt".
    std::string path(mount);
    path += '/';
    path += inside;
    return path;
}
