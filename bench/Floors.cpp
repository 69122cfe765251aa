#include "Floors.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Floors {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file) {
    throw std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& file) : mFile(file), mDescriptor(::open(file.c_str(), O_RDONLY)) {
        if (mDescriptor < 0) {
            fail("cannot open", file);
        }
    }
    ~OpenFile() { ::close(mDescriptor); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    FileBytes ReadAll() const {
        struct stat status {};
        if (::fstat(mDescriptor, &status) != 0) {
            fail("cannot stat", mFile);
        }
        FileBytes bytes{std::make_unique_for_overwrite<char[]>(static_cast<size_t>(status.st_size)),
                        static_cast<size_t>(status.st_size)};
        for (size_t done = 0; done < bytes.size;) {
            const ssize_t got = ::read(mDescriptor, bytes.data.get() + done, bytes.size - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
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

void startElement(void*, const XML_Char*, const XML_Char**) {}
void endElement(void*, const XML_Char*) {}
void characters(void*, const XML_Char*, int) {}

}  // namespace

FileBytes ReadFile(const std::filesystem::path& file) { return OpenFile(file).ReadAll(); }

void ReadFileWithExpat(const std::filesystem::path& file) {
    const FileBytes bytes = ReadFile(file);
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              &XML_ParserFree);
    if (!parser) {
        throw std::bad_alloc();
    }
    XML_SetElementHandler(parser.get(), &startElement, &endElement);
    XML_SetCharacterDataHandler(parser.get(), &characters);
    // XML_Parse takes an int length.
    const char* next = bytes.data.get();
    size_t left = bytes.size;
    do {
        const size_t piece = std::min<size_t>(left, INT_MAX);
        left -= piece;
        if (XML_Parse(parser.get(), next, static_cast<int>(piece), left == 0 ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            throw std::runtime_error("expat refuses " + file.string() + ": " +
                                     XML_ErrorString(XML_GetErrorCode(parser.get())));
        }
        next += piece;
    } while (left != 0);
}

}  // namespace Floors
