#pragma once
// File URLs of local paths, as the Mac makes them for file-system references:
// "file://" followed by the absolute path, every byte outside A-Z, a-z, 0-9, "-", ".", "_", "~"
// and "/" written as "%" and two upper-case hexadecimal digits; a folder's URL ends in "/".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace FileURL {

std::string FromPath(const std::filesystem::path& absolutePath, bool folder);

// True when the text begins with "file:" (letter case ignored).
bool IsFileURL(std::string_view text);

// The path of a URL "file://" or "file://localhost" followed by an absolute path, its escapes
// decoded; nullopt for another host, a relative path, a malformed escape or an escaped NUL.
std::optional<std::filesystem::path> ToPath(std::string_view url);

}  // namespace FileURL
