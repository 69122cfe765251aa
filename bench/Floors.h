#pragma once
// The floors that the benchmarks' roads are measured against: the least work any reader of a file
// must do. Each raises std::runtime_error naming the file when it fails.

#include <cstddef>
#include <filesystem>
#include <memory>

namespace Floors {

// A file's bytes in fresh memory that nothing has touched before the read.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// Reads the whole file as plainly as it can be read.
FileBytes ReadFile(const std::filesystem::path& file);

// Reads the file and runs expat over its bytes with handlers for elements and texts that do
// nothing: what any reader over expat pays.
void ReadFileWithExpat(const std::filesystem::path& file);

}  // namespace Floors
