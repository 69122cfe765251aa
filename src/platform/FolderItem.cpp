/*
 * Answers questions about one file system entry and changes it, translating between the POSIX path
 * it holds and the Mac names its callers use. GetFolderItem turns a text into a path according to
 * the mode, and the constructor makes that path absolute and normal, which the naming and climbing
 * methods rely on. No state is cached: disk queries ask the file system again, so two answers in a
 * row may differ. An empty path stands for an item without an entry on disk, and disk operations
 * test for it before they make a system call.
 */
#include "platform/FolderItem.h"

#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "platform/BinaryStream.h"
#include "platform/Catalog.h"
#include "platform/FileURL.h"
#include "platform/FinderInfo.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextInputStream.h"
#include "platform/TextOutputStream.h"
#include "platform/Trash.h"
#include "platform/Volume.h"

namespace fs = std::filesystem;

namespace {

bool isValidUTF8(std::string_view text) {
    // Measuring the UTF-16 length is enough: ICU reports ill-formed input on the way.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    // With no buffer given, ICU reports an overflow for valid text too, so a plain U_FAILURE test
    // would refuse nearly every text.
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR;
}

// Text that can be a path at all: UTF-8 without control characters. Stored binary data (saved
// file information, alias records) fails this and is then no path rather than a wrong one.
bool readableAsPath(std::string_view text) {
    if (text.empty() || !isValidUTF8(text)) return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A path of another kind than a colon path: POSIX, home-relative, relative Mac, URL, Windows.
bool isForeignToColonPaths(std::string_view path) {
    const char first = path.front();
    if (first == '/' || first == '~' || first == ':' || first == '\\') return true;
    if (Strings::StartsWithIgnoringCase(path, "file:")) return true;
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') return true;  // C:\...
    // A slash alone does not make a path foreign, since Mac names may hold one: "Disk:a/b" passes,
    // while "a/b", with no colon, is taken as a POSIX path.
    return path.find(':') == std::string_view::npos && path.find('/') != std::string_view::npos;
}

// Canonical caseless form: NFD(fold(NFD(text))).
std::string caselessForm(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return Strings::FoldCase(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode = nfd->normalize(unicode, status);
    unicode.foldCase();
    // Folding may produce characters that decompose further, so without this second pass two equal
    // names could keep different forms.
    unicode = nfd->normalize(unicode, status);
    if (U_FAILURE(status)) return Strings::FoldCase(text);
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

bool statOf(const fs::path& path, struct stat& info) { return !path.empty() && stat(path.c_str(), &info) == 0; }
bool lstatOf(const fs::path& path, struct stat& info) { return !path.empty() && lstat(path.c_str(), &info) == 0; }

}  // namespace

FolderItem::FolderItem(const fs::path& posixPath) {
    std::error_code error;
    fs::path absolute = fs::absolute(posixPath, error);
    // absolute() can fail, for instance when the working directory is gone; the path then stays
    // relative. Folding is purely textual: "/a/link/../b" becomes "/a/b" wherever the link leads.
    mPath = (error ? posixPath : absolute).lexically_normal();
    // A trailing slash would leave filename() empty, and would make lstat follow a link to a
    // folder.
    if (!mPath.has_filename() && mPath.has_relative_path()) mPath = mPath.parent_path();  // "a/b/" is "a/b"
}

std::shared_ptr<FolderItem> FolderItem::FromPath(const fs::path& posixPath) {
    return std::make_shared<FolderItem>(posixPath);
}

std::shared_ptr<FolderItem> FolderItem::GetFolderItem(std::string_view path, int mode) {
    // This comes before the mode is looked at, so an empty text gives nullptr even with a mode
    // that would raise.
    if (!readableAsPath(path)) return nullptr;
    switch (mode) {
        case PathModeAbsolute: {
            if (isForeignToColonPaths(path))
                throw UnsupportedFormatException("not a colon path: \"" + std::string(path) + "\"");
            const auto posix = VolumeTable::Current().ToPosix(path);
            return posix ? FromPath(*posix) : nullptr;
        }
        case PathModeURL: {
            if (!FileURL::IsFileURL(path))
                throw UnsupportedFormatException("not a file URL: \"" + std::string(path) + "\"");
            const auto posix = FileURL::ToPath(path);
            return posix ? FromPath(*posix) : nullptr;
        }
        case PathModeShell:
        case PathModeNative:
            if (path.front() != '/')
                throw UnsupportedFormatException("not an absolute POSIX path: \"" + std::string(path) + "\"");
            return FromPath(fs::path(path));
        default:
            throw UnsupportedFormatException("path mode " + std::to_string(mode) + " is not supported");
    }
}

std::shared_ptr<FolderItem> FolderItem::DefaultFolder() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? nullptr : FromPath(current);
}

std::shared_ptr<FolderItem> FolderItem::ApplicationFile() {
    std::error_code error;
    // This link exists on Linux; where it cannot be read, the answer is nullptr.
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? nullptr : FromPath(executable);
}

std::string FolderItem::Name() const {
    if (mPath.empty()) return {};
    const VolumeTable volumes = VolumeTable::Current();
    if (volumes.IsVolumeRoot(mPath)) return volumes.VolumeOf(mPath).name;
    return VolumeTable::MacName(mPath.filename().string());
}

std::shared_ptr<FolderItem> FolderItem::Parent() const {
    // The root "/" has no relative part and would be its own parent, so a caller climbing upwards
    // would never stop.
    if (mPath.empty() || !mPath.has_relative_path() || VolumeTable::Current().IsVolumeRoot(mPath)) return nullptr;
    return FromPath(mPath.parent_path());
}

std::shared_ptr<FolderItem> FolderItem::Child(std::string_view name) const {
    if (name == "..") return Parent();
    if (name == ".") return std::make_shared<FolderItem>(*this);
    const auto posixName = VolumeTable::PosixName(name);
    if (!posixName || !Directory()) return nullptr;

    const fs::path exact = mPath / *posixName;
    struct stat info {};
    // lstat finds a dangling link too, so an entry that is there under the exact name wins before
    // the folder is scanned.
    if (lstatOf(exact, info)) return FromPath(exact);

    // Names stored on a Mac may differ in case from the copy here; take the single entry that
    // matches without regard to case, and none when several do.
    const std::string wanted = caselessForm(name);
    std::error_code error;
    fs::path match;
    int matches = 0;
    for (fs::directory_iterator entry(mPath, error), end; !error && entry != end; entry.increment(error)) {
        if (caselessForm(VolumeTable::MacName(entry->path().filename().string())) != wanted) continue;
        match = entry->path();
        // A second match already settles that the name is ambiguous. With "README" and "readme" on
        // disk, "Readme" finds two and falls back to the exact path; with "README" alone it finds
        // that entry.
        if (++matches > 1) break;
    }
    return FromPath(matches == 1 ? match : exact);
}

std::string FolderItem::AbsolutePath() const {
    if (mPath.empty()) return {};
    return VolumeTable::Current().ToColonPath(mPath, Directory());
}

bool FolderItem::Directory() const {
    struct stat info {};
    return statOf(mPath, info) && S_ISDIR(info.st_mode);
}

bool FolderItem::Exists() const {
    struct stat info {};
    return lstatOf(mPath, info);
}

bool FolderItem::Alias() const {
    struct stat info {};
    return lstatOf(mPath, info) && S_ISLNK(info.st_mode);
}

uint64_t FolderItem::Length() const {
    struct stat info {};
    if (!statOf(mPath, info) || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

// access judges by the real user ID and follows links, so a dangling link is not writeable.
bool FolderItem::IsWriteable() const { return !mPath.empty() && access(mPath.c_str(), W_OK) == 0; }

// Equal texts have equal keys, so the first test only saves the normalising.
bool FolderItem::NamesMatch(std::string_view a, std::string_view b) { return a == b || NameKey(a) == NameKey(b); }

// caselessForm would replace ill-formed bytes by U+FFFD and could so give two different broken
// names one key; hence the check.
std::string FolderItem::NameKey(std::string_view name) {
    // Case folding keeps bytes that are not UTF-8, so such a key never equals one of valid text.
    return isValidUTF8(name) ? caselessForm(name) : Strings::FoldCase(name);
}

bool FolderItem::IsSameFile(const FolderItem& other) const {
    if (!mPath.empty() && !other.mPath.empty()) {
        struct stat mine {}, theirs {};
        const bool mineExists = statOf(mPath, mine), theirsExist = statOf(other.mPath, theirs);
        // stat follows links, so a link and its target are the same file, as are two hard links to
        // it.
        if (mineExists && theirsExist) return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
        if (mineExists != theirsExist) return false;
    }
    return NamesMatch(AbsolutePath(), other.AbsolutePath());
}

// Climbs until something exists: for a missing "/a/b/c" with only "/a" present it tries "/a/b/c",
// "/a/b" and then "/a".
int32_t FolderItem::VolumeRefNum() const {
    struct stat info {};
    for (fs::path path = mPath; !path.empty(); path = path.parent_path()) {
        if (statOf(path, info)) return Catalog::VolumeRefNumOf(path);
        // parent_path of "/" is "/" again, so the loop would not end without this.
        if (!path.has_relative_path()) break;
    }
    return 0;
}

uint64_t FolderItem::MacDirID() const {
    struct stat info {};
    // A missing item is no folder, so it too answers with its parent's inode, or 0 if that is
    // missing.
    const fs::path folder = Directory() ? mPath : mPath.parent_path();
    return statOf(folder, info) ? info.st_ino : 0;
}

std::vector<std::shared_ptr<FolderItem>> FolderItem::Children() const {
    std::vector<std::shared_ptr<FolderItem>> children;
    if (!Directory()) return children;
    std::error_code error;
    // A failing read ends the loop, and the entries gathered so far are kept.
    for (fs::directory_iterator entry(mPath, error), end; !error && entry != end; entry.increment(error))
        children.push_back(FromPath(entry->path()));
    // The iterator gives no fixed order. Names compare byte by byte, so "Z" comes before "a".
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a->mPath.filename() < b->mPath.filename(); });
    return children;
}

bool FolderItem::CreateAsFolder() const {
    if (mPath.empty()) return false;
    // mkdir fails when the folder is already there, and Directory() turns that into success; a
    // file of that name or a missing parent stays a failure.
    return mkdir(mPath.c_str(), 0777) == 0 || Directory();
}

bool FolderItem::Delete() const { return !mPath.empty() && std::remove(mPath.c_str()) == 0; }

std::shared_ptr<FolderItem> FolderItem::TrashFolder() const {
    if (mPath.empty()) return nullptr;
    const auto trash = Trash::TrashFor(mPath, false);
    return trash ? FromPath(*trash / "files") : nullptr;
}

std::shared_ptr<FolderItem> FolderItem::MoveToTrash() const {
    if (mPath.empty()) return nullptr;
    const auto trashed = Trash::MoveToTrash(mPath);
    return trashed ? FromPath(*trashed) : nullptr;
}

std::string FolderItem::MacType() const { return mPath.empty() ? std::string() : FinderInfo::Type(mPath); }
std::string FolderItem::MacCreator() const { return mPath.empty() ? std::string() : FinderInfo::Creator(mPath); }
bool FolderItem::SetMacType(std::string_view type) const { return !mPath.empty() && FinderInfo::SetType(mPath, type); }
bool FolderItem::SetMacCreator(std::string_view creator) const {
    return !mPath.empty() && FinderInfo::SetCreator(mPath, creator);
}

std::unique_ptr<BinaryStream> FolderItem::OpenAsBinaryFile(bool readWrite) const {
    return mPath.empty() ? nullptr : BinaryStream::Open(mPath, readWrite);
}

std::unique_ptr<BinaryStream> FolderItem::CreateBinaryFile() const {
    return mPath.empty() ? nullptr : BinaryStream::Create(mPath);
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
    return mPath.empty() ? nullptr : TextInputStream::Open(mPath);
}

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const {
    std::unique_ptr<BinaryStream> stream = CreateBinaryFile();
    return stream ? std::make_unique<TextOutputStream>(std::move(stream)) : nullptr;
}
