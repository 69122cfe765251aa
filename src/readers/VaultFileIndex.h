#pragma once
// The vault files of a vault's folder tree that no item and no external item has claimed yet, in
// the order in which the folder tree holds them, indexed by name as the file system compares names
// (FolderItem::NameKey). Each name is normalised once, so claiming every listed item of a vault
// costs time in proportion to the number of files, whatever order the contents file lists them
// in. Files of the same name in different subfolders stay apart: each claim takes the first of
// them that is still unclaimed.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FolderItem;

class VaultFileIndex {
public:
    struct Entry {
        std::shared_ptr<FolderItem> file;
        std::string name;  // the file's name, as FolderItem::Name gives it
    };

    void Clear();
    // Appends the file after those added before.
    void Add(std::shared_ptr<FolderItem> file);
    // Claims the first unclaimed file whose name matches (FolderItem::NamesMatch); nullptr when
    // there is none.
    std::shared_ptr<FolderItem> Take(std::string_view name);

    // Calls visit(entry) for every unclaimed file in order until it answers True; that entry, or
    // nullptr.
    template <class Visit>
    const Entry* FindUnclaimed(Visit&& visit) const {
        for (size_t index = 0; index < mEntries.size(); ++index) {
            if (!mClaimed[index] && visit(mEntries[index])) return &mEntries[index];
        }
        return nullptr;
    }

private:
    std::vector<Entry> mEntries;
    std::vector<bool> mClaimed;
    std::unordered_map<std::string, std::deque<size_t>> mUnclaimedByKey;  // entry indices, in order
};
