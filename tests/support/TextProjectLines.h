#pragma once
// Builds the lines of small text project files and vault item files for tests, in the format of
// readers/KeltoTextFormat.h:
//
//   const std::string text = TextProjectLines::File(TextProjectLines::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"},
//       {TextProjectLines::FileHeader(), TextProjectLines::BlockStart("pObj", 258), " Name/S: Demo",
//        "pObj/b: ", TextProjectLines::End()});
//
// The file begins with a UTF-8 byte-order mark and a first line of version 2; every line ends in
// the given line end, the last one included. It needs no test framework, so the fuzz targets use
// it for their seeds too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TextProjectLines {

std::string ProjectIdentifier();    // "PrjText"
std::string VaultItemIdentifier();  // "PrjVaultItem"

// "##RBvx-" identifier "#" version "#" and a comment.
std::string FirstLine(std::string_view identifier, std::string_view version = "2");

// The byte-order mark, the first line, the header lines, the data lines, "##RBvx-End#".
std::string File(std::string_view identifier, const std::vector<std::string>& headerLines,
                 const std::vector<std::string>& dataLines, std::string_view lineEnd = "\r\n");
// The lines alone, joined and ended by the line end.
std::string Joined(const std::vector<std::string>& lines, std::string_view lineEnd = "\r\n");

// The file header line: the marker's four characters, "/P: " and the 20-byte header in hex.
std::string FileHeader();
// The end line: the marker's four characters and "/p: ".
std::string End();
// A block-start line: tag "/B: " and the 32-byte block header in hex.
std::string BlockStart(std::string_view tag, int32_t blockID, bool encrypted = false);
// The 32-byte block header in hex.
std::string BlockHeaderHex(std::string_view tag, int32_t blockID, bool encrypted = false);

// Bytes as upper-case hex digits; bytes as Base64 (standard alphabet, padded).
std::string Hex(std::string_view bytes);
std::string Base64(std::string_view bytes);

}  // namespace TextProjectLines
