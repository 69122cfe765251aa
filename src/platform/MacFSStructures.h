#pragma once
// The Mac OS File Manager and Launch Services structures and constants that the MacFS wrappers
// (foundation/MacFS*.h) and our POSIX stand-in for those services (FileManager.h) exchange. This
// is the one place that knows their byte layouts.
//
// Every structure is held in the host's byte order and converted explicitly. Each lists its fields
// once, in order, in `Fields`; its size, its byte-order swap (`EndianSwap`, which swaps each
// multi-byte field in place and leaves single bytes alone) and its conversions to and from bytes
// all follow from that list:
// - `StringValue(littleEndian)` gives the structure's bytes in little-endian order when the
//   argument is true and in big-endian order when it is false (on a little-endian host: the bytes
//   as held, or a swapped copy), and `SetStringValue(littleEndian, bytes)` stores bytes of that
//   order. Bytes shorter than the structure raise OutOfBoundsException.
// - `Read` and `Write` take and put the structure at an offset of a memory block, in the block's
//   byte order, bounds-checked by the block.
//
// On the Mac some fields hold addresses. Here such a field holds a 32-bit handle that only the
// block's owner can turn into one of its own buffers (0 for none; see BufferOwner.h), so the blocks
// keep the sizes the Mac gives them on any machine.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class MemoryBlock;

namespace MacFS {

inline constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

// --- Result codes, as the Mac numbers them ---
inline constexpr int32_t noErr = 0;
inline constexpr int32_t nsvErr = -35;             // no such volume
inline constexpr int32_t fnfErr = -43;             // the item is not there (any more)
inline constexpr int32_t paramErr = -50;           // an argument out of range (a buffer too small)
inline constexpr int32_t afpAccessDenied = -5000;  // the system refused access
inline constexpr int32_t errFSBadFSRef = -1401;    // the bytes name no reference
inline constexpr int32_t errFSNotAFolder = -1407;
inline constexpr int32_t errFSNoMoreItems = -1417;  // an iteration reached its end
inline constexpr int32_t errFSBadItemCount = -1418;
inline constexpr int32_t errFSBadSearchParams = -1419;
inline constexpr int32_t errFSRefsDifferent = -1420;
inline constexpr int32_t errFSBadIteratorFlags = -1422;
inline constexpr int32_t errFSIteratorNotFound = -1423;

// --- Catalog-information bitmap: which fields of FSCatalogInfo a call fills ---
inline constexpr uint32_t kFSCatInfoNone = 0;
inline constexpr uint32_t kFSCatInfoTextEncoding = 0x1;
inline constexpr uint32_t kFSCatInfoNodeFlags = 0x2;
inline constexpr uint32_t kFSCatInfoVolume = 0x4;
inline constexpr uint32_t kFSCatInfoParentDirID = 0x8;
inline constexpr uint32_t kFSCatInfoNodeID = 0x10;
inline constexpr uint32_t kFSCatInfoCreateDate = 0x20;
inline constexpr uint32_t kFSCatInfoContentMod = 0x40;
inline constexpr uint32_t kFSCatInfoAttrMod = 0x80;
inline constexpr uint32_t kFSCatInfoAccessDate = 0x100;
inline constexpr uint32_t kFSCatInfoBackupDate = 0x200;
inline constexpr uint32_t kFSCatInfoPermissions = 0x400;
inline constexpr uint32_t kFSCatInfoFinderInfo = 0x800;
inline constexpr uint32_t kFSCatInfoFinderXInfo = 0x1000;
inline constexpr uint32_t kFSCatInfoValence = 0x2000;
inline constexpr uint32_t kFSCatInfoDataSizes = 0x4000;
inline constexpr uint32_t kFSCatInfoRsrcSizes = 0x8000;
inline constexpr uint32_t kFSCatInfoSharingFlags = 0x10000;
inline constexpr uint32_t kFSCatInfoUserPrivs = 0x20000;
inline constexpr uint32_t kFSCatInfoGettableInfo = 0x3FFFF;

// --- Node flags and node IDs ---
inline constexpr uint16_t kFSNodeLockedMask = 0x0001;
inline constexpr uint16_t kFSNodeIsDirectoryMask = 0x0010;
inline constexpr uint16_t kFSNodeHardLinkMask = 0x0100;
inline constexpr uint32_t kFSRootParentID = 1;     // the parent ID of a volume's root folder
inline constexpr uint32_t kFSRootFolderID = 2;     // the node ID of a volume's root folder
inline constexpr uint32_t kFSFirstUserNodeID = 16;  // IDs below are the Mac's own

// --- Iterator flags ---
inline constexpr int32_t kFSIterateFlat = 0;     // a folder's direct contents
inline constexpr int32_t kFSIterateSubtree = 1;  // its whole subtree

// --- Catalog search bits ---
inline constexpr uint32_t fsSBPartialName = 0x0001;
inline constexpr uint32_t fsSBFullName = 0x0002;
inline constexpr uint32_t fsSBFlAttrib = 0x0004;
inline constexpr uint32_t fsSBFlFndrInfo = 0x0008;
inline constexpr uint32_t fsSBFlLgLen = 0x0020;
inline constexpr uint32_t fsSBFlCrDat = 0x0200;
inline constexpr uint32_t fsSBFlMdDat = 0x0400;
inline constexpr uint32_t fsSBNegate = 0x4000;
inline constexpr uint32_t fsSBPermissions = 0x40000;

// --- Finder flags (FInfo.fdFlags) ---
inline constexpr uint16_t kHasBundle = 0x2000;
inline constexpr uint16_t kIsInvisible = 0x4000;

// --- Launch Services: item flags and the information asked for ---
inline constexpr uint32_t kLSItemInfoIsPlainFile = 0x1;
inline constexpr uint32_t kLSItemInfoIsPackage = 0x2;
inline constexpr uint32_t kLSItemInfoIsApplication = 0x4;
inline constexpr uint32_t kLSItemInfoIsContainer = 0x8;
inline constexpr uint32_t kLSItemInfoIsAliasFile = 0x10;
inline constexpr uint32_t kLSItemInfoIsSymlink = 0x20;
inline constexpr uint32_t kLSItemInfoIsInvisible = 0x40;
inline constexpr uint32_t kLSItemInfoIsVolume = 0x1000;
inline constexpr uint32_t kLSRequestExtension = 0x1;
inline constexpr uint32_t kLSRequestTypeCreator = 0x2;
inline constexpr uint32_t kLSRequestBasicFlagsOnly = 0x4;
inline constexpr uint32_t kLSRequestAppTypeFlags = 0x8;
inline constexpr uint32_t kLSRequestAllFlags = 0x10;
inline constexpr uint32_t kLSRequestAllInfo = 0xFFFFFFFF;

// The operations every structure has, from its field list (see the top of this file).
template <class Derived, size_t Size>
struct MacStructure {
    static constexpr size_t kSize = Size;

    void EndianSwap();
    std::string StringValue(bool littleEndian) const;
    void SetStringValue(bool littleEndian, std::string_view bytes);
    static Derived Read(const MemoryBlock& block, size_t offset);
    void Write(MemoryBlock& block, size_t offset) const;

    bool operator==(const MacStructure&) const = default;
};

// A moment: unsigned 48-bit seconds since 1 January 1904, 00:00:00 UTC, and 1/65536 seconds.
struct UTCDateTime : MacStructure<UTCDateTime, 8> {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.highSeconds); visit(s.lowSeconds); visit(s.fraction);
    }
    static constexpr uint64_t kMaxSeconds = (uint64_t{1} << 48) - 1;
    constexpr uint64_t Seconds() const noexcept { return uint64_t{highSeconds} << 32 | lowSeconds; }
    // Bits 32-47 of `seconds` go to highSeconds, bits 0-31 to lowSeconds; higher bits are dropped.
    static constexpr UTCDateTime Make(uint64_t seconds, uint16_t fraction) noexcept {
        UTCDateTime date;
        date.highSeconds = static_cast<uint16_t>(seconds >> 32);
        date.lowSeconds = static_cast<uint32_t>(seconds);
        date.fraction = fraction;
        return date;
    }
    bool operator==(const UTCDateTime&) const = default;
};

// The BSD side of an item: owner and group, flags, mode and one special word (for a hard link the
// inode it shares, for a device node its device number).
struct BSDInfo : MacStructure<BSDInfo, 16> {
    uint32_t ownerID = 0;
    uint32_t groupID = 0;
    uint8_t adminFlags = 0;
    uint8_t ownerFlags = 0;
    uint16_t fileMode = 0;
    uint32_t special = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.ownerID); visit(s.groupID); visit(s.adminFlags); visit(s.ownerFlags); visit(s.fileMode); visit(s.special);
    }
    bool operator==(const BSDInfo&) const = default;
};

// Finder information. The location (a point) is held and swapped as one 32-bit value: its first
// stored coordinate is the high half.
struct FInfo : MacStructure<FInfo, 16> {
    uint32_t fdType = 0;     // four-character code, first character in the most significant byte
    uint32_t fdCreator = 0;
    uint16_t fdFlags = 0;
    uint32_t fdLocation = 0;
    int16_t fdFldr = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.fdType); visit(s.fdCreator); visit(s.fdFlags); visit(s.fdLocation); visit(s.fdFldr);
    }
    bool operator==(const FInfo&) const = default;
};

// Extended Finder information.
struct FXInfo : MacStructure<FXInfo, 16> {
    int16_t fdIconID = 0;
    std::array<int16_t, 3> fdReserved{};
    int8_t fdScript = 0;
    int8_t fdXFlags = 0;
    int16_t fdComment = 0;
    int32_t fdPutAway = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.fdIconID); visit(s.fdReserved); visit(s.fdScript); visit(s.fdXFlags); visit(s.fdComment);
        visit(s.fdPutAway);
    }
    bool operator==(const FXInfo&) const = default;
};

// Catalog information of one item (which fields hold data depends on the bitmap asked for).
// Offsets: nodeFlags 0, volume 2, parentDirID 4, nodeID 8, the dates from 16 (8 bytes each),
// permissions 56 (its special word at 68), finderInfo 72, extFinderInfo 88, the sizes from 104,
// valence 136, textEncodingHint 140.
struct FSCatalogInfo : MacStructure<FSCatalogInfo, 144> {
    uint16_t nodeFlags = 0;
    int16_t volume = 0;
    uint32_t parentDirID = 0;
    uint32_t nodeID = 0;
    uint8_t sharingFlags = 0;
    uint8_t userPrivileges = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    BSDInfo permissions;
    FInfo finderInfo;
    FXInfo extFinderInfo;
    uint64_t dataLogicalSize = 0;
    uint64_t dataPhysicalSize = 0;
    uint64_t rsrcLogicalSize = 0;
    uint64_t rsrcPhysicalSize = 0;
    uint32_t valence = 0;
    uint32_t textEncodingHint = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.nodeFlags); visit(s.volume); visit(s.parentDirID); visit(s.nodeID);
        visit(s.sharingFlags); visit(s.userPrivileges); visit(s.reserved1); visit(s.reserved2);
        visit(s.createDate); visit(s.contentModDate); visit(s.attributeModDate); visit(s.accessDate);
        visit(s.backupDate);
        visit(s.permissions); visit(s.finderInfo); visit(s.extFinderInfo);
        visit(s.dataLogicalSize); visit(s.dataPhysicalSize); visit(s.rsrcLogicalSize); visit(s.rsrcPhysicalSize);
        visit(s.valence); visit(s.textEncodingHint);
    }
    bool operator==(const FSCatalogInfo&) const = default;
};

// What Launch Services tells of an item. `extension` and `iconFileName` would be strings that the
// caller owns; the stand-in hands out none and leaves them 0.
struct LSItemInfoRecord : MacStructure<LSItemInfoRecord, 24> {
    uint32_t flags = 0;
    uint32_t filetype = 0;
    uint32_t creator = 0;
    uint32_t extension = 0;
    uint32_t iconFileName = 0;
    uint32_t kindID = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.flags); visit(s.filetype); visit(s.creator); visit(s.extension); visit(s.iconFileName); visit(s.kindID);
    }
    bool operator==(const LSItemInfoRecord&) const = default;
};

// A long Unicode name: a count of UTF-16 code units, then at most 255 units.
struct HFSUniStr255 : MacStructure<HFSUniStr255, 512> {
    static constexpr size_t kMaxUnits = 255;
    uint16_t length = 0;
    std::array<uint16_t, kMaxUnits> unicode{};

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.length); visit(s.unicode);
    }
    // The name of a UTF-8 text, cut at 255 units (never inside a surrogate pair); bytes that are
    // no UTF-8 become U+FFFD.
    static HFSUniStr255 FromUTF8(std::string_view text);
    // The name as UTF-8; a count above 255 counts as 255.
    std::string ToUTF8() const;
    bool operator==(const HFSUniStr255&) const = default;
};

// The older FSSpec record: volume, parent folder and a Pascal name of at most 63 bytes in
// the Mac's system encoding (Mac Roman).
struct FSSpec : MacStructure<FSSpec, 70> {
    static constexpr size_t kMaxNameBytes = 63;
    int16_t vRefNum = 0;
    int32_t parID = 0;
    std::array<uint8_t, kMaxNameBytes + 1> name{};

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.vRefNum); visit(s.parID); visit(s.name);
    }
    // The name as UTF-8 / set from UTF-8 (converted to Mac Roman and cut at 63 bytes).
    std::string Name() const;
    void SetName(std::string_view utf8);
    bool operator==(const FSSpec&) const = default;
};

// The criteria block of a catalog search. searchName, searchInfo1 and searchInfo2 are handles of
// the owner's buffers: the name as UTF-16 units in host order, and the two FSCatalogInfo records of
// values and lower bounds (1) and of masks and upper bounds (2).
struct FSSearchParams : MacStructure<FSSearchParams, 24> {
    int32_t searchTime = 0;  // a time limit: milliseconds when positive, microseconds when negative, 0 none
    uint32_t searchBits = 0;
    uint32_t searchNameLength = 0;  // in UTF-16 units
    uint32_t searchName = 0;
    uint32_t searchInfo1 = 0;
    uint32_t searchInfo2 = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.searchTime); visit(s.searchBits); visit(s.searchNameLength); visit(s.searchName); visit(s.searchInfo1);
        visit(s.searchInfo2);
    }
    bool operator==(const FSSearchParams&) const = default;
};

// The parameter block of a bulk catalog call (a catalog search). The fields from qLink to
// ioCompletion belong to the Mac's queue of asynchronous calls and stay 0; container stays 0 too
// (the iterator names it). catalogInfo, refs, specs, names and searchParams are handles of the
// caller's buffers.
struct FSCatalogBulkParam : MacStructure<FSCatalogBulkParam, 64> {
    uint32_t qLink = 0;
    int16_t qType = 0;
    int16_t ioTrap = 0;
    uint32_t ioCmdAddr = 0;
    uint32_t ioCompletion = 0;
    int16_t ioResult = 0;
    uint8_t containerChanged = 0;
    uint8_t reserved = 0;
    uint32_t iteratorFlags = 0;
    uint32_t iterator = 0;
    uint32_t container = 0;
    uint32_t maximumItems = 0;
    uint32_t actualItems = 0;
    uint32_t whichInfo = 0;
    uint32_t catalogInfo = 0;
    uint32_t refs = 0;
    uint32_t specs = 0;
    uint32_t names = 0;
    uint32_t searchParams = 0;

    template <class Self, class Visit>
    static constexpr void Fields(Self& s, Visit& visit) {
        visit(s.qLink); visit(s.qType); visit(s.ioTrap); visit(s.ioCmdAddr); visit(s.ioCompletion);
        visit(s.ioResult); visit(s.containerChanged); visit(s.reserved);
        visit(s.iteratorFlags); visit(s.iterator); visit(s.container); visit(s.maximumItems); visit(s.actualItems);
        visit(s.whichInfo); visit(s.catalogInfo); visit(s.refs); visit(s.specs); visit(s.names); visit(s.searchParams);
    }
    bool operator==(const FSCatalogBulkParam&) const = default;
};

// The size of a file-system reference (its layout: FileRefTable.h).
inline constexpr size_t kFSRefSize = 80;

// UTF-16 code units of a UTF-8 text (bytes that are no UTF-8 become U+FFFD), and back (unpaired
// surrogates become U+FFFD).
std::u16string UTF16Units(std::string_view utf8);
std::string UTF8FromUnits(std::u16string_view units);

}  // namespace MacFS
