/*
 * Reads a catalog search's parameters once and then tests items against them. Read must return
 * noErr before the rest is used, since it fills `criteria` step by step and may stop halfway.
 * NeededInfo then tells the caller which catalog fields to fetch, and Matches expects them in the
 * `info` it is given. The two records play two parts: value and mask for flags, Finder information
 * and permissions, lower and upper bound for sizes and dates.
 */
#include "platform/CatalogSearchCriteria.h"

#include "platform/BufferOwner.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kNameBits = MacFS::fsSBPartialName | MacFS::fsSBFullName;
// Each of these criteria compares against both records, so any one of them makes both buffers
// compulsory.
constexpr uint32_t kRecordBits = MacFS::fsSBFlAttrib | MacFS::fsSBFlFndrInfo | MacFS::fsSBFlLgLen |
                                 MacFS::fsSBFlCrDat | MacFS::fsSBFlMdDat | MacFS::fsSBPermissions;
constexpr uint32_t kKnownBits = kNameBits | kRecordBits | MacFS::fsSBNegate;

// The bits that `mask` selects are the same in `item` and `value`, compared byte by byte in one
// byte order.
template <class Structure>
bool maskedEqual(const Structure& item, const Structure& value, const Structure& mask) {
    const std::string a = item.StringValue(MacFS::kHostIsLittleEndian);
    const std::string b = value.StringValue(MacFS::kHostIsLittleEndian);
    const std::string m = mask.StringValue(MacFS::kHostIsLittleEndian);
    for (size_t i = 0; i < m.size(); ++i)
        if ((a[i] & m[i]) != (b[i] & m[i])) return false;
    return true;
}

// A moment as one number: the 48 bits of seconds, then the 16 bits of the fraction.
uint64_t instant(const MacFS::UTCDateTime& date) { return date.Seconds() << 16 | date.fraction; }

bool within(const MacFS::UTCDateTime& date, const MacFS::UTCDateTime& lower, const MacFS::UTCDateTime& upper) {
    return instant(lower) <= instant(date) && instant(date) <= instant(upper);
}

}  // namespace

int32_t CatalogSearchCriteria::Read(const MemoryBlock* params, const BufferOwner* owner,
                                    CatalogSearchCriteria& criteria) {
    if (!params || !owner || params->Size() < MacFS::FSSearchParams::kSize) return MacFS::errFSBadSearchParams;
    criteria.mParams = MacFS::FSSearchParams::Read(*params, 0);
    const uint32_t bits = criteria.mParams.searchBits;
    // An unknown bit is refused, not ignored: dropping a criterion would silently widen the
    // search.
    if (bits & ~kKnownBits) return MacFS::errFSBadSearchParams;

    if (bits & kNameBits) {
        const MemoryBlock* name = owner->Buffer(criteria.mParams.searchName);
        const size_t units = criteria.mParams.searchNameLength;
        // The length counts UTF-16 units of two bytes, so a buffer of 7 bytes holds at most 3. An
        // empty name is refused too, as a partial search would find it in every name.
        if (!name || units == 0 || units > name->Size() / 2) return MacFS::errFSBadSearchParams;
        std::u16string text(units, u'\0');
        for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(name->UInt16Value(2 * i));
        criteria.mName = MacFS::UTF8FromUnits(text);
    }
    if (bits & kRecordBits) {
        const MemoryBlock* values = owner->Buffer(criteria.mParams.searchInfo1);
        const MemoryBlock* masks = owner->Buffer(criteria.mParams.searchInfo2);
        if (!values || !masks || values->Size() < MacFS::FSCatalogInfo::kSize ||
            masks->Size() < MacFS::FSCatalogInfo::kSize)
            return MacFS::errFSBadSearchParams;
        criteria.mValues = MacFS::FSCatalogInfo::Read(*values, 0);
        criteria.mMasks = MacFS::FSCatalogInfo::Read(*masks, 0);
    }
    return MacFS::noErr;
}

uint32_t CatalogSearchCriteria::NeededInfo() const noexcept {
    const uint32_t bits = mParams.searchBits;
    uint32_t needed = MacFS::kFSCatInfoNone;
    if (bits & MacFS::fsSBFlAttrib) needed |= MacFS::kFSCatInfoNodeFlags;
    if (bits & MacFS::fsSBFlFndrInfo) needed |= MacFS::kFSCatInfoFinderInfo;
    // The node flags are needed as well, because Matches uses them to leave out folders.
    if (bits & MacFS::fsSBFlLgLen) needed |= MacFS::kFSCatInfoDataSizes | MacFS::kFSCatInfoNodeFlags;
    if (bits & MacFS::fsSBFlCrDat) needed |= MacFS::kFSCatInfoCreateDate;
    if (bits & MacFS::fsSBFlMdDat) needed |= MacFS::kFSCatInfoContentMod;
    if (bits & MacFS::fsSBPermissions) needed |= MacFS::kFSCatInfoPermissions;
    return needed;
}

int64_t CatalogSearchCriteria::TimeLimitMicroseconds() const noexcept {
    // A positive time is in milliseconds, a negative one already in microseconds: 1500 gives
    // 1,500,000 and -250 gives 250. The value is widened before it is scaled or negated.
    const int64_t time = mParams.searchTime;
    return time >= 0 ? time * 1000 : -time;
}

bool CatalogSearchCriteria::nameMatches(std::string_view macName) const {
    // Matches calls this only with a name bit on, so when the full-name bit is off the partial one
    // is set.
    if (mParams.searchBits & MacFS::fsSBFullName) return FolderItem::NamesMatch(macName, mName);
    return Strings::FindIgnoringCase(macName, mName) != std::string_view::npos;
}

bool CatalogSearchCriteria::Matches(const MacFS::FSCatalogInfo& info, std::string_view macName) const {
    const uint32_t bits = mParams.searchBits;
    const auto on = [bits](uint32_t bit) { return (bits & bit) != 0; };
    // A criterion whose bit is off counts as met, so a search with no bits takes every item. For
    // flags, XOR finds the differing bits and the mask keeps those that matter: item 0x110 against
    // value 0x10 with mask 0x10 leaves 0, a match.
    const bool matches =
        (!(bits & kNameBits) || nameMatches(macName)) &&
        (!on(MacFS::fsSBFlAttrib) || ((info.nodeFlags ^ mValues.nodeFlags) & mMasks.nodeFlags) == 0) &&
        (!on(MacFS::fsSBFlFndrInfo) || maskedEqual(info.finderInfo, mValues.finderInfo, mMasks.finderInfo)) &&
        (!on(MacFS::fsSBFlLgLen) || (!(info.nodeFlags & MacFS::kFSNodeIsDirectoryMask) &&
                                     mValues.dataLogicalSize <= info.dataLogicalSize &&
                                     info.dataLogicalSize <= mMasks.dataLogicalSize)) &&
        (!on(MacFS::fsSBFlCrDat) || within(info.createDate, mValues.createDate, mMasks.createDate)) &&
        (!on(MacFS::fsSBFlMdDat) || within(info.contentModDate, mValues.contentModDate, mMasks.contentModDate)) &&
        (!on(MacFS::fsSBPermissions) || maskedEqual(info.permissions, mValues.permissions, mMasks.permissions));
    // The negation covers the joint answer, not each criterion: an item that fails just one of
    // them is then a match.
    return on(MacFS::fsSBNegate) ? !matches : matches;
}
