/*
 * Files records under their case-folded key for lookup and lists them in order as well. Add and
 * Value both search through filed, which looks in the short array or the hash map, whichever is in
 * use.
 */
#include "translation/WendleFileRecordGroup.h"

#include <span>

#include "platform/RuntimeException.h"
#include "platform/Text.h"

namespace {

// The record filed under the folded key in whichever of the two is in use; as const as they are.
template <class FewKeys, class Dict>
auto filedIn(FewKeys& fewKeys, size_t fewKeyCount, Dict& dict, const std::string& folded)
    -> decltype(&dict.begin()->second) {
    // Add never leaves records in both places, so a map with content means the array is empty.
    if (!dict.empty()) {
        const auto found = dict.find(folded);
        return found == dict.end() ? nullptr : &found->second;
    }
    for (auto& [key, record] : std::span(fewKeys).first(fewKeyCount)) {
        if (key == folded) return &record;
    }
    return nullptr;
}

}  // namespace

WendleRecordValue WendleFileRecordGroup::Value(std::string_view key) const {
    // Two different misses: a null `found` is a key never filed, a null record behind it a key
    // filed twice or more.
    const Filed* found = filed(Strings::FoldCase(key));
    if (!found || !*found) return {};
    return (*found)->Value;
}

void WendleFileRecordGroup::Add(std::shared_ptr<WendleFileRecord> record) {
    if (!record) throw NilObjectException("WendleFileRecordGroup.Add: no record");
    std::string folded = Strings::FoldCase(record->Key);
    if (Filed* found = filed(folded)) {
        *found = nullptr;  // ambiguous from now on
    } else if (mDict.empty() && mFewKeyCount < kFewKeys) {
        auto& [key, filedRecord] = mFewKeys[mFewKeyCount++];
        key = std::move(folded);
        // Copied rather than moved, because the list below still needs the record.
        filedRecord = record;
    } else {
        // The fifth distinct key moves the four before it into the map; null marks move along, so
        // ambiguous keys stay ambiguous.
        for (auto& [key, few] : std::span(mFewKeys).first(mFewKeyCount)) mDict.emplace(std::move(key), std::move(few));
        mFewKeys = {};
        mFewKeyCount = 0;
        mDict.emplace(std::move(folded), record);
    }
    mList.push_back(std::move(record));
}

void WendleFileRecordGroup::Reserve(size_t count) { mList.reserve(count); }

const WendleFileRecordGroup::Filed* WendleFileRecordGroup::filed(const std::string& folded) const {
    return filedIn(mFewKeys, mFewKeyCount, mDict, folded);
}

WendleFileRecordGroup::Filed* WendleFileRecordGroup::filed(const std::string& folded) {
    return filedIn(mFewKeys, mFewKeyCount, mDict, folded);
}
