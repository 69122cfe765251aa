#include "translation/WendleFileRecordGroup.h"

#include <algorithm>

#include "platform/RuntimeException.h"

WendleRecordValue WendleFileRecordGroup::Value(std::string_view key) const {
    const Filed* found = filed(Strings::FoldCase(key));
    if (!found || !*found) return {};
    return (*found)->Value;
}

void WendleFileRecordGroup::Add(std::shared_ptr<WendleFileRecord> record) {
    if (!record) throw NilObjectException("WendleFileRecordGroup.Add: no record");
    std::string folded = Strings::FoldCase(record->Key);
    if (const Filed* found = filed(folded)) {
        const_cast<Filed&>(*found) = nullptr;  // ambiguous from now on
    } else if (mDict.empty() && mFewKeys.size() < kFewKeys) {
        mFewKeys.emplace_back(std::move(folded), record);
    } else {
        for (auto& [key, few] : mFewKeys) mDict.emplace(std::move(key), std::move(few));
        mFewKeys = {};
        mDict.emplace(std::move(folded), record);
    }
    mList.push_back(std::move(record));
}

void WendleFileRecordGroup::Reserve(size_t count) {
    mList.reserve(count);
    if (mDict.empty()) mFewKeys.reserve(std::min(count, kFewKeys));
}

const WendleFileRecordGroup::Filed* WendleFileRecordGroup::filed(const std::string& folded) const {
    if (!mDict.empty()) {
        const auto found = mDict.find(folded);
        return found == mDict.end() ? nullptr : &found->second;
    }
    for (const auto& [key, record] : mFewKeys) {
        if (key == folded) return &record;
    }
    return nullptr;
}
