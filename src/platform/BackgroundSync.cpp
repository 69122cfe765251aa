/*
 * A worker thread sleeps on a condition variable and runs fdatasync with the mutex released, so
 * Request() does not wait for the disk; two flags under that mutex carry requests and the stop.
 */
#include "platform/BackgroundSync.h"

#include <unistd.h>

#include <cerrno>

BackgroundSync::BackgroundSync(int fd) : mFd(fd), mThread([this] { run(); }) {}

BackgroundSync::~BackgroundSync() { Finish(); }

void BackgroundSync::Request() {
    {
        const std::lock_guard lock(mMutex);
        mRequested = true;
    }
    mWake.notify_one();
}

int BackgroundSync::Finish() noexcept {
    if (mThread.joinable()) {
        {
            const std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWake.notify_one();
        mThread.join();
    }
    return mError;
}

void BackgroundSync::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mRequested || mStopping; });
        // What is left at the end is the writer's own sync's.
        if (mStopping) {
            return;
        }
        // Cleared before the sync, so a request made during fdatasync sets it again and brings
        // another pass unless the stop comes first.
        mRequested = false;
        lock.unlock();
        const int error = fdatasync(mFd) == 0 ? 0 : errno;
        lock.lock();
        if (mError.load() == 0) {
            mError.store(error);
        }
    }
}
