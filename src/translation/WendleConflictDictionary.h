#pragma once
// The conflicts of one kind found while the tuples of a translation file are merged with those of a
// translations database: for each translation-file tuple (the key, compared by identity) the
// database tuple of the same constant. Entries keep the order in which the caller filed them.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "translation/WendleTranslationTuple.h"

class WendleConflictDictionary {
public:
    struct Conflict {
        std::shared_ptr<WendleTranslationTuple> fileTuple;
        std::shared_ptr<WendleTranslationTuple> databaseTuple;
    };

    // Files the pair; a key filed before keeps its place and takes the new database tuple.
    // NilObjectException for a missing tuple.
    void SetValue(std::shared_ptr<WendleTranslationTuple> fileTuple, std::shared_ptr<WendleTranslationTuple> databaseTuple);

    size_t Count() const noexcept { return mConflicts.size(); }
    // The pairs in the order their keys were first filed.
    const std::vector<Conflict>& Conflicts() const noexcept { return mConflicts; }

private:
    std::vector<Conflict> mConflicts;
    std::unordered_map<const WendleTranslationTuple*, size_t> mIndexByKey;
};
