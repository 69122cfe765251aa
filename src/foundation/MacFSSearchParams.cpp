/*
 * Keeps the criteria of a catalog search in the parameter block itself, plus a name buffer and two
 * catalog records. Setters copy the fields out, change them and write them back, so criteria set
 * earlier survive. A bit in searchBits switches a criterion on; the first record holds values or
 * lower bounds, the second masks or upper bounds. The records are created on first need, and
 * getters check that they exist before reading them. The block refers to its buffers by handle,
 * and Buffer resolves a handle to memory.
 */
#include "foundation/MacFSSearchParams.h"

#include <algorithm>
#include <cmath>

#include "platform/RuntimeException.h"

namespace MacFS {
namespace {

// Cleared together when the name is removed, whichever kind of match was set.
constexpr uint32_t kNameBits = fsSBPartialName | fsSBFullName;
constexpr uint32_t kFullMask = 0xFFFFFFFFu;
// Serves as the mark for "no upper bound": setDateRange stores it and getDate turns exactly this
// value back into nil.
constexpr uint64_t kNilUpperSeconds = UTCDateTime::kMaxSeconds - 1;  // 2^64 - 2 cut to 48 bits
constexpr uint16_t kLastFraction = 0xFFFF;

std::shared_ptr<MemoryBlock> newHostBlock(size_t size) {
    auto block = std::make_shared<MemoryBlock>(size);
    block->LittleEndian = kHostIsLittleEndian;
    return block;
}

// The UTC seconds since 1904 of a date, within what the record can hold.
uint64_t secondsOf(const Date& date) {
    const double seconds = std::floor(date.UTCSeconds());
    // Written as a negation so that NaN, for which each comparison is false, also ends up as 0.
    if (!(seconds > 0)) return 0;
    // Has to come before the cast, because converting a double that does not fit the integer type
    // is undefined.
    if (seconds >= static_cast<double>(UTCDateTime::kMaxSeconds)) return UTCDateTime::kMaxSeconds;
    return static_cast<uint64_t>(seconds);
}

}  // namespace

SearchParams::SearchParams() : MemoryBlock(FSSearchParams::kSize) { LittleEndian = kHostIsLittleEndian; }

FSSearchParams SearchParams::fields() const { return FSSearchParams::Read(*this, 0); }
void SearchParams::setFields(const FSSearchParams& fields) { fields.Write(*this, 0); }

bool SearchParams::hasBit(uint32_t bit) const { return (fields().searchBits & bit) != 0; }

void SearchParams::setBit(uint32_t bit, bool on) {
    FSSearchParams block = fields();
    block.searchBits = on ? block.searchBits | bit : block.searchBits & ~bit;
    setFields(block);
}

// A handle is honoured only while the block still names it, so after the name is cleared handle 1
// gives nullptr. The pointer is not owning: a later SetName replaces the name buffer and leaves an
// older pointer dangling.
MemoryBlock* SearchParams::Buffer(uint32_t handle) const {
    const FSSearchParams block = fields();
    if (handle == 0) return nullptr;
    if (handle == kNameHandle && block.searchName == kNameHandle) return mNameBuf.get();
    if (handle == kInfo1Handle && block.searchInfo1 == kInfo1Handle) return mInfo1.get();
    if (handle == kInfo2Handle && block.searchInfo2 == kInfo2Handle) return mInfo2.get();
    return nullptr;
}

int32_t SearchParams::Timeout() const { return fields().searchTime; }

void SearchParams::SetTimeout(int32_t timeout) {
    FSSearchParams block = fields();
    block.searchTime = timeout;
    setFields(block);
}

void SearchParams::SetName(std::string_view name, bool partial) {
    FSSearchParams block = fields();
    if (name.empty()) {
        mNameBuf.reset();
        block.searchNameLength = 0;
        block.searchName = 0;
        block.searchBits &= ~kNameBits;
    } else {
        const std::u16string units = UTF16Units(name);
        mNameBuf = newHostBlock(units.size() * 2);
        // The index counts units, the offset bytes. "abc" fills 6 bytes at offsets 0, 2 and 4, and
        // the length stored below is 3, not 6.
        for (size_t i = 0; i < units.size(); ++i) mNameBuf->SetUInt16Value(2 * i, units[i]);
        block.searchNameLength = static_cast<uint32_t>(units.size());
        block.searchName = kNameHandle;
        block.searchBits |= partial ? fsSBPartialName : fsSBFullName;
    }
    setFields(block);
}

std::string SearchParams::Name() const {
    const FSSearchParams block = fields();
    const MemoryBlock* buffer = Buffer(block.searchName);
    if (!buffer) return {};
    // The block is ordinary memory whose length field can be changed from outside, so it is
    // compared with the real buffer before anything is allocated or read by it.
    if (block.searchNameLength > buffer->Size() / 2)
        throw OutOfBoundsException("a search name of " + std::to_string(block.searchNameLength) +
                                   " units in a buffer of " + std::to_string(buffer->Size()) + " bytes");
    std::u16string units(block.searchNameLength, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(buffer->UInt16Value(2 * i));
    return UTF8FromUnits(units);
}

bool SearchParams::IsPartialName() const {
    const FSSearchParams block = fields();
    // The full-name bit is not consulted: with both bits set the answer is true.
    return block.searchName != 0 && (block.searchBits & fsSBPartialName) != 0;
}

void SearchParams::requiresInfoBlocks() {
    // Existing records must be kept, as they may already hold other criteria.
    if (hasInfoBlocks()) return;
    mInfo1 = newHostBlock(FSCatalogInfo::kSize);
    mInfo2 = newHostBlock(FSCatalogInfo::kSize);
    FSSearchParams block = fields();
    block.searchInfo1 = kInfo1Handle;
    block.searchInfo2 = kInfo2Handle;
    setFields(block);
}

// Dereferences the record without a test, as do info2 and setInfo. Callers must first call
// requiresInfoBlocks or check hasInfoBlocks.
FSCatalogInfo SearchParams::info1() const { return FSCatalogInfo::Read(*mInfo1, 0); }
FSCatalogInfo SearchParams::info2() const { return FSCatalogInfo::Read(*mInfo2, 0); }

void SearchParams::setInfo(const FSCatalogInfo& info1, const FSCatalogInfo& info2) {
    info1.Write(*mInfo1, 0);
    info2.Write(*mInfo2, 0);
}

// The two member pointers choose a part of the record and then a word in it, such as finderInfo
// and fdType. Only that word's value and mask change, so type and creator, or owner and group, can
// be set one after the other under their shared bit.
template <class Part>
void SearchParams::setWordCriterion(Part FSCatalogInfo::*part, uint32_t Part::*word, uint32_t value, uint32_t bit) {
    requiresInfoBlocks();
    FSCatalogInfo values = info1(), masks = info2();
    values.*part.*word = value;
    masks.*part.*word = kFullMask;  // every bit must match
    setInfo(values, masks);
    setBit(bit, true);
}

uint32_t SearchParams::getOSType(uint32_t FInfo::*field) const {
    // Type and creator share one search bit, so the mask shows which of them was set. After
    // SetFileTypeCode alone, the creator's mask is still 0 and CreatorCode answers 0.
    if (!hasInfoBlocks() || !hasBit(fsSBFlFndrInfo) || info2().finderInfo.*field != kFullMask) return 0;
    return info1().finderInfo.*field;
}

uint32_t SearchParams::FileTypeCode() const { return getOSType(&FInfo::fdType); }
void SearchParams::SetFileTypeCode(uint32_t code) {
    setWordCriterion(&FSCatalogInfo::finderInfo, &FInfo::fdType, code, fsSBFlFndrInfo);
}
uint32_t SearchParams::CreatorCode() const { return getOSType(&FInfo::fdCreator); }
void SearchParams::SetCreatorCode(uint32_t code) {
    setWordCriterion(&FSCatalogInfo::finderInfo, &FInfo::fdCreator, code, fsSBFlFndrInfo);
}

// Stores the lower date in the first record and the upper one, less a second, in the second.
// Bounds of 100 and 200 seconds become 100 with fraction 0 and 199 with fraction 0xFFFF, which
// leaves second 200 outside the range.
void SearchParams::setDateRange(UTCDateTime FSCatalogInfo::*field, uint32_t bit, const std::optional<Date>& lower,
                                const std::optional<Date>& upper) {
    requiresInfoBlocks();
    FSCatalogInfo values = info1(), masks = info2();
    if (!lower && !upper) {
        values.*field = {};
        masks.*field = {};
    } else {
        values.*field = UTCDateTime::Make(lower ? secondsOf(*lower) : 0, 0);
        // The last instant before the upper bound's second.
        const uint64_t upperSeconds = upper ? std::max<uint64_t>(secondsOf(*upper), 1) - 1 : kNilUpperSeconds;
        masks.*field = UTCDateTime::Make(upperSeconds, kLastFraction);
    }
    setInfo(values, masks);
    // A single bound is enough to turn the criterion on; the missing one is stored as 0 or as
    // kNilUpperSeconds.
    setBit(bit, lower || upper);
}

std::optional<Date> SearchParams::getDate(UTCDateTime FSCatalogInfo::*field, uint32_t bit, bool upper) const {
    if (!hasInfoBlocks() || !hasBit(bit)) return std::nullopt;
    const uint64_t seconds = ((upper ? info2() : info1()).*field).Seconds();
    // The stored second decides, so a lower date of 1904 or earlier also reads as nil. So does an
    // upper date at the end of the range, since kMaxSeconds less one second is the nil mark.
    if (seconds == (upper ? kNilUpperSeconds : 0)) return std::nullopt;
    return Date::FromUTCSeconds(static_cast<double>(seconds));
}

void SearchParams::SetCreationDateRange(const std::optional<Date>& lower, const std::optional<Date>& upper) {
    setDateRange(&FSCatalogInfo::createDate, fsSBFlCrDat, lower, upper);
}

void SearchParams::SetModificationDateRange(const std::optional<Date>& lower, const std::optional<Date>& upper) {
    setDateRange(&FSCatalogInfo::contentModDate, fsSBFlMdDat, lower, upper);
}

std::optional<Date> SearchParams::CreationDateLower() const {
    return getDate(&FSCatalogInfo::createDate, fsSBFlCrDat, false);
}
std::optional<Date> SearchParams::CreationDateUpper() const {
    return getDate(&FSCatalogInfo::createDate, fsSBFlCrDat, true);
}
std::optional<Date> SearchParams::ModificationDateLower() const {
    return getDate(&FSCatalogInfo::contentModDate, fsSBFlMdDat, false);
}
std::optional<Date> SearchParams::ModificationDateUpper() const {
    return getDate(&FSCatalogInfo::contentModDate, fsSBFlMdDat, true);
}

void SearchParams::SetSizeRange(uint64_t lower, uint64_t upper) {
    requiresInfoBlocks();
    FSCatalogInfo values = info1(), masks = info2();
    // Equal bounds are a valid range: 500 to 500 asks for exactly that size, while 500 to 499
    // turns the criterion off. A range of 0 to 0 stays on, because the bit and not the stored
    // sizes tells whether it is set.
    const bool range = upper >= lower;
    values.dataLogicalSize = range ? lower : 0;
    masks.dataLogicalSize = range ? upper : 0;
    setInfo(values, masks);
    setBit(fsSBFlLgLen, range);
}

bool SearchParams::HasSizeRange() const { return hasBit(fsSBFlLgLen); }

uint64_t SearchParams::SizeLower() const {
    return hasInfoBlocks() && HasSizeRange() ? info1().dataLogicalSize : 0;
}

uint64_t SearchParams::SizeUpper() const {
    return hasInfoBlocks() && HasSizeRange() ? info2().dataLogicalSize : 0;
}

void SearchParams::SetUID(uint32_t ownerID) {
    setWordCriterion(&FSCatalogInfo::permissions, &BSDInfo::ownerID, ownerID, fsSBPermissions);
}
void SearchParams::SetGID(uint32_t groupID) {
    setWordCriterion(&FSCatalogInfo::permissions, &BSDInfo::groupID, groupID, fsSBPermissions);
}

bool SearchParams::NegatedSearch() const { return hasBit(fsSBNegate); }
void SearchParams::SetNegatedSearch(bool negated) { setBit(fsSBNegate, negated); }

bool SearchParams::EnableFindFolder() const { return hasInfoBlocks() && hasBit(fsSBFlAttrib); }

void SearchParams::SetEnableFindFolder(bool enabled) {
    // Needed only for switching on, since EnableFindFolder also requires the records. Switching
    // off clears just the bit; the folder flag and its mask stay, so switching on again brings the
    // earlier choice back.
    if (enabled) requiresInfoBlocks();
    setBit(fsSBFlAttrib, enabled);
}

bool SearchParams::FindFolder() const {
    return EnableFindFolder() && (info1().nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

void SearchParams::SetFindFolder(bool folders) {
    if (HasSizeRange() && folders) return;  // folders have no size: no folder could match
    // Must come before the reads below, because it creates the records that info1 and info2
    // dereference.
    SetEnableFindFolder(true);
    FSCatalogInfo values = info1(), masks = info2();
    // Changes the directory flag alone and keeps the other node flags. The cast is needed because
    // the operators promote the 16-bit flags to int.
    values.nodeFlags = static_cast<uint16_t>(folders ? values.nodeFlags | kFSNodeIsDirectoryMask
                                                     : values.nodeFlags & ~kFSNodeIsDirectoryMask);
    // Set for both choices: with the mask bit on, a cleared directory flag in the values asks for
    // files rather than for no restriction.
    masks.nodeFlags |= kFSNodeIsDirectoryMask;
    setInfo(values, masks);
}

}  // namespace MacFS
