#pragma once
// One entry of a translation file as a translation set collects it: the fields of one "enty"
// record ("plat", "idnt", "oval", "tval"). Texts are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

struct WendleTranslationEntry {
    int32_t platform = 0;
    std::string identifier;
    std::string defaultText;
    std::string translatedText;
};

using WendleTranslationEntries = std::vector<WendleTranslationEntry>;
