/*
 * Assembles text project files from single lines. File() puts the first line, the caller's header
 * and data lines and the end marker in one list, and Joined() adds the line end to each; the block
 * and file header lines take their bytes from BinaryProjectFormat and pass them through Hex().
 */
#include "support/TextProjectLines.h"

#include "core/RBTag.h"
#include "platform/TextDecoding.h"
#include "readers/BinaryProjectFormat.h"

namespace TextProjectLines {

std::string ProjectIdentifier() { return "PrjText"; }

std::string VaultItemIdentifier() { return "PrjVaultItem"; }

std::string FirstLine(std::string_view identifier, std::string_view version) {
    return "##RBvx-" + std::string(identifier) + "#" + std::string(version) + "# - <test fixture #1>";
}

std::string Joined(const std::vector<std::string>& lines, std::string_view lineEnd) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += lineEnd;
    }
    return text;
}

std::string File(std::string_view identifier, const std::vector<std::string>& headerLines,
                 const std::vector<std::string>& dataLines, std::string_view lineEnd) {
    std::vector<std::string> lines{FirstLine(identifier)};
    lines.insert(lines.end(), headerLines.begin(), headerLines.end());
    lines.insert(lines.end(), dataLines.begin(), dataLines.end());
    lines.emplace_back("##RBvx-End#");
    // The byte-order mark goes in front of the joined text, not in the list, so that no line end
    // follows it.
    return "\xEF\xBB\xBF" + Joined(lines, lineEnd);
}

std::string FileHeader() { return RBTag::ToStr(RBTag::ZeRE) + "/P: " + Hex(BinaryProjectFormat::SimulatedFileHeader()); }

std::string End() { return RBTag::ToStr(RBTag::ZeRE) + "/p: "; }

std::string BlockHeaderHex(std::string_view tag, int32_t blockID, bool encrypted) {
    std::string header;
    // The header is built as bytes first and turned into hex after, so 32 bytes give 64 digits.
    BinaryProjectFormat::AppendBlockHeader(header, RBTag::ToUInt32(tag), blockID, 0, encrypted);
    return Hex(header);
}

std::string BlockStart(std::string_view tag, int32_t blockID, bool encrypted) {
    return std::string(tag) + "/B: " + BlockHeaderHex(tag, blockID, encrypted);
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char byte : bytes) {
        // A plain char may be signed, and a byte such as 0xAB would then give a negative index; as
        // unsigned it splits into 10 and 11, written "AB".
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

std::string Base64(std::string_view bytes) { return ::Base64::Encode(bytes); }

}  // namespace TextProjectLines
