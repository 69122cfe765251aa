#pragma once
// A file reference in the manner of the Mac framework's FolderItem, on a POSIX file system.
//
// Naming follows the Mac side, because that is what projects store:
// - Name() is a Mac name: a ":" inside a POSIX name shows as "/", and Child() maps "/" back to
//   ":" on disk, as Mac OS X exchanges the two. A child name is therefore always exactly one
//   entry of its folder: it never names an absolute path or a path of several parts.
// - AbsolutePath() is the colon path: volume name first, ":" between names, a trailing ":" for a
//   folder. Which POSIX folder is which volume is decided by VolumeTable (Volume.h).
// - A child looked up by name matches exactly first; failing that, the one entry that matches
//   without regard to case (and Unicode composition), since Mac volumes ignore case. With no
//   match, or several, the child is the exact name, which then does not exist.
// - A volume's root has no parent; Child("..") of any other item is its parent.
//
// Handles are `std::shared_ptr<FolderItem>`; nullptr is "no file reference". Operations that
// the framework answers with False, 0 or nil on failure do so here too; nothing here raises
// except the path lookup (see GetFolderItem).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BinaryStream.h"
#include "platform/TextInputStream.h"
#include "platform/TextOutputStream.h"

class FolderItem {
public:
    // Path modes of GetFolderItem, numbered as the framework numbers them.
    enum PathMode : int {
        PathModeAbsolute = 0,  // colon path
        PathModeShell = 1,     // POSIX path
        PathModeURL = 2,       // file URL of a local path (FileURL.h)
        PathModeNative = 3,    // the platform's own form: POSIX here
    };

    // A reference to a POSIX path; a relative path is taken from the working directory, and "."
    // and ".." are folded lexically. Symbolic links are kept (Alias() tells them apart).
    explicit FolderItem(const std::filesystem::path& posixPath);
    virtual ~FolderItem() = default;
    FolderItem(const FolderItem&) = default;
    FolderItem& operator=(const FolderItem&) = default;

    static std::shared_ptr<FolderItem> FromPath(const std::filesystem::path& posixPath);

    // The item that `path` names in `mode`, whether it exists or not. nullptr when the path cannot
    // be resolved (an unknown volume, a name that cannot exist on disk) and for bytes that are no
    // path text at all (empty, control characters, invalid UTF-8). Raises
    // UnsupportedFormatException for a text that is a path of another kind than `mode` asks for
    // (a POSIX, URL, Windows or relative Mac path given as a colon path, a relative shell path,
    // anything but a file URL in URL mode) or a mode not offered.
    static std::shared_ptr<FolderItem> GetFolderItem(std::string_view path, int mode = PathModeAbsolute);

    static std::shared_ptr<FolderItem> DefaultFolder();    // the working directory
    static std::shared_ptr<FolderItem> ApplicationFile();  // the running executable; nullptr if unknown

    // --- naming (a virtual item answers these for the path it stands for) ---
    virtual std::string Name() const;                            // Mac name; a volume root's is the volume's
    virtual std::shared_ptr<FolderItem> Parent() const;          // nullptr above a volume's root
    // The entry `name` of this folder, existing or not; nullptr when this is no existing folder
    // or the name cannot be an entry ("", holding ":" or NUL). "." is this item, ".." Parent().
    virtual std::shared_ptr<FolderItem> Child(std::string_view name) const;
    virtual std::string AbsolutePath() const;                    // colon path
    virtual bool Directory() const;                              // a folder, or a link to one

    // --- state on disk ---
    bool Exists() const;          // the entry exists (a dangling link exists as a link)
    bool Alias() const;           // the entry is a symbolic link
    uint64_t Length() const;      // bytes of a file; 0 for a folder or a missing item
    bool IsWriteable() const;     // the entry exists and may be written
    const std::filesystem::path& NativePath() const noexcept { return mPath; }  // empty for a virtual item
    std::string ShellPath() const { return mPath.string(); }

    // Name equality as Mac volumes have it: without regard to case or Unicode composition.
    static bool NamesMatch(std::string_view a, std::string_view b);
    // The form in which NamesMatch compares a name: NamesMatch(a, b) exactly when the keys of a
    // and b are equal. For indexing names, so that each is normalised once.
    static std::string NameKey(std::string_view name);

    // Identity for the file system's sake: device and inode when both exist; never for two real
    // items of which only one exists; otherwise (a virtual item, or neither exists) the colon
    // paths compared without regard to case.
    bool IsSameFile(const FolderItem& other) const;
    // The Mac volume reference number of the item's volume (negative, by the rules of Catalog.h;
    // for a missing item that of its nearest existing folder), and a stand-in for the directory
    // ID: the inode of the folder (for a file: of its parent folder). 0 when unknown.
    int32_t VolumeRefNum() const;
    uint64_t MacDirID() const;

    // The entries of a folder, sorted by name; empty for anything else.
    std::vector<std::shared_ptr<FolderItem>> Children() const;

    // --- changes ---
    bool CreateAsFolder() const;   // True when the folder now exists (made here or already there)
    bool Delete() const;           // removes a file, a link or an empty folder; True when removed
    // The freedesktop.org trash folder ("files" of the trash) for this item's file system;
    // nullptr when there is none that could take it. See Trash.h.
    std::shared_ptr<FolderItem> TrashFolder() const;
    // Moves the item into its trash with an info file for restoring; the trashed item or nullptr.
    std::shared_ptr<FolderItem> MoveToTrash() const;

    // Mac file type and creator, four bytes each, kept in the Finder information extended
    // attribute (FinderInfo.h). Empty when the file carries none; setting answers False (and
    // changes nothing) for a text that is not four bytes or a file system that refuses it.
    std::string MacType() const;
    std::string MacCreator() const;
    bool SetMacType(std::string_view type) const;
    bool SetMacCreator(std::string_view creator) const;

    // --- streams; nullptr when the file cannot be opened (see each stream's header) ---
    std::unique_ptr<BinaryStream> OpenAsBinaryFile(bool readWrite = false) const;
    std::unique_ptr<BinaryStream> CreateBinaryFile() const;  // created or truncated, read and write
    std::unique_ptr<TextInputStream> OpenAsTextFile() const;
    std::unique_ptr<TextOutputStream> CreateTextFile() const;  // created or truncated

protected:
    struct NoPathTag {};
    // An item that refers to no entry on disk: every disk operation on it fails or answers
    // False; the derived class answers the naming operations.
    explicit FolderItem(NoPathTag) {}

private:
    std::filesystem::path mPath;
};
