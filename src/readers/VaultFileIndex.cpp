/*
 * Keeps files in order of addition and claims them by name through queues of entry indices.
 */
#include "readers/VaultFileIndex.h"

#include "platform/FolderItem.h"

void VaultFileIndex::Clear() {
    mEntries.clear();
    mClaimed.clear();
    mUnclaimedByKey.clear();
}

void VaultFileIndex::Add(std::shared_ptr<FolderItem> file) {
    std::string name = file->Name();
    // Must precede the push onto mEntries, whose size is still the new file's index here.
    mUnclaimedByKey[FolderItem::NameKey(name)].push_back(mEntries.size());
    mEntries.push_back({std::move(file), std::move(name)});
    mClaimed.push_back(false);
}

std::shared_ptr<FolderItem> VaultFileIndex::Take(std::string_view name) {
    const auto found = mUnclaimedByKey.find(FolderItem::NameKey(name));
    if (found == mUnclaimedByKey.end()) return nullptr;
    const size_t index = found->second.front();
    found->second.pop_front();
    // No empty queue stays in the map, so front() above always has an element.
    if (found->second.empty()) mUnclaimedByKey.erase(found);
    mClaimed[index] = true;
    return mEntries[index].file;
}
