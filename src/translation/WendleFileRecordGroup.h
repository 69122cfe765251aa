#pragma once
// An ordered list of translation-file records with lookup by key. Keys are compared ignoring case;
// a key that occurs more than once is ambiguous for good and looks up as no value, while the list
// keeps every record in the order added.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "translation/WendleFileRecord.h"

class WendleFileRecordGroup {
public:
    using RecordList = std::vector<std::shared_ptr<WendleFileRecord>>;

    WendleFileRecordGroup() = default;
    virtual ~WendleFileRecordGroup() = default;

    // The value of the one record filed under `key`; no value when the key is absent or ambiguous.
    WendleRecordValue Value(std::string_view key) const;
    // Files the record by its key and appends it. A null record raises NilObjectException.
    void Add(std::shared_ptr<WendleFileRecord> record);
    // Room for `count` records in the list, for a caller that knows how many it will add.
    void Reserve(size_t count);
    // The group's own list, not a copy: a record appended here is listed but not filed by key.
    RecordList& AllItems() noexcept { return mList; }
    const RecordList& AllItems() const noexcept { return mList; }

private:
    using Filed = std::shared_ptr<WendleFileRecord>;
    // Most groups (an entry's fields, a file's own records) hold a few keys: those are searched
    // in a short list held in the group itself, which saves an allocation per group and a hash
    // node per record; a group with more keys moves them to the hash map, so a file of many keys
    // is filed in linear time.
    static constexpr size_t kFewKeys = 4;

    // The record filed under the folded key, nullptr when the key was never filed; writable in a
    // writable group.
    const Filed* filed(const std::string& folded) const;
    Filed* filed(const std::string& folded);

    // Folded key -> the record filed under it; nullptr marks a key that occurs more than once.
    // One of the two is in use: the first mFewKeyCount of mFewKeys until they would grow past
    // kFewKeys, then mDict.
    std::array<std::pair<std::string, Filed>, kFewKeys> mFewKeys;
    size_t mFewKeyCount = 0;
    std::unordered_map<std::string, Filed> mDict;
    RecordList mList;
};
