#include "translation/WendleTranslationGroup.h"

#include <cerrno>
#include <new>
#include <optional>

#include "parsing/KeltoReadLimits.h"
#include "platform/BinaryStream.h"
#include "platform/FinderInfo.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/SafeSave.h"
#include "translation/WendleAssertionException.h"

namespace {
// Every file we write gets this Mac type, not the "Wndl" of the registered file type.
constexpr std::string_view kSavedMacType = "RbLc";
}  // namespace

WendleTranslationGroup::WendleTranslationGroup(std::string language)
    : mContents(std::make_shared<Contents>(Contents{std::make_shared<WendleFileRecordGroup>(), nullptr})),
      mLanguage(std::move(language)) {}

void WendleTranslationGroup::setError(std::string message) { mLastErrorMsg = std::move(message); }

void WendleTranslationGroup::setFileError(std::string_view operation, int errorCode) {
    setError("Error during file " + std::string(operation) + " (code: " + std::to_string(errorCode) + ")");
}

void WendleTranslationGroup::setDataError(std::string_view message, std::string_view fileName) {
    setError("Error during file read (name " + std::string(fileName) + "): " + std::string(message));
}

void WendleTranslationGroup::fail(std::string_view message, uint64_t position,
                                  std::optional<std::string_view> fileName) {
    if (fileName) {
        setError("Error during file read (name " + std::string(*fileName) + ", position: " +
                 std::to_string(position) + "): " + std::string(message));
    } else {
        setError(std::string(message));
    }
    throw WendleAssertionException();
}

bool WendleTranslationGroup::LoadFromRBL(const std::shared_ptr<FolderItem>& file) {
    if (!file) throw NilObjectException("WendleTranslationGroup.LoadFromRBL: no file");
    ClearError();
    mContents = std::make_shared<Contents>();
    mLanguage.clear();

    int errorCode = 0;
    std::unique_ptr<BinaryStream> stream;
    if (file->Directory()) {
        errorCode = EISDIR;
    } else {
        stream = BinaryStream::Open(file->NativePath(), false, &errorCode);
    }
    if (!stream) {
        setFileError("open", errorCode);
        return false;
    }
    // The whole file, as long as it really is; every length inside it is checked against this.
    const uint64_t length = stream->Length();
    const uint64_t limit = KeltoReadLimits::Current().translationFileBytes;
    if (length > limit) {
        setDataError(KeltoReadLimits::FileTooLarge(length, limit), file->Name());
        return false;
    }
    std::string bytes;
    try {
        bytes = stream->Read(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        setDataError("out of memory", file->Name());
        return false;
    }
    stream->Close();
    return LoadFromBytes(bytes, file->Name());
}

bool WendleTranslationGroup::SaveToRBL(const std::shared_ptr<FolderItem>& file) {
    if (!file) throw NilObjectException("WendleTranslationGroup.SaveToRBL: no file");
    // The new file goes to a temporary beside the old one and replaces it only once complete; any
    // exception below drops the temporary and leaves the old file as it was.
    std::optional<SafeSave> save;
    try {
        save.emplace(file);
    } catch (const IOException& error) {
        setFileError("create", error.ErrorNumber());
        return false;
    }
    const std::string bytes = SaveToBytes();
    // Never a file that LoadFromRBL would refuse.
    const uint64_t limit = KeltoReadLimits::Current().translationFileBytes;
    if (bytes.size() > limit) {
        setError("Error during file write (name " + file->Name() + "): " +
                 KeltoReadLimits::FileTooLarge(bytes.size(), limit));
        return false;
    }
    try {
        save->Stream().Write(bytes);
        // Best effort, as on any file system without Finder information: the file is complete without it.
        FinderInfo::SetType(save->TemporaryPath(), kSavedMacType);
        save->Commit();
    } catch (const IOException& error) {
        // A full disk, say: the system's reason, and the old file as it was.
        setError("Error during file write (" + error.Message() + ")");
        return false;
    }
    return true;
}
