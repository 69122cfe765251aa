#pragma once
// MacFS::Iterator walks a folder in batches: its direct contents (flags kFSIterateFlat) or its
// whole subtree (kFSIterateSubtree), as the File Manager's catalog iterator does (on Linux:
// platform/FileManager.h). Each call continues where the previous one stopped and answers with a
// CatalogBulkInfo of the batch; `ended` turns True with the last batch (its count may be 0) or
// with a failure (nil).

#include <cstdint>
#include <memory>

namespace MacFS {

class CatalogBulkInfo;
class Ref;
class SearchParams;

class Iterator {
public:
    // Opens the iterator over `container`; raises NilObjectException when it cannot be opened (no
    // folder, flags unknown, the reference names nothing).
    Iterator(const Ref& container, int32_t flags);
    // Closes it.
    ~Iterator();
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;

    // The File Manager's iterator; 0 once closed.
    uint32_t Handle() const noexcept { return mHandle; }

    // The next items that match `params` (defaults when nullptr), at most `maxItems`, with the
    // buffers `bufferSelection` chooses and the catalog information `whichInfo` asks for. A
    // failure writes "CatalogSearch error: " and its code to the debug log and answers nullptr.
    std::shared_ptr<CatalogBulkInfo> CatalogSearch(int32_t maxItems, std::shared_ptr<SearchParams> params,
                                                   int32_t bufferSelection, int32_t whichInfo,
                                                   bool& containerChanged, bool& ended);

    // The next items, at most `maxItems`; nullptr on a failure (nothing logged).
    std::shared_ptr<CatalogBulkInfo> GetCatalogInfo(int32_t maxItems, int32_t bufferSelection, int32_t whichInfo,
                                                    bool& containerChanged, bool& ended);

private:
    uint32_t mHandle = 0;
};

}  // namespace MacFS
