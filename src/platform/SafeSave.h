#pragma once
// Replacing a file only with a complete new one. Every writer of the system writes through this:
//
//   SafeSave save(target);              // opens a fresh temporary beside the target
//   save.Stream().Write(...);           // or save.TextStream()->WriteLine(...)
//   save.Commit();                      // the target is now the new file
//
// - The temporary lies in the target's own folder (a hidden name), so the final rename(2) is
//   atomic: readers see the old file or the new one, never a mixture.
// - The temporary's bytes start going to the disk, and are synced beside the writing, while they
//   are written (BinaryStream::StartWritebackEarly), so that Commit seldom waits long; a sync
//   that fails there fails the Commit. Commit() flushes and fsyncs the temporary, gives it the
//   old file's permissions (and owner, where we may), renames it over the target and syncs the
//   folder (unless the caller renames the file again and syncs the folder then:
//   FolderSync::ByCaller).
// - A failure (Commit raising, or the object destroyed without Commit) removes the temporary; the
//   old file is untouched, byte for byte.
// - When the target is a symbolic link, the file it leads to is replaced and the link stays.
// Failures raise IOException naming the file and the system's reason.

#include <filesystem>
#include <memory>

class BinaryStream;
class FolderItem;
class TextOutputStream;

class SafeSave {
public:
    // Raises IOException when the temporary cannot be made (missing or read-only folder, the
    // target is a folder, a link loop, a virtual item) and NilObjectException for a nil target.
    explicit SafeSave(const std::filesystem::path& target);
    explicit SafeSave(const std::shared_ptr<FolderItem>& target);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The stream into the temporary, open for reading and writing from position 0.
    BinaryStream& Stream() const { return *mStream; }
    // A text stream over Stream(); several may be made, they share the one position.
    std::unique_ptr<TextOutputStream> TextStream() const;

    const std::filesystem::path& Destination() const noexcept { return mDestination; }  // links followed
    const std::filesystem::path& TemporaryPath() const noexcept { return mTemporary; }

    enum class FolderSync {
        Now,
        // The target is a stage on the file's way (an export's temporary output, renamed to its
        // final name later): its name need not survive a crash, and whoever gives the file its
        // last name syncs the folder then. The file's bytes are synced all the same.
        ByCaller,
    };
    // Puts the new file in place; raises IOException (old file untouched) when it cannot, and when
    // a write into the temporary failed before, even if the writer went on. Once
    // Commit or Discard has run, the object is spent and a further Commit raises IOException.
    void Commit(FolderSync folderSync = FolderSync::Now);
    // Drops the new file; the target stays as it was.
    void Discard() noexcept;
    bool Committed() const noexcept { return mState == State::Committed; }

private:
    enum class State { Open, Committed, Discarded };

    std::filesystem::path mDestination;
    std::filesystem::path mTemporary;
    std::shared_ptr<BinaryStream> mStream;
    State mState = State::Open;
};
