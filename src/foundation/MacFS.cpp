#include "foundation/MacFS.h"

#include <sys/stat.h>
#include <unicode/ustring.h>

#include <optional>

#include "foundation/Exceptions.h"
#include "platform/AliasRecord.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/SavedInfo.h"
#include "platform/TextEncoding.h"
#include "platform/Volume.h"

namespace {

// Device and inode of the entry itself (a symbolic link is not followed).
std::optional<std::pair<uint64_t, uint64_t>> identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{info.st_dev, info.st_ino};
}

// The UTF-16 length of a UTF-8 text; nullopt when it is no valid UTF-8.
std::optional<size_t> utf16Length(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    return static_cast<size_t>(length);
}

void requireAliasData(const std::shared_ptr<MemoryBlock>& aliasData) {
    if (!aliasData) throw NilObjectException("alias data is nil");
}

std::string fromMacRoman(std::string_view bytes) { return TextEncoding::MacRoman()->ToUTF8(bytes); }

}  // namespace

namespace MacFS {

std::shared_ptr<Ref> Ref::FromPath(const std::filesystem::path& path) {
    const auto identity = identityOf(path);
    if (!identity) return nullptr;
    return std::shared_ptr<Ref>(new Ref(path, identity->first, identity->second));
}

std::shared_ptr<::FolderItem> Ref::FolderItem() const {
    const auto identity = identityOf(mPath);
    if (!identity || identity->first != mDevice || identity->second != mInode) return nullptr;
    return ::FolderItem::FromPath(mPath);
}

std::shared_ptr<Ref> RootFSRef(uint64_t vRefNum) {
    const VolumeTable volumes = VolumeTable::Current();
    for (const Volume& volume : volumes.Volumes()) {
        if (::FolderItem(volume.root).VolumeRefNum() == vRefNum) return Ref::FromPath(volume.root);
    }
    return nullptr;
}

std::shared_ptr<Ref> MacFSRef(const std::shared_ptr<::FolderItem>& item) {
    if (!item) return nullptr;
    if (!item->Parent()) return RootFSRef(item->VolumeRefNum());
    return Ref::FromPath(item->NativePath());
}

std::shared_ptr<::FolderItem> ResolveAlias(const std::shared_ptr<MemoryBlock>& aliasData,
                                           const std::shared_ptr<::FolderItem>& relativeTo) {
    requireAliasData(aliasData);
    const auto record = AliasRecord::Parse(aliasData->Bytes());
    if (!record) return nullptr;
    // Only an item that exists can anchor a relative search.
    const bool anchored = relativeTo && MacFSRef(relativeTo);
    return SavedInfo::ResolveAliasRecord(*record, anchored ? relativeTo : nullptr);
}

bool GetAliasInfo(const std::shared_ptr<MemoryBlock>& aliasData, std::string& name, std::string& path) {
    requireAliasData(aliasData);
    aliasData->LittleEndian = false;
    const std::string_view bytes = SaveInfoHeader::Strip(aliasData->Bytes());
    const auto record = bytes.empty() ? std::nullopt : AliasRecord::Parse(bytes);
    if (!record) return !name.empty();

    if (record->unicodeFileName) {
        const size_t units = record->unicodeFileName->size() / 2;
        name = hfsEncoding()->ToUTF8(*record->unicodeFileName);
        Exceptions::Assert(utf16Length(name) == units, "encoding error: wrong string len");
    } else {
        name = fromMacRoman(record->fileName);
    }

    if (const auto posixPath = record->FullPOSIXPath()) {
        path = utf16Length(*posixPath) ? SavedInfo::ColonPathFromPOSIX(*posixPath, VolumeTable::BootVolumeName())
                                       : std::string{};
    } else if (record->colonPath) {
        path = fromMacRoman(*record->colonPath);
    }
    return !name.empty();
}

const TextEncoding* hfsEncoding() {
    static const TextEncoding* const encoding = TextEncoding::UTF16();
    return encoding;
}

}  // namespace MacFS
