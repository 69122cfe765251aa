/*
 * Searches for a missing external file by name and asks the user only when the search gives
 * nothing. LocateMissingFile runs locateInChosenDirs for the file name and then for the item name,
 * and falls back to askUser. The folder of a picked file joins chosenDirs, so one answer widens
 * the searches that follow, and a locator must be kept across lookups for this to help.
 * RelocateFile stands apart: it computes a path and neither searches nor asks.
 */
#include "readers/KeltoFileLocator.h"

#include "core/KeltoException.h"
#include "files/KeltoHelperVault.h"
#include "foundation/RelativePath.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "readers/UserInterface.h"

namespace {

// A child that exists and is not a folder.
std::shared_ptr<FolderItem> matchingChild(const FolderItem& folder, const std::string& name) {
    auto child = folder.Child(name);
    return child && child->Exists() && !child->Directory() ? child : nullptr;
}

// Hides the progress window while it is in front, and shows it again however the dialog ends.
class ProgressWindowOutOfTheWay {
public:
    explicit ProgressWindowOutOfTheWay(UserInterface& ui) : mWindow(ui.FrontmostProgressWindow()) {
        if (mWindow) {
            mWindow->Hide();
        }
    }
    ~ProgressWindowOutOfTheWay() {
        if (mWindow) {
            mWindow->Show();
        }
    }
    ProgressWindowOutOfTheWay(const ProgressWindowOutOfTheWay&) = delete;
    ProgressWindowOutOfTheWay& operator=(const ProgressWindowOutOfTheWay&) = delete;

private:
    // Null when no progress window was in front. Holding the pointer means the destructor shows
    // the very window that was hidden, even if another has come to the front since.
    std::shared_ptr<ProgressWindow> mWindow;
};

}  // namespace

// Members are initialised in declaration order, so defaultDir copies baseDir before chosenDirs
// moves from it. chosenDirs starts with one entry even when baseDir is null, which is what makes
// back() valid in askUser.
KeltoFileLocator::KeltoFileLocator(std::shared_ptr<FolderItem> baseDir, bool forceThatDir_, bool checkAllSubdirs_,
                                   std::string suffix, std::shared_ptr<UserInterface> ui)
    : defaultDir(baseDir),
      forceThatDir(forceThatDir_),
      fileSuffix(std::move(suffix)),
      chosenDirs{std::move(baseDir)},
      checkAllSubdirs(checkAllSubdirs_),
      mUI(std::move(ui)) {
    if (!mUI) {
        throw NilObjectException("KeltoFileLocator needs a user interface");
    }
}

std::shared_ptr<FolderItem> KeltoFileLocator::LocateMissingFile(const std::string& fileName,
                                                                const std::string& itemName) {
    if (forceThatDir) {
        return nullptr;
    }
    // The file name is tried in all folders and subfolders before the item name is tried at all.
    // An empty name is skipped, so "" and "Foo" search for "Foo" alone.
    for (const auto* name : {&fileName, &itemName}) {
        if (!name->empty()) {
            if (auto found = locateInChosenDirs(*name)) {
                return found;
            }
        }
    }
    return askUser(itemName);
}

std::shared_ptr<FolderItem> KeltoFileLocator::askUser(const std::string& itemName) {
    OpenFileRequest request;
    request.title = "Locate '" + itemName + "'";
    request.prompt = request.title;
    request.initialFolder = chosenDirs.back();
    request.actionCaption = "Choose";
    request.cancelCaption = "Abort";
    std::shared_ptr<FolderItem> picked;
    {
        // The inner scope ends before the cancel check, so the progress window is back before
        // "Cancelled" is thrown.
        ProgressWindowOutOfTheWay hidden(*mUI);
        picked = mUI->ChooseFile(request);
    }
    if (!picked) {
        throw KeltoException("Cancelled", "", nullptr);
    }
    auto folder = picked->Parent();
    const auto& last = chosenDirs.back();
    // A null last entry, left by a null baseDir, cannot be compared, so the new folder is simply
    // appended; the searches skip the null one.
    if (folder && (!last || !RelativePath::IsSameFolderItem(folder, last))) {
        chosenDirs.push_back(std::move(folder));
    }
    return picked;
}

std::shared_ptr<FolderItem> KeltoFileLocator::RelocateFile(const std::shared_ptr<FolderItem>& file,
                                                           const std::string& fileName, const std::string&) {
    auto result = file;
    // Without a default folder or a file name, forced mode keeps the file it was given. The child
    // is not tested for existence here. With the suffix "_2", "Main.txt" becomes "Main_2.txt".
    if (forceThatDir && defaultDir && !fileName.empty()) {
        result = defaultDir->Child(fileName);
    }
    if (result && !fileSuffix.empty()) {
        result = KeltoHelper::AddedBeforeExtension(result, fileSuffix);
    }
    return result;
}

std::shared_ptr<FolderItem> KeltoFileLocator::locateInChosenDirs(const std::string& name) const {
    // Direct children of every chosen folder come before any subfolder, and the first match wins
    // without a uniqueness test.
    for (const auto& folder : chosenDirs) {
        if (folder) {
            if (auto child = matchingChild(*folder, name)) {
                return child;
            }
        }
    }
    if (!checkAllSubdirs) {
        return nullptr;
    }
    // Below the chosen folders a name must be unique: two folders that each find it are no answer.
    std::shared_ptr<FolderItem> result;
    for (const auto& folder : chosenDirs) {
        std::shared_ptr<FolderItem> found;
        if (folder && locateInSubdirs(*folder, name, 1, found)) {
            if (result) {
                return nullptr;
            }
            result = std::move(found);
        }
    }
    return result;
}

// `depth` counts the further levels allowed below the subfolders of `folder`. Called with 1, it
// looks in base/a and base/a/b but not in base/a/b/c. `found` has meaning only when the result is
// true, since an ambiguous search may leave the first match in it.
bool KeltoFileLocator::locateInSubdirs(const FolderItem& folder, const std::string& name, int32_t depth,
                                       std::shared_ptr<FolderItem>& found) const {
    bool hit = false;
    for (const auto& entry : folder.Children()) {
        if (!entry || !entry->Directory()) {
            continue;
        }
        auto candidate = matchingChild(*entry, name);
        bool entryHit = candidate != nullptr;
        // A match directly in a subfolder ends the descent there, so a/x hides a/b/x and the two
        // do not count as ambiguous.
        if (!entryHit && depth >= 1) {
            entryHit = locateInSubdirs(*entry, name, depth - 1, candidate);
        }
        if (entryHit) {
            if (hit) {
                return false;  // two places hold the name: ambiguous
            }
            hit = true;
            found = std::move(candidate);
        }
    }
    return hit;
}
