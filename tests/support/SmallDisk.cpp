/*
 * Tries a tmpfs mount first and falls back to the process's own file-size limit. mMounted and
 * mLimited record which of the two took effect, and at most one of them is set; Fill() and the
 * destructor branch on them to use up the room and to undo the setup.
 */
#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

SmallDisk::SmallDisk(const std::filesystem::path& folder, size_t bytes) : mFolder(folder) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
        mMounted = true;
        return;
    }
    // Taken at once, before the calls below can overwrite errno.
    const std::string mountError = std::strerror(errno);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &mOldLimit) == 0) {
        limit = mOldLimit;
        limit.rlim_cur = bytes;
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= bytes) {
            mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) == 0) {
                mLimited = true;
                return;
            }
            std::signal(SIGXFSZ, mOldHandler);
        }
    }
    mReason = "no small file system can be had here: mounting a tmpfs failed (" + mountError +
              ") and the file-size limit cannot be set";
}

SmallDisk::~SmallDisk() {
    if (mMounted) {
        umount2(mFolder.c_str(), MNT_DETACH);
    }
    if (mLimited) {
        // The limit goes up before the old handler returns: the other way round, a write past the
        // limit could still raise a SIGXFSZ that ends the process.
        setrlimit(RLIMIT_FSIZE, &mOldLimit);
        std::signal(SIGXFSZ, mOldHandler);
    }
}

void SmallDisk::Fill() {
    if (mLimited) {
        struct rlimit none = mOldLimit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        return;
    }
    if (!mMounted) return;
    const std::string filler = (mFolder / ".filler").string();
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // A whole block may no longer fit while single bytes still do, so the rest goes byte by byte.
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}
