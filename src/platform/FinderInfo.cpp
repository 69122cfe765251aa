/*
 * Reads and writes the type and creator codes inside one extended attribute of fixed size. Reading
 * takes four bytes out of it; setting reads the whole attribute, replaces four bytes and writes
 * all of it back.
 */
#include "platform/FinderInfo.h"

#include <sys/xattr.h>

#include <algorithm>

namespace {

constexpr size_t kInfoSize = 32;
constexpr size_t kTypeOffset = 0;
constexpr size_t kCreatorOffset = 4;
constexpr size_t kCodeSize = 4;

// The attribute's 32 bytes, or empty when there is none of that size.
std::string readInfo(const std::filesystem::path& file) {
    std::string info(kInfoSize, '\0');
    const ssize_t got = getxattr(file.c_str(), FinderInfo::kAttributeName, info.data(), info.size());
    // A shorter attribute gives a smaller count and a longer one fails with -1, so both count as
    // no information.
    if (got != static_cast<ssize_t>(kInfoSize)) return {};
    return info;
}

std::string field(const std::filesystem::path& file, size_t offset) {
    const std::string info = readInfo(file);
    if (info.empty()) return {};
    std::string code = info.substr(offset, kCodeSize);
    if (std::all_of(code.begin(), code.end(), [](char c) { return c == '\0'; })) return {};
    return code;
}

bool setField(const std::filesystem::path& file, size_t offset, std::string_view code) {
    if (code.size() != kCodeSize) return false;
    std::string info = readInfo(file);
    // With nothing to keep, the other fields start as zeros, which field() then reports as empty.
    if (info.empty()) info.assign(kInfoSize, '\0');
    info.replace(offset, kCodeSize, code);
    return setxattr(file.c_str(), FinderInfo::kAttributeName, info.data(), info.size(), 0) == 0;
}

}  // namespace

namespace FinderInfo {

std::string Type(const std::filesystem::path& file) { return field(file, kTypeOffset); }
std::string Creator(const std::filesystem::path& file) { return field(file, kCreatorOffset); }
bool SetType(const std::filesystem::path& file, std::string_view code) { return setField(file, kTypeOffset, code); }
bool SetCreator(const std::filesystem::path& file, std::string_view code) {
    return setField(file, kCreatorOffset, code);
}

std::string Bytes(const std::filesystem::path& item) {
    std::string info(kInfoSize, '\0');
    // readInfo uses getxattr, which follows a symbolic link; this call must not, or a link would
    // show its target's bytes.
    const ssize_t got = lgetxattr(item.c_str(), kAttributeName, info.data(), info.size());
    if (got != static_cast<ssize_t>(kInfoSize)) return {};
    return info;
}

}  // namespace FinderInfo
