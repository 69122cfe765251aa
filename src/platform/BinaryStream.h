#pragma once
// A binary stream on an open file: reads and writes at a position, multi-byte numbers big-endian
// unless LittleEndian is set. Writes are buffered; Flush() hands them to the system and Sync()
// makes them durable. Failures of the system raise IOException with the file's path and the
// system's reason; reading a number past the end of the file raises IOException too, so that a
// truncated file never yields made-up values. The stream owns its file descriptor and closes it
// when destroyed (pending writes are flushed; a failure there is lost, so writers Close()).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class BackgroundSync;

class BinaryStream {
public:
    // Takes over `fd`, open for reading and/or writing; `path` names the file in messages.
    BinaryStream(int fd, std::filesystem::path path, bool writable);
    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    // nullptr when the file cannot be opened or is no regular file (see OpenRegularFile);
    // `lastError` (if given) receives errno then.
    static std::unique_ptr<BinaryStream> Open(const std::filesystem::path& path, bool readWrite,
                                              int* lastError = nullptr);
    // Creates the file or truncates it (permissions as the umask gives a new file).
    static std::unique_ptr<BinaryStream> Create(const std::filesystem::path& path, int* lastError = nullptr);
    // open(2) of `path` with `flags`, for regular files (or links to one) only: -1 for anything
    // else, with `lastError` (if given) receiving errno, EISDIR for a folder, EINVAL for a pipe,
    // device or socket, which a reader could wait on or read without end. Never blocks on a pipe.
    static int OpenRegularFile(const std::filesystem::path& path, int flags, int* lastError = nullptr);

    bool LittleEndian = false;

    uint64_t Position() const noexcept { return mPosition; }
    void SetPosition(uint64_t position) noexcept { mPosition = position; }
    uint64_t Length() const;
    bool EndOfFile() const { return mPosition >= Length(); }

    // Up to `count` bytes from the position; fewer only at the end of the file.
    std::string Read(size_t count);
    // The same into `destination` (room for count bytes), without a copy of its own; answers how
    // many bytes it read.
    size_t ReadInto(char* destination, size_t count);
    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    uint64_t ReadUInt64();
    int8_t ReadInt8() { return static_cast<int8_t>(ReadUInt8()); }
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    int64_t ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }
    double ReadDouble();

    void Write(std::string_view bytes);
    void WriteUInt8(uint8_t value);
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteUInt64(uint64_t value);
    void WriteInt8(int8_t value) { WriteUInt8(static_cast<uint8_t>(value)); }
    void WriteInt16(int16_t value) { WriteUInt16(static_cast<uint16_t>(value)); }
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteInt64(int64_t value) { WriteUInt64(static_cast<uint64_t>(value)); }
    void WriteDouble(double value);

    void Flush();
    void Sync();   // Flush, then fsync (after the background syncs, whose failure it raises)
    // Has the system start writing what was handed to it to the disk as the writing goes on,
    // and a thread of its own sync it meanwhile (BackgroundSync), not only at Sync, so that a
    // large file's Sync mostly finds its bytes on the disk already.
    void StartWritebackEarly() noexcept { mEarlyWriteback = true; }
    void Close();  // Flush and close (raising a failed background sync too); further use raises IOException
    bool IsOpen() const noexcept { return mFd >= 0; }
    // True once a write (or a background sync) failed: bytes were lost, so the file is incomplete
    // whatever follows.
    bool WriteFailed() const noexcept;
    const std::filesystem::path& Path() const noexcept { return mPath; }

private:
    std::string readExactly(size_t count);
    // Hands the bytes for [offset, offset + size) to the system; a failure marks the file as
    // incomplete (WriteFailed).
    void writeAt(uint64_t offset, std::string_view bytes);
    void writeNumber(uint64_t value, size_t size);
    uint64_t readNumber(size_t size);
    void requireOpen() const;
    [[noreturn]] void fail(const char* what, int error) const;
    // Ends the background syncs (before the file is synced or closed); their failure's errno.
    int finishBackgroundSync() noexcept;

    int mFd;
    std::filesystem::path mPath;
    bool mWritable;
    uint64_t mPosition = 0;
    // Pending writes: bytes for [mWriteStart, mWriteStart + size).
    std::string mWriteBuffer;
    uint64_t mWriteStart = 0;
    bool mWriteFailed = false;
    bool mEarlyWriteback = false;
    uint64_t mWritebackStart = 0;  // the bytes from here on were not yet sent to the disk
    // From the first run sent early on; none when the system could not start its thread.
    std::unique_ptr<BackgroundSync> mBackgroundSync;
    bool mBackgroundSyncTried = false;
    // Bytes read ahead: [mReadStart, mReadStart + size).
    std::string mReadBuffer;
    uint64_t mReadStart = 0;
};
