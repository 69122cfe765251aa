#pragma once
// The application's name and version: those of the product, configured once by the build in
// platform/ProductVersion.h, so the library and the application never disagree.

#include "platform/ProductVersion.h"

namespace AppVersion {
inline constexpr const char* ProductName = ProductVersion::ProductName;
inline constexpr const char* ShortVersion = ProductVersion::ShortVersion;
// The page behind the About window's (hidden) More Info button.
inline constexpr const char* MoreInfoUrl = "https://rblocalizer.example.org/";
}  // namespace AppVersion
