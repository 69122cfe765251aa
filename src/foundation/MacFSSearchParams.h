#pragma once
// MacFS::SearchParams: the criteria of a catalog search. The object is the 24-byte FSSearchParams
// block itself (platform/MacFSStructures.h, host byte order) and owns the buffers the block's
// handles name (BufferOwner):
//   1  the search name, UTF-16 code units in host order, as the File Manager reads searchName;
//   2  searchInfo1, a 144-byte FSCatalogInfo of values and lower bounds;
//   3  searchInfo2, a 144-byte FSCatalogInfo of masks and upper bounds.
// The two records exist together or not at all: the first criterion that needs them creates them.
//
// Dates in the records are UTC seconds since 1904 (48 bits). A lower bound is the date's second;
// an upper bound the last instant before the date's second (one second less, fraction &hFFFF); a
// missing upper bound is stored as 2^48 - 2 seconds and reads back as nil, as a lower bound of 0
// does. Dates before 1904 count as 1904 and dates past the 48-bit range as its end.
//
// Nothing raises: each setter creates what it writes, each getter tests for it (only a block whose
// bytes were changed by hand can make a getter reach past a buffer, and that raises
// OutOfBoundsException).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/BufferOwner.h"
#include "platform/Date.h"
#include "platform/MacFSStructures.h"
#include "platform/MemoryBlock.h"

namespace MacFS {

class SearchParams : public MemoryBlock, public BufferOwner {
public:
    static constexpr uint32_t kNameHandle = 1;
    static constexpr uint32_t kInfo1Handle = 2;
    static constexpr uint32_t kInfo2Handle = 3;

    // 24 zero bytes: no time limit, no criteria, no name, no records.
    SearchParams();
    SearchParams(const SearchParams&) = delete;
    SearchParams& operator=(const SearchParams&) = delete;

    // The time limit, passed to the File Manager unchanged (milliseconds; negative: microseconds).
    int32_t Timeout() const;
    void SetTimeout(int32_t timeout);

    // The name criterion: a name to equal (partial False) or to be contained in item names
    // (partial True); each call adds its bit, keeping the other. The empty name clears both.
    void SetName(std::string_view name, bool partial);
    // Empty when none; OutOfBoundsException when the block's length passes the name's buffer.
    std::string Name() const;
    bool IsPartialName() const;

    // Type and creator codes (first character in the most significant byte): every bit must
    // match. Setting a code, 0 included, turns the criterion on; reading gives 0 when it is off.
    uint32_t FileTypeCode() const;
    void SetFileTypeCode(uint32_t code);
    uint32_t CreatorCode() const;
    void SetCreatorCode(uint32_t code);

    // Date ranges; nil for a missing bound. Both nil turn the criterion off.
    void SetCreationDateRange(const std::optional<Date>& lower, const std::optional<Date>& upper);
    void SetModificationDateRange(const std::optional<Date>& lower, const std::optional<Date>& upper);
    std::optional<Date> CreationDateLower() const;
    std::optional<Date> CreationDateUpper() const;
    std::optional<Date> ModificationDateLower() const;
    std::optional<Date> ModificationDateUpper() const;

    // The data-size range (files only); an upper bound below the lower turns the criterion off.
    void SetSizeRange(uint64_t lower, uint64_t upper);
    bool HasSizeRange() const;
    uint64_t SizeLower() const;
    uint64_t SizeUpper() const;

    // Owner and group IDs (one criterion: fsSBPermissions).
    void SetUID(uint32_t ownerID);
    void SetGID(uint32_t groupID);

    // Answers the items that do not match instead.
    bool NegatedSearch() const;
    void SetNegatedSearch(bool negated);

    // Folders only (True) or files only (False), when EnableFindFolder is on. Setting FindFolder
    // turns that criterion on, except that folders cannot be asked for with a size range (they
    // have no size): then setting True changes nothing.
    bool FindFolder() const;
    void SetFindFolder(bool folders);
    bool EnableFindFolder() const;
    void SetEnableFindFolder(bool enabled);

    MemoryBlock* Buffer(uint32_t handle) const override;

private:
    FSSearchParams fields() const;
    void setFields(const FSSearchParams& fields);
    bool hasBit(uint32_t bit) const;
    void setBit(uint32_t bit, bool on);

    // The records, created (zero-filled) when missing.
    void requiresInfoBlocks();
    bool hasInfoBlocks() const noexcept { return mInfo1 != nullptr; }
    FSCatalogInfo info1() const;
    FSCatalogInfo info2() const;
    void setInfo(const FSCatalogInfo& info1, const FSCatalogInfo& info2);

    // A criterion on one 32-bit word of the records (a Finder code, the owner or the group ID).
    template <class Part>
    void setWordCriterion(Part FSCatalogInfo::*part, uint32_t Part::*word, uint32_t value, uint32_t bit);
    uint32_t getOSType(uint32_t FInfo::*field) const;
    void setDateRange(UTCDateTime FSCatalogInfo::*field, uint32_t bit, const std::optional<Date>& lower,
                      const std::optional<Date>& upper);
    std::optional<Date> getDate(UTCDateTime FSCatalogInfo::*field, uint32_t bit, bool upper) const;

    std::shared_ptr<MemoryBlock> mNameBuf;
    std::shared_ptr<MemoryBlock> mInfo1;
    std::shared_ptr<MemoryBlock> mInfo2;
};

}  // namespace MacFS
