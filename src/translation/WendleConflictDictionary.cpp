/*
 * Keeps the pairs in a vector for their order and maps each file tuple's address to its position
 * there.
 */
#include "translation/WendleConflictDictionary.h"

#include "platform/RuntimeException.h"

void WendleConflictDictionary::SetValue(std::shared_ptr<WendleTranslationTuple> fileTuple,
                                        std::shared_ptr<WendleTranslationTuple> databaseTuple) {
    if (!fileTuple || !databaseTuple) {
        throw NilObjectException("WendleConflictDictionary.SetValue needs two tuples");
    }
    // The size before the append is the new pair's index. The raw pointer key stays valid because
    // the stored pair owns the file tuple.
    const auto [slot, added] = mIndexByKey.try_emplace(fileTuple.get(), mConflicts.size());
    if (added) {
        mConflicts.push_back({std::move(fileTuple), std::move(databaseTuple)});
    } else {
        mConflicts[slot->second].databaseTuple = std::move(databaseTuple);
    }
}
