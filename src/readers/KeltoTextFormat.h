#pragma once
// The line-based text project format (format code 3) as its readers see it: the markers of the
// identification and header lines, the pieces of a data line, and the vault folder's contents
// file, whose item files are text project files of their own identifier.
//
//   first line   "##RBvx-" identifier "#" version "#", anything after " - " ignored
//   header lines "#..." up to the first other line, "##OrigFileName:" name among them
//   data lines   indentation, tag, "/", kind, ": ", value (verbatim to the line's end)
//   the end      the 'ZeRE' line of kind "p", after which nothing is read
//
// Markers are found anywhere in a line and without regard to case.

#include <cstdint>
#include <string_view>

namespace KeltoTextFormat {

inline constexpr int32_t FormatCode = 3;

// --- identification and header lines ---
inline constexpr std::string_view FirstLineMarker = "##RBvx-";
inline constexpr std::string_view ProjectIdentifier = "PrjText";
inline constexpr std::string_view VaultItemIdentifier = "PrjVaultItem";
// Everything of the first line from here on is a comment.
inline constexpr std::string_view FirstLineCommentStart = " - ";
inline constexpr char FieldSeparator = '#';
// The version is the fourth '#'-separated field of the first line.
inline constexpr size_t VersionField = 3;
inline constexpr char HeaderLineStart = '#';
inline constexpr std::string_view OrigFileNameKey = "##OrigFileName:";
inline constexpr std::string_view OrigRelPathKey = "##OrigRelPath:";
inline constexpr std::string_view OrigFormatKey = "##OrigFormat:";
// Files of a version below this put a blank after the colon of the two path keys.
inline constexpr int32_t FirstVersionWithoutBlank = 1;

// Lines that only writers produce; readers skip them as "#" lines.
inline constexpr int32_t WrittenVersion = 2;
inline constexpr std::string_view MacTypeCreatorKey = "##MacType,Creator:";
inline constexpr std::string_view PlainFormatLine = "##Format:1#";
inline constexpr std::string_view OptimizedFormatLine = "##Format:2#";
inline constexpr std::string_view EndLine = "##RBvx-End#";

// --- data lines ---
inline constexpr std::string_view ValueSeparator = ": ";
inline constexpr char KindSeparator = '/';
inline constexpr char CommentStart = '#';
// Optimized groups: members joined by ", " inside "(" ... ")"; a source group's lines follow it
// up to a line ")", each becoming a 'srcl' text line; its 'srbp' members go back among them.
inline constexpr std::string_view MemberSeparator = ", ";
inline constexpr char MembersOpen = '(';
inline constexpr char MembersClose = ')';
inline constexpr std::string_view SourceLinePrefix = "srcl/S: ";
inline constexpr std::string_view SourceBreakpointTag = "srbp";
inline constexpr std::string_view GroupEndKind = "/g: ";
// One blank per nesting level, never more than this many.
inline constexpr size_t MaxIndentation = 44;

// The line kinds: what a data line stands for and how its value is written.
namespace Kind {
inline constexpr char FileHeader = 'P';    // the file header bytes in hexadecimal
inline constexpr char EndOfItems = 'p';    // empty
inline constexpr char BlockStart = 'B';    // the 32-byte block header in hexadecimal
inline constexpr char BlockEnd = 'b';      // empty
inline constexpr char GroupStart = 'G';    // the group ID in decimal, or empty
inline constexpr char GroupEnd = 'g';      // as its start
inline constexpr char Group = 'D';         // a folded group: "(" members ")"
inline constexpr char SourceGroup = 'd';   // a folded 'sorc' group: "(" members, source lines, ")"
inline constexpr char Int = 'N';           // decimal
inline constexpr char Text = 'S';          // the text as it is
inline constexpr char HexText = 'h';       // a text's bytes in hexadecimal
inline constexpr char Base64Text = 's';    // a text's bytes in Base64; read only
inline constexpr char Rect = 'R';          // four decimal numbers joined by ","
inline constexpr char Encrypted = 'e';     // the encrypted payload in Base64
inline constexpr char UnknownType = '?';   // followed by the item type; refused by readers
}  // namespace Kind
inline constexpr char RectFieldSeparator = ',';

// --- vault folders ---
inline constexpr std::string_view ContentsFileName = "Contents.rbvx";
inline constexpr std::string_view ProjectItemsKey = "##Project Items:";
inline constexpr std::string_view ExternalFilesKey = "##External Files:";
inline constexpr std::string_view VaultHeaderEnd = "##VaultHdrEnd#";
inline constexpr char DefaultItemSeparator = '\t';
inline constexpr char ItemLineStart = '#';
inline constexpr std::string_view VaultItemExtension = ".rbvx";
inline constexpr std::string_view ExternalItemExtension = ".rbvf";

// --- white space: blank, tab, CR, LF, VT and FF ---
constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
constexpr std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    return text;
}
constexpr std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}
constexpr std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

// --- markers: ASCII, compared without regard to the case of ASCII letters ---
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The offset of the marker's first occurrence in the text, or npos.
constexpr size_t FindMarker(std::string_view text, std::string_view marker) {
    if (marker.size() > text.size()) return std::string_view::npos;
    for (size_t at = 0; at + marker.size() <= text.size(); ++at) {
        size_t matched = 0;
        while (matched < marker.size() && AsciiLower(text[at + matched]) == AsciiLower(marker[matched])) ++matched;
        if (matched == marker.size()) return at;
    }
    return std::string_view::npos;
}
constexpr bool StartsWithMarker(std::string_view text, std::string_view marker) {
    return FindMarker(text.substr(0, marker.size()), marker) == 0;
}
// The rest of the line after the marker's first occurrence, and whether it occurs.
constexpr bool RestAfterMarker(std::string_view line, std::string_view marker, std::string_view& rest) {
    const size_t at = FindMarker(line, marker);
    if (at == std::string_view::npos) return false;
    rest = line.substr(at + marker.size());
    return true;
}

}  // namespace KeltoTextFormat
