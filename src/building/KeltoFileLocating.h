#pragma once
// Help with the files of external items, for the externals includer: a file that the stored
// references led to (or nullptr) may be mapped elsewhere, and a file that is still missing may
// be searched for or asked of the user. KeltoFileLocator (readers) is the implementation the
// library's entry uses.

#include <memory>
#include <string>

class FolderItem;

class KeltoFileLocating {
public:
    virtual ~KeltoFileLocating() = default;

    // A file for the item whose stored references gave nothing usable: found by a search, or
    // picked by the user; nullptr when there is none. `fileName` is the name the references give
    // (may be empty), `itemName` the project item's name. Raises KeltoException "Cancelled" when
    // the user abandons the question; the load then ends.
    virtual std::shared_ptr<FolderItem> LocateMissingFile(const std::string& fileName, const std::string& itemName) = 0;

    // The file to use in place of `file` (which may be nullptr); whether it exists is not tested.
    virtual std::shared_ptr<FolderItem> RelocateFile(const std::shared_ptr<FolderItem>& file,
                                                     const std::string& fileName, const std::string& itemName) = 0;
};
