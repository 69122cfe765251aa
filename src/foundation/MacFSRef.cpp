/*
 * Answers questions about one file or folder by passing the reference itself to the File Manager
 * or Launch Services. Most methods turn a failing result code into nullptr, empty text, 0 or
 * false, while GetCatalogInfo and GetLaunchServicesInfo hand the code to the caller. The
 * single-field queries share catalogInfo, which fills a temporary block and decodes it. FolderItem
 * and Parent also ask for the node ID, because a volume's root folder has no parent to work with.
 */
#include "foundation/MacFSRef.h"

#include "foundation/MacFSCatalogBulkInfo.h"
#include "foundation/MacFSIterator.h"
#include "platform/FileManager.h"
#include "platform/FolderItem.h"
#include "platform/LaunchServices.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"

namespace MacFS {
namespace {

// A catalog-information block as the File Manager fills it: 144 bytes in the host's order.
MemoryBlock newInfoBlock() {
    MemoryBlock block(FSCatalogInfo::kSize);
    block.LittleEndian = kHostIsLittleEndian;
    return block;
}

}  // namespace

Ref::Ref() : FSRefBlock(1) {}

std::shared_ptr<Ref> Ref::FromPath(const std::filesystem::path& path) {
    auto ref = std::make_shared<Ref>();
    return FileManager::MakeRef(path, *ref) == noErr ? ref : nullptr;
}

std::shared_ptr<::FolderItem> Ref::FolderItem() const {
    MemoryBlock info = newInfoBlock();
    MemoryBlock name(HFSUniStr255::kSize);
    name.LittleEndian = kHostIsLittleEndian;
    Ref parent;
    const int32_t err = FileManager::GetCatalogInfo(*this, kFSCatInfoNodeID, &info, &name, nullptr, &parent);
    // Parent and name identify the item only below the root; the root folder and a failed query
    // both go on to the URL.
    if (err == noErr && FSCatalogInfo::Read(info, 0).nodeID != kFSRootFolderID)
        return FileManager::FolderItemInFolder(parent, HFSUniStr255::Read(name, 0).ToUTF8());
    const std::string url = MakeURL();
    return url.empty() ? nullptr : ::FolderItem::GetFolderItem(url, ::FolderItem::PathModeURL);
}

std::shared_ptr<Iterator> Ref::NewIterator(bool subtree) const {
    // The Iterator constructor can report failure only by throwing, so it is translated here into
    // nullptr. Other exceptions pass through.
    try {
        return std::make_shared<Iterator>(*this, subtree ? kFSIterateSubtree : kFSIterateFlat);
    } catch (const NilObjectException&) {
        return nullptr;  // the folder cannot be iterated
    }
}

std::string Ref::MakePath() const {
    MemoryBlock buffer(kMaxPathSize);
    if (FileManager::MakePath(*this, buffer, kMaxPathSize) != noErr) return {};
    const std::string_view bytes = buffer.Bytes();
    // Copies the text, since the view points into the local buffer. For "/tmp" the zero is found
    // at 4 and 4 of the 2048 bytes are kept; with no zero at all, the whole buffer would be taken.
    return std::string(bytes.substr(0, bytes.find('\0')));
}

int32_t Ref::GetCatalogInfo(int32_t bufferSelection, int32_t whichInfo, std::shared_ptr<CatalogBulkInfo>& info,
                            std::shared_ptr<Ref>& parent) const {
    // Both outputs are replaced before the query, so they are non-null even when it fails. The
    // result code, not the pointers, tells whether their contents count.
    info = std::make_shared<CatalogBulkInfo>(1, bufferSelection);
    parent = std::make_shared<Ref>();
    return FileManager::GetCatalogInfo(*this, static_cast<uint32_t>(whichInfo), info->mInfos.get(), info->mNames.get(),
                                       info->mSpecs.get(), parent.get());
}

std::string Ref::MakeURL() const {
    std::string url;
    return FileManager::MakeURL(*this, url) == noErr ? url : std::string();
}

int32_t Ref::GetLaunchServicesInfo(uint32_t whichInfo, LSItemInfoRecord& record) const {
    return LaunchServices::CopyItemInfo(*this, whichInfo, record);
}

std::shared_ptr<Spec> Ref::MakeFSSpec() const {
    auto spec = std::make_shared<Spec>();
    // Only the FSSpec record is wanted, so no catalog fields are asked for and the other outputs
    // stay null.
    return FileManager::GetCatalogInfo(*this, kFSCatInfoNone, nullptr, nullptr, spec.get(), nullptr) == noErr ? spec
                                                                                                            : nullptr;
}

std::shared_ptr<Ref> Ref::Parent() const {
    MemoryBlock info = newInfoBlock();
    auto parent = std::make_shared<Ref>();
    // The node ID is requested only to recognise the root folder below; the parent comes back
    // through the last argument.
    if (FileManager::GetCatalogInfo(*this, kFSCatInfoNodeID, &info, nullptr, nullptr, parent.get()) != noErr)
        return nullptr;
    return FSCatalogInfo::Read(info, 0).nodeID == kFSRootFolderID ? nullptr : parent;
}

// Any code but noErr gives false, so a comparison that fails looks the same as two different
// items.
bool Ref::Equals(const Ref& other) const { return FileManager::CompareRefs(*this, other) == noErr; }

// The result is meaningful just for the fields whose bits were asked for; each caller below reads
// the one field it requested.
std::optional<FSCatalogInfo> Ref::catalogInfo(uint32_t whichInfo) const {
    MemoryBlock info = newInfoBlock();
    if (FileManager::GetCatalogInfo(*this, whichInfo, &info, nullptr, nullptr, nullptr) != noErr) return std::nullopt;
    return FSCatalogInfo::Read(info, 0);
}

int32_t Ref::VRefNum() const {
    const auto info = catalogInfo(kFSCatInfoVolume);
    return info ? info->volume : 0;
}

int32_t Ref::ItemID() const {
    const auto info = catalogInfo(kFSCatInfoNodeID);
    // The ID is unsigned in the record, so one above 2^31 - 1 comes back negative: 0xFFFFFFFF
    // reads as -1. Casting back to uint32_t restores it.
    return info ? static_cast<int32_t>(info->nodeID) : 0;
}

int32_t Ref::ParentID() const {
    const auto info = catalogInfo(kFSCatInfoParentDirID);
    return info ? static_cast<int32_t>(info->parentDirID) : 0;
}

bool Ref::IsFolder() const {
    const auto info = catalogInfo(kFSCatInfoNodeFlags);
    // A failed query also gives false, so false alone does not prove that the item is a file.
    return info && (info->nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

std::string Ref::GetKindText() const {
    std::string kind;
    return LaunchServices::CopyKindString(*this, kind) == noErr ? kind : std::string();
}

// Works on a record that GetLaunchServicesInfo has filled; no query is made here.
bool Ref::IsBundle(const LSItemInfoRecord& record) noexcept { return (record.flags & kLSItemInfoIsPackage) != 0; }

bool Ref::IsInvisible(const LSItemInfoRecord& record) noexcept {
    return (record.flags & kLSItemInfoIsInvisible) != 0;
}

// The host's order has to be set on the block itself, as it is handed directly to the File Manager
// by MakeFSSpec.
Spec::Spec() : MemoryBlock(FSSpec::kSize) { LittleEndian = kHostIsLittleEndian; }

}  // namespace MacFS
