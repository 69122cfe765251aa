#include "translation/WendleFileRecordGroup.h"

#include "platform/RuntimeException.h"

WendleRecordValue WendleFileRecordGroup::Value(std::string_view key) const {
    const auto found = mDict.find(Strings::FoldCase(key));
    if (found == mDict.end() || !found->second) return {};
    return found->second->Value;
}

void WendleFileRecordGroup::Add(std::shared_ptr<WendleFileRecord> record) {
    if (!record) throw NilObjectException("WendleFileRecordGroup.Add: no record");
    const auto [slot, added] = mDict.try_emplace(Strings::FoldCase(record->Key), record);
    if (!added) slot->second = nullptr;
    mList.push_back(std::move(record));
}
