#pragma once
// The criteria of a catalog search, read from its search parameter block (FSSearchParams) and the
// buffers its handles name, and matched against an item's catalog information. All criteria that
// the search bits turn on must hold, and the negate bit turns the answer round:
// - names (fsSBFullName, fsSBPartialName): the item's Mac name equals the search name, or contains
//   it, letter case ignored as on a Mac volume; with both bits the name must be equal;
// - node flags, Finder information and permissions (fsSBFlAttrib, fsSBFlFndrInfo,
//   fsSBPermissions): the bits that the mask (record 2) selects equal those of the value
//   (record 1);
// - the data size (fsSBFlLgLen): a file whose data fork lies within the bounds; folders have no
//   size and never match;
// - creation and content-change dates (fsSBFlCrDat, fsSBFlMdDat): within the bounds, the fraction
//   of a second included.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/MacFSStructures.h"

class BufferOwner;
class MemoryBlock;

class CatalogSearchCriteria {
public:
    // The criteria of `params` (its handles named by `owner`) into `criteria`. Result codes: noErr;
    // errFSBadSearchParams for a missing block, search bits that no criterion here knows, a name
    // or a record that the bits call for but the block does not name, or a name longer than its
    // buffer.
    static int32_t Read(const MemoryBlock* params, const BufferOwner* owner, CatalogSearchCriteria& criteria);

    // The catalog information that matching needs.
    uint32_t NeededInfo() const noexcept;
    // The time limit in microseconds; 0 for none.
    int64_t TimeLimitMicroseconds() const noexcept;
    bool Matches(const MacFS::FSCatalogInfo& info, std::string_view macName) const;

private:
    bool nameMatches(std::string_view macName) const;

    MacFS::FSSearchParams mParams;
    std::string mName;  // UTF-8
    MacFS::FSCatalogInfo mValues;
    MacFS::FSCatalogInfo mMasks;
};
