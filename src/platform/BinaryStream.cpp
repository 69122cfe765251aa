/*
 * Reads and writes a regular file through its descriptor, at one position that both directions
 * share. Reads are served from a block read ahead, and small writes collect in a buffer until it
 * reaches 64 KiB, a write lands elsewhere or a read needs the file up to date. Reads flush pending
 * writes and Write drops the block read ahead, so at most one of the two buffers holds data. Bytes
 * reach the system through writeAt, which also starts early writeback and the background sync.
 */
#include "platform/BinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/BackgroundSync.h"
#include "platform/RuntimeException.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
// Early writeback sends the written bytes to the disk in runs of this size: small enough that
// little is left for the sync at the commit to wait for (a run of 4 MB left about a third more).
constexpr uint64_t kWritebackRun = uint64_t{1} << 20;

}  // namespace

int BinaryStream::OpenRegularFile(const std::filesystem::path& path, int flags, int* lastError) {
    // Without O_NONBLOCK, opening a pipe waits for its other end; the flag is dropped again at once.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    int error = fd < 0 ? errno : 0;
    struct stat info {};
    if (fd >= 0) {
        if (fstat(fd, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;
        else if (!S_ISREG(info.st_mode))
            error = EINVAL;
        else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
            error = errno;
        // The reason is already saved in error, so it does not matter if close changes errno.
        if (error) close(fd);
    }
    if (lastError) *lastError = error;
    return error ? -1 : fd;
}

BinaryStream::BinaryStream(int fd, std::filesystem::path path, bool writable)
    : mFd(fd), mPath(std::move(path)), mWritable(writable) {}

BinaryStream::~BinaryStream() {
    // Close() leaves -1 here, so a stream closed earlier is neither flushed nor closed twice.
    if (mFd < 0) return;
    try {
        Flush();
    } catch (const IOException&) {
        // Nobody to tell any more; writers that care call Close() and see the failure there.
    }
    finishBackgroundSync();
    close(mFd);
}

std::unique_ptr<BinaryStream> BinaryStream::Open(const std::filesystem::path& path, bool readWrite, int* lastError) {
    const int fd = OpenRegularFile(path, readWrite ? O_RDWR : O_RDONLY, lastError);
    return fd < 0 ? nullptr : std::make_unique<BinaryStream>(fd, path, readWrite);
}

std::unique_ptr<BinaryStream> BinaryStream::Create(const std::filesystem::path& path, int* lastError) {
    const int fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_TRUNC, lastError);
    return fd < 0 ? nullptr : std::make_unique<BinaryStream>(fd, path, true);
}

void BinaryStream::requireOpen() const {
    if (mFd < 0) throw IOException("stream of \"" + mPath.string() + "\" is closed");
}

void BinaryStream::fail(const char* what, int error) const {
    throw IOException(std::string(what) + " \"" + mPath.string() + "\" failed: " + std::strerror(error));
}

uint64_t BinaryStream::Length() const {
    requireOpen();
    struct stat info {};
    if (fstat(mFd, &info) != 0) fail("size of", errno);
    const auto onDisk = static_cast<uint64_t>(info.st_size);
    const uint64_t pendingEnd = mWriteStart + mWriteBuffer.size();
    // Pending bytes count only where they reach past the file: with 100 bytes on disk, 20 pending
    // from 90 give 110, while 20 pending from 50 leave 100.
    return mWriteBuffer.empty() || pendingEnd < onDisk ? onDisk : pendingEnd;
}

std::string BinaryStream::Read(size_t count) {
    requireOpen();
    Flush();
    std::string out;
    while (out.size() < count) {
        if (mPosition >= mReadStart && mPosition < mReadStart + mReadBuffer.size()) {
            const size_t offset = static_cast<size_t>(mPosition - mReadStart);
            const size_t take = std::min(count - out.size(), mReadBuffer.size() - offset);
            out.append(mReadBuffer, offset, take);
            mPosition += take;
            continue;
        }
        // The position lies outside the block, so a new one is read from there: a request for 4
        // bytes fetches up to 64 KiB and the next small reads need no system call, while a request
        // for 200,000 bytes sizes the block to fit.
        mReadBuffer.resize(std::max(kChunk, count - out.size()));
        const ssize_t got = pread(mFd, mReadBuffer.data(), mReadBuffer.size(), static_cast<off_t>(mPosition));
        if (got < 0) {
            const int error = errno;
            // The resize has left bytes in the block that are not the file's; if they stayed, the
            // range test above could hand them out.
            mReadBuffer.clear();
            if (error == EINTR) continue;
            fail("reading", error);
        }
        mReadBuffer.resize(static_cast<size_t>(got));
        mReadStart = mPosition;
        if (got == 0) break;
    }
    return out;
}

// Leaves the read-ahead block as it is: the rest goes straight to the destination and only the
// position moves, so a later Read compares it with the block's range again.
size_t BinaryStream::ReadInto(char* destination, size_t count) {
    requireOpen();
    Flush();
    size_t done = 0;
    // What the read-ahead already holds first, then the rest straight from the file.
    if (count > 0 && mPosition >= mReadStart && mPosition < mReadStart + mReadBuffer.size()) {
        const size_t offset = static_cast<size_t>(mPosition - mReadStart);
        done = std::min(count, mReadBuffer.size() - offset);
        std::memcpy(destination, mReadBuffer.data() + offset, done);
        mPosition += done;
    }
    while (done < count) {
        const ssize_t got = pread(mFd, destination + done, count - done, static_cast<off_t>(mPosition));
        if (got < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            fail("reading", error);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
        mPosition += static_cast<uint64_t>(got);
    }
    return done;
}

std::string BinaryStream::readExactly(size_t count) {
    std::string bytes = Read(count);
    if (bytes.size() != count)
        throw IOException("reading \"" + mPath.string() + "\" failed: unexpected end of file at " +
                          std::to_string(mPosition));
    return bytes;
}

uint64_t BinaryStream::readNumber(size_t size) {
    const std::string bytes = readExactly(size);
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        // Takes the most significant byte first: the bytes 01 02 give 0x0102 (258), or 0x0201
        // (513) with LittleEndian, where the last byte is taken first.
        const auto byte = static_cast<unsigned char>(bytes[LittleEndian ? size - 1 - i : i]);
        value = value << 8 | byte;
    }
    return value;
}

uint8_t BinaryStream::ReadUInt8() { return static_cast<uint8_t>(readNumber(1)); }
uint16_t BinaryStream::ReadUInt16() { return static_cast<uint16_t>(readNumber(2)); }
uint32_t BinaryStream::ReadUInt32() { return static_cast<uint32_t>(readNumber(4)); }
uint64_t BinaryStream::ReadUInt64() { return readNumber(8); }
double BinaryStream::ReadDouble() { return std::bit_cast<double>(readNumber(8)); }

void BinaryStream::Write(std::string_view bytes) {
    requireOpen();
    if (!mWritable) throw IOException("\"" + mPath.string() + "\" is open for reading only");
    // The new bytes may overlap the block read ahead, which would then answer later reads with old
    // data.
    mReadBuffer.clear();
    // The buffer stands for one unbroken range: with 10 bytes pending from 100, a write at 110
    // joins them, while one at 105 or 300 first sends them out.
    if (!mWriteBuffer.empty() && mPosition != mWriteStart + mWriteBuffer.size()) Flush();
    if (mWriteBuffer.empty() && bytes.size() >= kChunk) {
        // A large piece goes to the system as it is, without a copy into the buffer.
        writeAt(mPosition, bytes);
        mPosition += bytes.size();
        return;
    }
    if (mWriteBuffer.empty()) mWriteStart = mPosition;
    mWriteBuffer.append(bytes);
    mPosition += bytes.size();
    if (mWriteBuffer.size() >= kChunk) Flush();
}

// The array holds 8 bytes, so size must not exceed 8. Byte i counts from the least significant
// end: 0x0102 in two bytes is stored as 01 02, or as 02 01 with LittleEndian.
void BinaryStream::writeNumber(uint64_t value, size_t size) {
    char bytes[8];
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<char>(value >> (8 * i) & 0xFF);
        bytes[LittleEndian ? i : size - 1 - i] = byte;
    }
    Write(std::string_view(bytes, size));
}

void BinaryStream::WriteUInt8(uint8_t value) { writeNumber(value, 1); }
void BinaryStream::WriteUInt16(uint16_t value) { writeNumber(value, 2); }
void BinaryStream::WriteUInt32(uint32_t value) { writeNumber(value, 4); }
void BinaryStream::WriteUInt64(uint64_t value) { writeNumber(value, 8); }
void BinaryStream::WriteDouble(double value) { writeNumber(std::bit_cast<uint64_t>(value), 8); }

void BinaryStream::Flush() {
    requireOpen();
    try {
        writeAt(mWriteStart, mWriteBuffer);
    } catch (const IOException&) {
        mWriteBuffer.clear();  // the bytes are lost; say so once, not on every later call
        throw;
    }
    mWriteBuffer.clear();
}

void BinaryStream::writeAt(uint64_t offset, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done =
            pwrite(mFd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(offset + written));
        if (done < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            mWriteFailed = true;
            fail("writing", error);
        }
        written += static_cast<size_t>(done);
    }
    const uint64_t end = offset + bytes.size();
    // Written from 0 in pieces of 64 KiB, the 16th ends at 1,048,576 and sends the whole first
    // run; the next run starts there. The test looks only at the end of the write, so one that
    // ends before mWritebackStart sends nothing.
    if (mEarlyWriteback && end >= mWritebackStart + kWritebackRun) {
        // A request that does not wait for the disk; a failure to write shows at Sync.
        static_cast<void>(sync_file_range(mFd, static_cast<off_t>(mWritebackStart),
                                          static_cast<off_t>(end - mWritebackStart), SYNC_FILE_RANGE_WRITE));
        mWritebackStart = end;
        if (!mBackgroundSyncTried) {
            // Set before the attempt, so a system that cannot start a thread is asked once, not at
            // every run.
            mBackgroundSyncTried = true;
            try {
                mBackgroundSync = std::make_unique<BackgroundSync>(mFd);
            } catch (const std::system_error&) {
                // Without a thread, Sync alone makes the file durable.
            }
        }
        if (mBackgroundSync) mBackgroundSync->Request();
    }
}

bool BinaryStream::WriteFailed() const noexcept {
    return mWriteFailed || (mBackgroundSync && mBackgroundSync->Failure() != 0);
}

int BinaryStream::finishBackgroundSync() noexcept {
    const int error = mBackgroundSync ? mBackgroundSync->Finish() : 0;
    // mBackgroundSyncTried stays set, so once the thread has ended here, later writes start no
    // other.
    mBackgroundSync.reset();
    // The system tells a failed sync once: the bytes it did not write are lost to every later one.
    if (error) mWriteFailed = true;
    return error;
}

void BinaryStream::Sync() {
    Flush();
    if (const int error = finishBackgroundSync()) fail("syncing", error);
    if (fsync(mFd) != 0) fail("syncing", errno);
}

void BinaryStream::Close() {
    if (mFd < 0) return;
    const int fd = mFd;
    try {
        Flush();
    } catch (const IOException&) {
        finishBackgroundSync();
        close(fd);
        mFd = -1;
        throw;
    }
    // The thread syncs through this descriptor, so it has to end before close, after which the
    // system may give the same number to another file.
    const int syncError = finishBackgroundSync();
    // Marked closed before either failure is raised, so neither the destructor nor a second
    // Close() touches the descriptor again.
    mFd = -1;
    if (close(fd) != 0) fail("closing", errno);
    if (syncError) fail("syncing", syncError);
}
