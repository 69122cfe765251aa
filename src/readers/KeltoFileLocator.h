#pragma once
// Finds the files of external items that their stored references do not lead to. It searches a
// list of chosen folders (the default folder first, then each folder from which the user picked
// a file, in the order picked): their direct children first, then, with subfolder search, one
// and two levels below them, where a name found in more than one place counts as not found.
// When that gives nothing it asks the user in an open dialog titled "Locate '<item>'" with the
// buttons "Choose" and "Abort"; a progress window in front is hidden meanwhile. Names compare as
// FolderItem::Child compares them (exact, else without regard to case).
//
// In forced-folder mode nothing is searched or asked: RelocateFile maps files into the default
// folder by name. A locator serves one load.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "building/KeltoFileLocating.h"

class FolderItem;
class UserInterface;

class KeltoFileLocator : public KeltoFileLocating {
public:
    // `baseDir` is the default folder (needed unless forceThatDir: nothing is searched without
    // it); `suffix` is inserted before the extension of every file RelocateFile returns ("" for
    // none). `ui` asks the user; NilObjectException when it is nullptr.
    KeltoFileLocator(std::shared_ptr<FolderItem> baseDir, bool forceThatDir, bool checkAllSubdirs,
                     std::string suffix, std::shared_ptr<UserInterface> ui);

    // The file found by name (the file name, then the item name) in the chosen folders, else the
    // one the user picks; nullptr in forced-folder mode. KeltoException "Cancelled" (no class, no
    // file) when the user abandons the dialog.
    std::shared_ptr<FolderItem> LocateMissingFile(const std::string& fileName, const std::string& itemName) override;
    // In forced-folder mode with a file name: the default folder's child of that name, whatever
    // `file` is. Then, with a suffix, the file's sibling with the suffix before its extension.
    // nullptr in, nullptr out otherwise.
    std::shared_ptr<FolderItem> RelocateFile(const std::shared_ptr<FolderItem>& file, const std::string& fileName,
                                             const std::string& itemName) override;

    // The folders searched, in order.
    const std::vector<std::shared_ptr<FolderItem>>& ChosenDirs() const { return chosenDirs; }

private:
    std::shared_ptr<FolderItem> locateInChosenDirs(const std::string& name) const;
    // Whether exactly one entry of `folder` holds the name (directly or, depth permitting, below).
    bool locateInSubdirs(const FolderItem& folder, const std::string& name, int32_t depth,
                         std::shared_ptr<FolderItem>& found) const;
    std::shared_ptr<FolderItem> askUser(const std::string& itemName);

    std::shared_ptr<FolderItem> defaultDir;
    bool forceThatDir;
    std::string fileSuffix;
    std::vector<std::shared_ptr<FolderItem>> chosenDirs;
    bool checkAllSubdirs;
    std::shared_ptr<UserInterface> mUI;
};
