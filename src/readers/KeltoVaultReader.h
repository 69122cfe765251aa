#pragma once
// The reader of vault folders: a folder "<project name>.rbvault" holding a contents file
// "Contents.rbvx" that lists the project's items in order, and one text-format item file per item
// ("<tag>_<ID in 8 hex digits>_<name>.rbvx") anywhere in its folder tree. The item files are read
// by the text reader's machinery (KeltoTextFileReader.h) and sent as one stream: a simulated file
// header, the events of every item file in list order, ProcessFinished.
//
// A listed item without its file is an error of the results ("Vault file \"...\" can not be
// found") and the other items are still sent; a vault file that nothing claims is a warning after
// ProcessFinished ("Vault file \"...\" is not part of the project"). The stream always has its
// header, also when no item file was sent.
//
// The folder tree is searched without following symbolic links and at most MaxFolderDepth deep;
// each file read is bounded as the text reader bounds it. Subfolders may hold external items'
// files (".rbvf", or ".rbvx" named in the contents' external-file section), which
// LocateExternalItem finds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/KeltoTextFileReader.h"
#include "readers/VaultFileIndex.h"

class KeltoVaultReader : public KeltoTextFileReader {
public:
    // Deeper folder trees are refused as broken.
    static constexpr int MaxFolderDepth = 64;

    KeltoVaultReader();

    // Reads the contents file of the vault folder: False (nothing kept) for a file, a folder
    // without "Contents.rbvx" or one whose first line names no vault. Raises KeltoException "no
    // vault directory specified" for nullptr, "file header damaged" and "items list is defective"
    // for a contents file that breaks its layout, "FileName entry is missing" without a project
    // file name, and "The vault dir must be named \"<name>.rbvault\"" (naming the folder) when the
    // folder's name does not fit the project file's; the text reader's reading failures pass.
    bool Open(const std::shared_ptr<FolderItem>& file) override;
    // The first line of the contents file only; every failure gives False.
    bool CanOpen(const std::shared_ptr<FolderItem>& file) override;

    // A text reader in vault-item mode for an external item's file, whose original file lies as
    // seen from the vault's project folder; the file is no longer unclaimed. nullptr for nullptr.
    std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) override;
    // Finds an external item's file among the unclaimed vault files (by item name, or as
    // fileName + ".rbvf"), else through the relative paths of the external-file section whose
    // last part is fileName + ".rbvx". Always True; `file` is nullptr when nothing was found.
    bool LocateExternalItem(const std::string& name, const std::string& fileName,
                            const std::vector<KeltoPathEntry>& paths, std::shared_ptr<FolderItem>& file) override;

    // The project file that the vault stands for (the folder's sibling, named in the contents
    // file; it need not exist); nullptr before Open.
    const std::shared_ptr<FolderItem>& OrigPrjFile() const { return outPrjFile; }

protected:
    void prepareParse() override;
    void sendStream(const std::shared_ptr<KeltoProcessing>& processor) override;

private:
    struct ListedItem {
        std::string name;
        uint32_t tag;
        int32_t id;
    };

    bool openSub(const std::shared_ptr<FolderItem>& dir, bool probeOnly);
    void collectExistingVaultFiles(const std::shared_ptr<FolderItem>& folder, int depth);

    std::shared_ptr<FolderItem> vaultDir;
    std::shared_ptr<FolderItem> outPrjFile;
    VaultFileIndex origVaultFiles;  // the folder tree's vault files not claimed yet
    std::vector<ListedItem> itemsToParse;
    std::vector<std::string> externalRelPaths;
    std::string contentsFileName;
};
