#pragma once
// The Mac file-system services that projects need: alias records read and resolved without the
// Alias Manager (the record's layout is AliasRecord.h, its resolution SavedInfo.h), and the ways to
// a MacFS::Ref, our handle on one file or folder (MacFSRef.h). The catalog classes are
// MacFSIterator.h, MacFSCatalogBulkInfo.h and MacFSSearchParams.h.
//
// Nothing here raises for a failure of the system: it answers nil (nullptr) or False instead.
// Nothing is written to disk, mounted or asked of the user.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/MacFSRef.h"

class FolderItem;
class MemoryBlock;
class TextEncoding;

namespace MacFS {

// The root folder of the volume whose reference number (FolderItem::VolumeRefNum) is `vRefNum`;
// nullptr when no volume met this run has it.
std::shared_ptr<Ref> RootFSRef(int32_t vRefNum);

// The reference of `item`: nullptr for nullptr and for an item that does not exist. A volume's
// root goes through RootFSRef.
std::shared_ptr<Ref> MacFSRef(const std::shared_ptr<::FolderItem>& item);

// The existing item that the alias record in `aliasData` names (the bytes as they are: saved
// information with its header in front is no alias record), relative to `relativeTo` when that is
// given, as the FolderItem of its reference; nullptr when the record is unreadable or nothing it
// names exists.
// Raises NilObjectException when aliasData is nullptr.
std::shared_ptr<::FolderItem> ResolveAlias(const std::shared_ptr<MemoryBlock>& aliasData,
                                           const std::shared_ptr<::FolderItem>& relativeTo);

// What the alias record still remembers of its target: its name (UTF-8) and its colon path, made
// from the record's POSIX path (the boot volume's name in front unless under "/Volumes"), or its
// stored colon path where it has no POSIX path. A leading save-info header is skipped; aliasData is
// switched to big-endian reading. Both outputs keep what the caller passed when the record cannot
// be read; the path is made empty when the stored path is no UTF-8 text. Answers True when the
// name (after the call) is not empty. Raises NilObjectException when aliasData is nullptr.
bool GetAliasInfo(const std::shared_ptr<MemoryBlock>& aliasData, std::string& name, std::string& path);

// The encoding of the Unicode names in alias records: UTF-16 (big-endian). The catalog's names are
// UTF-16 code units in the host's order instead (MacFSStructures.h).
const TextEncoding* hfsEncoding();

}  // namespace MacFS
