#pragma once
// Filled in by the build from the project's name and version.

namespace AppVersion {
inline constexpr const char* ProductName = "@PROJECT_NAME@";
inline constexpr const char* ShortVersion = "@PROJECT_VERSION@";
// The page behind the About window's (hidden) More Info button.
inline constexpr const char* MoreInfoUrl = "https://rblocalizer.example.org/";
}  // namespace AppVersion
