#include "translation/WendleTranslationSet.h"

#include "translation/WendleTranslationGroup.h"

void WendleTranslationSet::AddEntry(int32_t platform, std::string identifier, std::string defaultText,
                                    std::string translatedText) {
    mEntries.push_back({platform, std::move(identifier), std::move(defaultText), std::move(translatedText)});
}

std::shared_ptr<WendleTranslationGroup> WendleTranslationSet::Export() const {
    auto translation = std::make_shared<WendleTranslationGroup>(mDestLang);
    WendleFileRecordGroup& records = *translation->RawRecords();
    auto add = [](WendleFileRecordGroup& group, const char* key, WendleRecordValue value) {
        group.Add(std::make_shared<WendleFileRecord>(key, std::move(value)));
    };
    records.Reserve(2 + mEntries.size());
    add(records, "vers", 0);
    add(records, "lang", mDestLang);
    for (const Entry& entry : mEntries) {
        auto fields = std::make_shared<WendleFileRecordGroup>();
        fields->Reserve(4);
        add(*fields, "plat", entry.platform);
        add(*fields, "idnt", entry.identifier);
        add(*fields, "oval", entry.defaultText);
        add(*fields, "tval", entry.translatedText);
        add(records, "enty", fields);
    }
    return translation;
}
