#include "building/KeltoExportOptions.h"

#include "platform/TextEncoding.h"

KeltoExportOptions::KeltoExportOptions(const TextEncoding* encoding_, bool externalsMode)
    : encoding(encoding_),
      // Encodings are interned, so pointer equality is the platform's encoding comparison;
      // no encoding counts as different from Mac Roman.
      newAliasFormat(encoding_ != TextEncoding::MacRoman()),
      updateExternalsOnlyIfDirty(externalsMode),
      keepExternalsFilename(externalsMode) {}
