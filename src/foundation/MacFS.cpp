/*
 * Turns volumes, items and alias records into references and items that exist. ResolveAlias parses
 * a record, lets SavedInfo search for the target and passes the result through MacFSRef, which
 * filters out a target that is not there. GetAliasInfo only reads what the record stores and does
 * not look for the target.
 */
#include "foundation/MacFS.h"

#include <unicode/ustring.h>

#include <optional>

#include "foundation/Exceptions.h"
#include "platform/AliasRecord.h"
#include "platform/FileManager.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/SavedInfo.h"
#include "platform/TextEncoding.h"
#include "platform/Volume.h"

namespace {

// The UTF-16 length of a UTF-8 text; nullopt when it is no valid UTF-8.
std::optional<size_t> utf16Length(std::string_view utf8) {
    // With no destination buffer ICU only measures: the overflow status is the expected outcome
    // for a text that is not empty, and length is then valid. Other failures mean malformed input.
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

std::shared_ptr<Ref> RootFSRef(int32_t vRefNum) {
    auto ref = std::make_shared<Ref>();
    return FileManager::GetVolumeRoot(vRefNum, *ref) == noErr ? ref : nullptr;
}

std::shared_ptr<Ref> MacFSRef(const std::shared_ptr<::FolderItem>& item) {
    if (!item) return nullptr;
    // An item without a parent is taken as a volume's root and is found by volume number instead
    // of by path.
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
    const auto target = SavedInfo::ResolveAliasRecord(*record, anchored ? relativeTo : nullptr);
    const auto ref = target ? MacFSRef(target) : nullptr;
    return ref ? ref->FolderItem() : nullptr;
}

bool GetAliasInfo(const std::shared_ptr<MemoryBlock>& aliasData, std::string& name, std::string& path) {
    requireAliasData(aliasData);
    aliasData->LittleEndian = false;
    const std::string_view bytes = SaveInfoHeader::Strip(aliasData->Bytes());
    const auto record = bytes.empty() ? std::nullopt : AliasRecord::Parse(bytes);
    // Both outputs are still untouched here, so the answer depends on the name the caller passed
    // in.
    if (!record) return !name.empty();

    if (record->unicodeFileName) {
        const size_t units = record->unicodeFileName->size() / 2;
        name = hfsEncoding()->ToUTF8(*record->unicodeFileName);
        // Two bytes make one UTF-16 unit, so an 8-byte name must measure 4 units after conversion.
        // If the assertion raises, name is already replaced while path still holds the caller's
        // text.
        Exceptions::Assert(utf16Length(name) == units, "encoding error: wrong string len");
    } else {
        name = fromMacRoman(record->fileName);
    }

    if (const auto posixPath = record->FullPOSIXPath()) {
        // The length serves only as a validity test; a valid but empty path has length 0 and still
        // passes.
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
