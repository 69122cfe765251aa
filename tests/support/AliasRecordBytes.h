#pragma once
// Alias records laid out byte by byte, as a Mac writes them, for tests of the code that reads
// them. Written independently of AliasRecord::Encode so that the reader is checked against the
// layout itself.

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

struct AliasSpec {
    uint16_t version = 2;
    uint16_t kind = 0;  // 0 file, 1 folder
    std::string volumeName = "Macintosh HD";
    std::string fileName;  // Pascal string in the fixed part (Mac Roman bytes)
    int16_t levelsFrom = -1;
    int16_t levelsTo = -1;
    std::optional<std::string> parentName;          // tag 0
    std::optional<std::string> directoryIDs;        // tag 1
    std::optional<std::string> colonPath;           // tag 2, Mac Roman bytes
    std::optional<std::string> unicodeFileName;     // tag 14, UTF-16BE units
    std::optional<std::string> unicodeVolumeName;   // tag 15, UTF-16BE units
    std::optional<std::string> posixPath;           // tag 18
    std::optional<std::string> mountPoint;          // tag 19
};

// The record's bytes, its size field set to its length.
std::string AliasRecordBytes(const AliasSpec& spec);

// UTF-16BE units of an ASCII text.
std::string Utf16Units(const std::string& ascii);

}  // namespace testsupport
