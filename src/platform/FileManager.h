#pragma once
// Our stand-in for the Mac OS File Manager calls that the MacFS wrappers make, answered from the
// POSIX file system by the rules of Catalog.h, with references as FileRefTable.h keeps them. Each
// call answers with a Mac result code (MacFSStructures.h) and raises nothing of its own; output
// buffers are filled in their own byte order (a new buffer's is the host's), entry i of a buffer of
// entries at i x the entry's size.
//
// Iterators walk a folder's entries, or its whole subtree depth first, every folder's entries in
// the byte order of their names. Symbolic links are listed and never followed, and a walk does not
// enter another volume (a folder that is the root of a mount is listed, not entered). An entry that
// goes away while the walk is under way is left out.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class BufferOwner;
class FolderItem;
class FSRefBlock;
class MemoryBlock;

namespace FileManager {

// The reference of what `path` names (a symbolic link itself; a relative path is taken from the
// working directory) into slot `index` of `out`; fnfErr when nothing is there.
int32_t MakeRef(const std::filesystem::path& path, FSRefBlock& out, size_t index = 0);
// The reference of the root folder of the volume `vRefNum` into slot 0 of `out`; nsvErr when no
// volume met this run has that number.
int32_t GetVolumeRoot(int32_t vRefNum, FSRefBlock& out);

// The catalog information that `whichInfo` asks for, the item's name (HFSUniStr255) and its FSSpec
// record, each into the first bytes of its buffer when the buffer is given, and the
// reference of the folder that holds the item into `parent` (left as it is for a volume's root).
// paramErr when a buffer is too small.
int32_t GetCatalogInfo(const MemoryBlock& ref, uint32_t whichInfo, MemoryBlock* info, MemoryBlock* name,
                       MemoryBlock* spec, FSRefBlock* parent);

// The item's POSIX path, zero-terminated, into `buffer`; paramErr when it does not fit into
// `maxPathSize` bytes (nor into the buffer) with its terminator.
int32_t MakePath(const MemoryBlock& ref, MemoryBlock& buffer, size_t maxPathSize);
// The item's file URL (FileURL.h).
int32_t MakeURL(const MemoryBlock& ref, std::string& url);
// noErr when both name the same item (device and inode), errFSRefsDifferent when they do not, the
// failure of either when it cannot be queried.
int32_t CompareRefs(const MemoryBlock& a, const MemoryBlock& b);

// The file reference of the entry `macName` in the folder that `folderRef` names; nullptr when the
// folder cannot be queried or the name cannot be an entry.
std::shared_ptr<FolderItem> FolderItemInFolder(const MemoryBlock& folderRef, std::string_view macName);

// Opens an iterator over the folder `container` with kFSIterateFlat or kFSIterateSubtree.
// errFSBadIteratorFlags for other flags, errFSNotAFolder, afpAccessDenied when the folder cannot
// be read.
int32_t OpenIterator(const MemoryBlock& container, int32_t flags, uint32_t& iterator);
// errFSIteratorNotFound for an iterator that is not open.
int32_t CloseIterator(uint32_t iterator);

// The next entries of the iteration, at most `maxItems`: their catalog information, references,
// FSSpec records and names into the buffers given. `actualItems` is the number delivered;
// errFSNoMoreItems when the iteration ended (the entries delivered are valid), errFSBadItemCount
// for a count of 0 or above 2^31 - 1, paramErr when a buffer cannot hold `maxItems` entries.
// `containerChanged` tells whether the container folder changed since the iterator was opened.
int32_t GetCatalogInfoBulk(uint32_t iterator, uint32_t maxItems, uint32_t& actualItems, bool& containerChanged,
                           uint32_t whichInfo, MemoryBlock* infos, FSRefBlock* refs, MemoryBlock* specs,
                           MemoryBlock* names);

// The next entries of the iteration that match the search parameters (CatalogSearchCriteria.h),
// as GetCatalogInfoBulk delivers them, from and into an FSCatalogBulkParam block: its iterator,
// maximumItems, whichInfo and buffer handles are read (the handles named by `owner`, the search
// parameters' own handles by their owner, owner.OwnerOf(searchParams)); actualItems,
// containerChanged and ioResult are written. The catalog information holds what whichInfo asks for
// and what the criteria needed. A time limit that runs out ends the batch early with noErr.
// paramErr for a block that is too short or a handle its owner does not know.
int32_t CatalogSearch(MemoryBlock& bulkParams, const BufferOwner& owner);

// Open iterators (for tests: none stays open).
size_t OpenIterators();

}  // namespace FileManager
