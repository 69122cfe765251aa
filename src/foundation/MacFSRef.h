#pragma once
// MacFS::Ref, the handle on one file or folder as the Mac File Manager names it: an 80-byte
// reference (FSRef) that is itself the memory block handed to the File Manager's calls, and
// MacFS::Spec, the older 70-byte FSSpec record. On Linux the calls are answered by our POSIX
// stand-in (platform/FileManager.h, platform/LaunchServices.h) from the rules of platform/Catalog.h;
// what the 80 bytes hold is platform/FileRefTable.h.
//
// Nothing here raises for a failure of the system: a query answers nil (nullptr), the empty text,
// 0, False or the system's result code instead.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileRefTable.h"
#include "platform/MacFSStructures.h"

class FolderItem;

namespace MacFS {

class CatalogBulkInfo;
class Iterator;
class Spec;

class Ref : public FSRefBlock {
public:
    using LSItemInfoRecord = MacFS::LSItemInfoRecord;

    // The limit of MakePath: the path and its terminator must fit into this many bytes.
    static constexpr size_t kMaxPathSize = 2048;

    // A reference of 80 zero bytes, which names nothing until a call fills it.
    Ref();

    // The reference of what `path` names now, a symbolic link itself (a relative path is taken
    // from the working directory); nullptr when nothing is there.
    static std::shared_ptr<Ref> FromPath(const std::filesystem::path& path);

    // The item as a file reference: made from its parent folder and its name, or, for a volume's
    // root folder or when that query fails, from its URL; nullptr when neither can be made.
    std::shared_ptr<::FolderItem> FolderItem() const;

    // An iterator over the folder's entries, or its whole subtree; nullptr when none can be opened.
    std::shared_ptr<Iterator> NewIterator(bool subtree) const;

    // The POSIX path (UTF-8); empty when the item cannot be queried or the path with its
    // terminator does not fit into kMaxPathSize bytes.
    std::string MakePath() const;
    std::string POSIXPath() const { return MakePath(); }

    // Catalog information on this item alone: `info` becomes a new CatalogBulkInfo of capacity 1
    // with the buffers that `bufferSelection` chooses (its count stays 0), `parent` a new
    // reference to the folder that holds the item (zero bytes for a volume's root folder).
    // Answers the File Manager's result code (0 success).
    int32_t GetCatalogInfo(int32_t bufferSelection, int32_t whichInfo, std::shared_ptr<CatalogBulkInfo>& info,
                           std::shared_ptr<Ref>& parent) const;

    // The file URL (UTF-8); empty when the item cannot be queried.
    std::string MakeURL() const;

    // What Launch Services tells of the item; answers its result code.
    int32_t GetLaunchServicesInfo(uint32_t whichInfo, LSItemInfoRecord& record) const;

    // The item's FSSpec record; nullptr when it cannot be queried.
    std::shared_ptr<Spec> MakeFSSpec() const;

    // The folder that holds the item; nullptr for a volume's root folder (node ID 2) and when the
    // item cannot be queried.
    std::shared_ptr<Ref> Parent() const;

    // The same item, as the File Manager compares references (never by their bytes).
    bool Equals(const Ref& other) const;

    // From the catalog information; 0 (False) when the item cannot be queried.
    int32_t VRefNum() const;
    int32_t ItemID() const;
    int32_t ParentID() const;
    bool IsFolder() const;

    // The kind text Launch Services gives the item; empty when it cannot be queried.
    std::string GetKindText() const;

    static bool IsBundle(const LSItemInfoRecord& record) noexcept;
    static bool IsInvisible(const LSItemInfoRecord& record) noexcept;

private:
    // The catalog information of the bits asked for, nullopt when the query fails.
    std::optional<FSCatalogInfo> catalogInfo(uint32_t whichInfo) const;
};

// The older FSSpec record: volume, parent folder ID and a short name (MacFS::FSSpec).
class Spec : public MemoryBlock {
public:
    // 70 zero bytes.
    Spec();
};

}  // namespace MacFS
