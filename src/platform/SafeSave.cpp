#include "platform/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextOutputStream.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;
constexpr size_t kMaxNameBytes = 255;
const std::string kSuffix = ".tmp";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw IOException(what + " \"" + path.string() + "\" failed: " + std::strerror(error), error);
}

// The file a chain of symbolic links leads to (which need not exist yet).
fs::path followLinks(fs::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) fail("reading the link", path, error.value());
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    fail("following the links of", path, ELOOP);
}

std::string randomTag() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string tag;
    for (int i = 0; i < 6; ++i) tag += letters[pick(generator)];
    return tag;
}

// ".<name>.<tag>.tmp", the name cut (at a character boundary) to keep within NAME_MAX.
std::string temporaryName(const std::string& name, const std::string& tag) {
    const size_t room = kMaxNameBytes - 1 - 1 - tag.size() - kSuffix.size();
    size_t length = std::min(name.size(), room);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return "." + name.substr(0, length) + "." + tag + kSuffix;
}

void syncFile(const fs::path& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) fail("opening", path, errno);
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!synced) fail("syncing", path, error);
}

}  // namespace

SafeSave::SafeSave(const std::shared_ptr<FolderItem>& target)
    : SafeSave([&] {
          if (!target) throw NilObjectException("safe save without a target");
          if (target->NativePath().empty())
              throw IOException("\"" + target->AbsolutePath() + "\" stands for no file on disk");
          return target->NativePath();
      }()) {}

SafeSave::SafeSave(const fs::path& target) : mDestination(followLinks(fs::absolute(target).lexically_normal())) {
    struct stat existing {};
    const bool replacing = stat(mDestination.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) fail("replacing", mDestination, EISDIR);
    // No wider access to the new bytes than the old file gives while they are being written.
    const mode_t mode = replacing ? existing.st_mode & 0777 : 0666;
    const fs::path folder = mDestination.parent_path();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const fs::path candidate = folder / temporaryName(mDestination.filename().string(), randomTag());
        const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            mTemporary = candidate;
            mStream = std::make_shared<BinaryStream>(fd, candidate, true);
            // Commit syncs the file: its bytes go to the disk, and are synced, while the writer
            // is still busy.
            mStream->StartWritebackEarly();
            return;
        }
        if (errno != EEXIST) fail("creating a temporary file for", mDestination, errno);
    }
    fail("creating a temporary file for", mDestination, EEXIST);
}

SafeSave::~SafeSave() { Discard(); }

std::unique_ptr<TextOutputStream> SafeSave::TextStream() const { return std::make_unique<TextOutputStream>(mStream); }

void SafeSave::Commit(FolderSync folderSync) {
    if (mState != State::Open) throw IOException("\"" + mDestination.string() + "\" was already saved or dropped");
    try {
        // A writer that went on after a failed write (or closed the stream through one) holds an
        // incomplete file.
        if (mStream->WriteFailed()) fail("writing", mTemporary, EIO);
        struct stat old {};
        if (stat(mDestination.c_str(), &old) == 0) {
            // Keeping a foreign owner takes privileges we usually lack; the file is then ours,
            // as any rewrite by its reader would make it. (Owner first: chown clears set-ID bits.)
            if (old.st_uid != geteuid() || old.st_gid != getegid())
                static_cast<void>(chown(mTemporary.c_str(), old.st_uid, old.st_gid));
            if (chmod(mTemporary.c_str(), old.st_mode & 07777) != 0) fail("setting the permissions of", mTemporary, errno);
        }
        if (mStream->IsOpen()) {
            mStream->Sync();
            mStream->Close();
        } else {
            syncFile(mTemporary, O_RDONLY);  // the writer closed it already; flushed, not yet durable
        }
        if (rename(mTemporary.c_str(), mDestination.c_str()) != 0) fail("replacing", mDestination, errno);
    } catch (...) {
        Discard();
        throw;
    }
    mState = State::Committed;
    if (folderSync == FolderSync::ByCaller) {
        return;
    }
    // The new name must survive a crash too. The file is in place already, so a folder that
    // cannot be synced (some file systems refuse) does not undo the save.
    try {
        syncFile(mDestination.parent_path(), O_RDONLY | O_DIRECTORY);
    } catch (const IOException&) {
    }
}

void SafeSave::Discard() noexcept {
    if (mState != State::Open) return;
    mState = State::Discarded;
    try {
        mStream->Close();
    } catch (const IOException&) {
        // The temporary goes anyway.
    }
    unlink(mTemporary.c_str());
}
