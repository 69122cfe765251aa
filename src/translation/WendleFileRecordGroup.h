#pragma once
// An ordered list of translation-file records with lookup by key. Keys are compared ignoring case;
// a key that occurs more than once is ambiguous for good and looks up as no value, while the list
// keeps every record in the order added.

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
    // The group's own list, not a copy: a record appended here is listed but not filed by key.
    RecordList& AllItems() noexcept { return mList; }
    const RecordList& AllItems() const noexcept { return mList; }

private:
    // Folded key -> the record filed under it; nullptr marks a key that occurs more than once.
    std::unordered_map<std::string, std::shared_ptr<WendleFileRecord>> mDict;
    RecordList mList;
};
