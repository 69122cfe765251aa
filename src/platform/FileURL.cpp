/*
 * Turns absolute local paths into file URLs and back. FromPath escapes byte by byte, while ToPath
 * strips scheme and host, decodes the escapes and gives up at the first malformed one, so no
 * half-decoded path comes out.
 */
#include "platform/FileURL.h"

#include "platform/Text.h"

namespace {

constexpr std::string_view kScheme = "file://";
constexpr std::string_view kLocalHost = "localhost";

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

namespace FileURL {

std::string FromPath(const std::filesystem::path& absolutePath, bool folder) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url(kScheme);
    for (const char c : absolutePath.native()) {
        // Without the unsigned byte, a char above 0x7F could be negative and index outside kHex.
        // Byte 0xC3 gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    // The root folder's "/" already ends the URL, so it gets no second one.
    if (folder && url.back() != '/') url += '/';
    return url;
}

bool IsFileURL(std::string_view text) { return Strings::StartsWithIgnoringCase(text, "file:"); }

std::optional<std::filesystem::path> ToPath(std::string_view url) {
    if (!Strings::StartsWithIgnoringCase(url, kScheme)) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (Strings::StartsWithIgnoringCase(rest, kLocalHost)) rest.remove_prefix(kLocalHost.size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end gives -1 and fails, while "%41"
        // gives 4 and 1, hence 0x41, "A".
        const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return std::filesystem::path(path);
}

}  // namespace FileURL
