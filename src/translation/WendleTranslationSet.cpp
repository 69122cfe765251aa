#include "translation/WendleTranslationSet.h"

#include "translation/WendleTranslationGroup.h"

namespace {

// The four field records of one entry, made in one allocation. Each record is handed out as a
// handle that shares the block's ownership, so a record kept by a caller stays alive as before.
struct EntryFields {
    EntryFields(int32_t platform, const std::string& identifier, const std::string& defaultText,
                const std::string& translatedText)
        : records{{"plat", platform}, {"idnt", identifier}, {"oval", defaultText}, {"tval", translatedText}} {}

    WendleFileRecord records[4];
};

}  // namespace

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
        const auto block = std::make_shared<EntryFields>(entry.platform, entry.identifier, entry.defaultText,
                                                         entry.translatedText);
        auto fields = std::make_shared<WendleFileRecordGroup>();
        fields->Reserve(std::size(block->records));
        for (WendleFileRecord& field : block->records) fields->Add({block, &field});
        add(records, "enty", fields);
    }
    return translation;
}
