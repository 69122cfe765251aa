#pragma once
// Makes a file's bytes durable on a thread of its own while its writer goes on writing, so that
// the writer's own sync at the end finds little left to wait for: the disk's cache is flushed
// piece by piece as the file grows, not all at once when it is complete.
//
// Request() asks for the bytes handed to the system so far to be synced (fdatasync); requests
// that come while a sync runs are served together by the next one. Finish() waits for the thread
// and answers the first failure's errno (0 when none): the system reports a failed sync once, so
// the failure is kept for the writer's own sync to raise. The file descriptor must stay open
// until Finish() has returned; the destructor finishes too.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class BackgroundSync {
public:
    // Starts the thread; std::system_error when the system cannot start one.
    explicit BackgroundSync(int fd);
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    void Request();
    int Finish() noexcept;
    // The first failure's errno so far (0 when none), while the thread may still run.
    int Failure() const noexcept { return mError.load(); }

private:
    void run();

    const int mFd;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mRequested = false;
    bool mStopping = false;
    std::atomic<int> mError = 0;
    std::thread mThread;  // last: it starts once the rest is ready
};
