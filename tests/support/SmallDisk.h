#pragma once
// A folder on which writing runs out of room, for tests of full disks: a small tmpfs mounted on
// it where the test may mount one (it runs as root in CI), else a limit on the size of files this
// process writes (RLIMIT_FSIZE, with SIGXFSZ ignored, so a write past it fails with EFBIG). Both
// go with the object. Where neither can be had, Available() is False and Reason() says why.

#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <string>

class SmallDisk {
public:
    // `folder` must exist and be empty; `bytes` is the room (tmpfs) or the largest file (limit).
    SmallDisk(const std::filesystem::path& folder, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Available() const noexcept { return mMounted || mLimited; }
    const std::string& Reason() const noexcept { return mReason; }
    // From now on no byte more fits: the rest of the tmpfs filled, or the file-size limit at 0.
    void Fill();

private:
    std::filesystem::path mFolder;
    bool mMounted = false;
    bool mLimited = false;
    struct rlimit mOldLimit {};
    void (*mOldHandler)(int) = nullptr;
    std::string mReason;
};
