#pragma once
// The Mac file type and creator of a file, kept where Mac OS X keeps them for file systems
// without Finder information of their own: the extended attribute "user.com.apple.FinderInfo",
// 32 bytes: type (4), creator (4), Finder flags and the rest (24, zeros when we make it).
// Best effort throughout: a file system that refuses extended attributes makes writing answer
// False, and reading answers nothing.

#include <filesystem>
#include <string>
#include <string_view>

namespace FinderInfo {

inline constexpr const char* kAttributeName = "user.com.apple.FinderInfo";

// The four bytes of the type or creator; empty when the file carries no Finder information or
// the field is all zeros.
std::string Type(const std::filesystem::path& file);
std::string Creator(const std::filesystem::path& file);

// Sets one field, keeping the rest of any Finder information already there. False (and nothing
// changed) when `code` is not four bytes, the file is missing or the attribute is refused.
bool SetType(const std::filesystem::path& file, std::string_view code);
bool SetCreator(const std::filesystem::path& file, std::string_view code);

// The attribute's 32 bytes as stored (big-endian, as a Mac writes them: 16 bytes of Finder
// information, 16 of extended Finder information); empty when the item carries none. A symbolic
// link answers for itself, never for its target.
std::string Bytes(const std::filesystem::path& item);

}  // namespace FinderInfo
