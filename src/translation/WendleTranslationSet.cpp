/*
 * Collects entries in one shared list and hands that same list to each exported group, copying it
 * only when an entry arrives while something else still holds it.
 */
#include "translation/WendleTranslationSet.h"

#include "translation/WendleTranslationGroup.h"

void WendleTranslationSet::AddEntry(int32_t platform, std::string identifier, std::string defaultText,
                                    std::string translatedText) {
    if (mEntries.use_count() > 1) mEntries = std::make_shared<WendleTranslationEntries>(*mEntries);
    mEntries->push_back({platform, std::move(identifier), std::move(defaultText), std::move(translatedText)});
}

std::shared_ptr<WendleTranslationGroup> WendleTranslationSet::Export() const {
    auto translation = std::make_shared<WendleTranslationGroup>(mDestLang);
    // Fetched before AppendEntries: asked for afterwards, RawRecords would make the entries'
    // records at once and place them ahead of "vers".
    WendleFileRecordGroup& records = *translation->RawRecords();
    records.Add(std::make_shared<WendleFileRecord>("vers", 0));
    records.Add(std::make_shared<WendleFileRecord>("lang", mDestLang));
    translation->AppendEntries(mEntries);
    return translation;
}
