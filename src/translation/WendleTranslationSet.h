#pragma once
// The texts one translation file is to carry, for one destination language: filled by the export
// rule, then turned into the records of a translation file by Export. Entries are kept as added,
// never merged or validated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "translation/WendleTranslationEntry.h"

class WendleTranslationGroup;

class WendleTranslationSet {
public:
    explicit WendleTranslationSet(std::string destLanguage) : mDestLang(std::move(destLanguage)) {}
    virtual ~WendleTranslationSet() = default;

    // Appends one entry; texts are UTF-8. Any platform code and any text (empty included) pass.
    virtual void AddEntry(int32_t platform, std::string identifier, std::string defaultText,
                          std::string translatedText);
    virtual const std::string& Language() const { return mDestLang; }
    size_t EntryCount() const noexcept { return mEntries->size(); }
    // A new group: "vers" 0, "lang", then one "enty" per entry ("plat", "idnt", "oval", "tval").
    // The set is not changed; each call builds an independent group.
    virtual std::shared_ptr<WendleTranslationGroup> Export() const;

private:
    std::string mDestLang;
    // Shared with the groups exported since the last change, which read them when they are saved
    // or asked for their records; so an entry added later is added to a copy of its own.
    std::shared_ptr<WendleTranslationEntries> mEntries = std::make_shared<WendleTranslationEntries>();
};
