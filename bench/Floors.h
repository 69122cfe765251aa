#pragma once
// The floors that the benchmarks' roads are measured against: the least work any reader of a file
// must do. Each raises std::runtime_error naming the file when it fails.

#include <cstddef>
#include <filesystem>
#include <memory>

namespace Floors {

// A file's bytes in memory mapped for them alone: the read pays for fresh pages, as the read of
// a new process does, whatever memory the heap of this one still holds from earlier work.
class FileBytes {
public:
    explicit FileBytes(size_t size);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    char* data() const noexcept { return mData; }
    size_t size() const noexcept { return mSize; }

private:
    char* mData = nullptr;
    size_t mSize = 0;
};

// Reads the whole file as plainly as it can be read into fresh memory.
std::unique_ptr<FileBytes> ReadFile(const std::filesystem::path& file);

// Reads the file and runs expat over its bytes with handlers for elements and texts that do
// nothing: what any reader over expat pays.
void ReadFileWithExpat(const std::filesystem::path& file);

}  // namespace Floors
