#pragma once
// A text stream reading a file line by line or whole. Bytes pass through unchanged unless an
// encoding is set; with one set, what is read is converted from it to UTF-8 (UTF-8 itself passes
// unchanged, byte-order mark included, so callers can see it). Read errors do not raise: they
// end the text and leave the system's error code in LastErrorCode().

#include <filesystem>
#include <memory>
#include <string>

class TextEncoding;

class TextInputStream {
public:
    TextInputStream(int fd, std::filesystem::path path);  // takes over `fd`
    ~TextInputStream();
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;

    // nullptr when the file cannot be opened or is no regular file (see BinaryStream::OpenRegularFile);
    // `lastError` (if given) receives errno then.
    static std::unique_ptr<TextInputStream> Open(const std::filesystem::path& path, int* lastError = nullptr);

    const TextEncoding* Encoding = nullptr;

    // The next line without its line end (CR, LF or CR LF); "" at the end of the file.
    std::string ReadLine();
    // The rest of the file.
    std::string ReadAll();
    // True when no byte is left to read (or reading failed).
    bool EndOfFile();
    int LastErrorCode() const noexcept { return mLastError; }
    void Close();

private:
    bool fill();  // reads more into the buffer; False at the end or on an error
    std::string decode(std::string bytes) const;

    int mFd;
    std::filesystem::path mPath;
    std::string mBuffer;
    size_t mOffset = 0;
    bool mAtEnd = false;
    int mLastError = 0;
};
