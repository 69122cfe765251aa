/*
 * Reads a whole file into freshly mapped pages and, for the XML floor, feeds those bytes to expat
 * with empty handlers. The descriptor lives only as long as the reading, while the mapped bytes
 * pass to the caller, who owns them. Failures surface as exceptions, and the owning objects then
 * release what was already acquired. Calls share no state, so each pays the full cost again.
 */
#include "Floors.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace Floors {

namespace {

// Takes the reason from errno, so it has to run right after the failed call.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file) {
    throw std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

class OpenFile {
public:
    // Throwing here means the destructor never runs, so close is not called on a negative
    // descriptor.
    explicit OpenFile(const std::filesystem::path& file) : mFile(file), mDescriptor(::open(file.c_str(), O_RDONLY)) {
        if (mDescriptor < 0) {
            fail("cannot open", file);
        }
    }
    ~OpenFile() { ::close(mDescriptor); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::unique_ptr<FileBytes> ReadAll() const {
        struct stat status {};
        if (::fstat(mDescriptor, &status) != 0) {
            fail("cannot stat", mFile);
        }
        // The size is fixed here; bytes appended to the file later are not read.
        auto bytes = std::make_unique<FileBytes>(static_cast<size_t>(status.st_size));
        for (size_t done = 0; done < bytes->size();) {
            const ssize_t got = ::read(mDescriptor, bytes->data() + done, bytes->size() - done);
            // A signal interrupted the call before any byte arrived, so the same read is repeated.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the file ended before its stated size; treating it as failure keeps the
            // loop from spinning.
            if (got <= 0) {
                fail("cannot read", mFile);
            }
            done += static_cast<size_t>(got);
        }
        return bytes;
    }

private:
    std::filesystem::path mFile;
    int mDescriptor;
};

// Installed although empty, so that expat still makes its callbacks and their cost is part of the
// floor.
void startElement(void*, const XML_Char*, const XML_Char**) {}
void endElement(void*, const XML_Char*) {}
void characters(void*, const XML_Char*, int) {}

}  // namespace

FileBytes::FileBytes(size_t size) : mSize(size) {
    // mmap refuses a length of zero, so an empty file keeps a null pointer and the destructor has
    // nothing to unmap.
    if (size == 0) {
        return;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    mData = static_cast<char*>(mapped);
}

FileBytes::~FileBytes() {
    if (mData) {
        ::munmap(mData, mSize);
    }
}

std::unique_ptr<FileBytes> ReadFile(const std::filesystem::path& file) { return OpenFile(file).ReadAll(); }

void ReadFileWithExpat(const std::filesystem::path& file) {
    const auto bytes = ReadFile(file);
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              &XML_ParserFree);
    if (!parser) {
        throw std::bad_alloc();
    }
    XML_SetElementHandler(parser.get(), &startElement, &endElement);
    XML_SetCharacterDataHandler(parser.get(), &characters);
    // As few pieces as expat takes: it doubles its buffer's int size up to what a piece needs, so
    // one piece may hold at most 1 GiB.
    constexpr size_t maxPiece = size_t{1} << 30;
    const char* next = bytes->data();
    size_t left = bytes->size();
    // The body runs at least once, so an empty file still reaches expat as a final piece and is
    // refused as having no element.
    do {
        const size_t piece = std::min(left, maxPiece);
        left -= piece;
        // left is already reduced by this piece, so zero marks the final one: 2.5 GiB go in as 1,
        // 1 and 0.5 GiB, and only the third is final.
        if (XML_Parse(parser.get(), next, static_cast<int>(piece), left == 0 ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            throw std::runtime_error("expat refuses " + file.string() + ": " +
                                     XML_ErrorString(XML_GetErrorCode(parser.get())));
        }
        next += piece;
    } while (left != 0);
}

}  // namespace Floors
