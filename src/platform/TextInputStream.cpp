/*
 * Reads a file descriptor in chunks and hands out single lines or the whole rest, decoded. Unread
 * bytes start at mOffset in mBuffer; fill drops those before it and appends the next chunk, and
 * the readers call it until they have enough or mAtEnd is set. Text is cut as raw bytes and only
 * then decoded.
 */
#include "platform/TextInputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/BinaryStream.h"
#include "platform/TextEncoding.h"

namespace {
constexpr size_t kChunk = 64 * 1024;
}

TextInputStream::TextInputStream(int fd, std::filesystem::path path) : mFd(fd), mPath(std::move(path)) {}

TextInputStream::~TextInputStream() { Close(); }

std::unique_ptr<TextInputStream> TextInputStream::Open(const std::filesystem::path& path, int* lastError) {
    const int fd = BinaryStream::OpenRegularFile(path, O_RDONLY, lastError);
    return fd < 0 ? nullptr : std::make_unique<TextInputStream>(fd, path);
}

// Moves the unread bytes to the front, so positions in mBuffer taken before the call no longer
// hold. A read error ends the stream as the end of the file does, with errno kept in mLastError.
bool TextInputStream::fill() {
    if (mFd < 0) mAtEnd = true;
    if (mAtEnd) return false;
    mBuffer.erase(0, mOffset);
    mOffset = 0;
    const size_t kept = mBuffer.size();
    mBuffer.resize(kept + kChunk);
    ssize_t got;
    do {
        got = read(mFd, mBuffer.data() + kept, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0) mLastError = errno;
    mBuffer.resize(kept + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got <= 0) mAtEnd = true;
    return got > 0;
}

std::string TextInputStream::decode(std::string bytes) const {
    if (!Encoding || Encoding == TextEncoding::UTF8()) return bytes;
    return Encoding->ToUTF8(bytes);
}

// Gives an empty string at the end too; EndOfFile tells that from an empty line.
std::string TextInputStream::ReadLine() {
    size_t scanned = 0;  // bytes after mOffset known to hold no line end (offsets move in fill())
    while (true) {
        const size_t end = mBuffer.find_first_of("\r\n", mOffset + scanned);
        const bool mayContinue = end == std::string::npos || (mBuffer[end] == '\r' && end + 1 == mBuffer.size());
        // Ending the line at a CR that closes the buffer would turn a following LF into an extra
        // empty line.
        if (mayContinue && !mAtEnd) {
            // No line end yet, or a CR that may be the first half of CR LF: read on.
            scanned = (end == std::string::npos ? mBuffer.size() : end) - mOffset;
            fill();
            continue;
        }
        const size_t lineEnd = end == std::string::npos ? mBuffer.size() : end;
        std::string line = mBuffer.substr(mOffset, lineEnd - mOffset);
        size_t next = lineEnd;
        if (end != std::string::npos) {
            ++next;
            if (mBuffer[end] == '\r' && next < mBuffer.size() && mBuffer[next] == '\n') ++next;
        }
        mOffset = next;
        return decode(std::move(line));
    }
}

std::string TextInputStream::ReadAll() {
    while (!mAtEnd) fill();
    std::string rest = mBuffer.substr(mOffset);
    mOffset = mBuffer.size();
    return decode(std::move(rest));
}

bool TextInputStream::EndOfFile() {
    while (mOffset >= mBuffer.size()) {
        if (mAtEnd) return true;
        fill();
    }
    return false;
}

// Bytes already buffered can still be read afterwards; the next fill finds no descriptor and sets
// mAtEnd.
void TextInputStream::Close() {
    if (mFd >= 0) close(mFd);
    mFd = -1;
}
