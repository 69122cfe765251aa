#pragma once
// The blocks of the corpus's binary project (KELTO_CORPUS_DIR/chat-server.rb), for benchmark
// inputs made of real blocks: as the binary file holds them, and as the text writer writes them
// (the lines of one block, from its start line to its end line). Each answers nothing when the
// corpus is absent; the benchmarks then skip. The corpus's App class with constants
// (KELTO_CORPUS_DIR/app-with-constants.xml) is there for the roads that need constants.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorpusBlocks {

struct BinaryBlock {
    uint32_t tag;
    std::string bytes;  // the whole block, header included
};

struct TextBlock {
    uint32_t tag;
    std::vector<std::string> lines;
};

// The corpus's binary project; it need not exist.
std::filesystem::path ProjectFile();
// The corpus's XML project of the App class with three constants that have per-platform
// instances; it need not exist.
std::filesystem::path ConstantsFile();
// The binary project's file header, and its blocks.
std::string BinaryHeader();
std::vector<BinaryBlock> Binary();
// The blocks of any binary project file, in their order; none for a missing file.
std::vector<BinaryBlock> BinaryBlocksOf(const std::filesystem::path& file);
// Writes the project as text into `scratch` (an existing folder) and splits it into blocks.
std::vector<TextBlock> Text(const std::filesystem::path& scratch);

// A folder in the temporary folder for one benchmark's files, removed with everything in it when
// the program ends.
std::filesystem::path ScratchFolder(const std::string& name);

// The bytes of every regular file below the folder, read as plainly as possible: the floor of a
// load of those files.
uint64_t ReadAllFiles(const std::filesystem::path& folder);

}  // namespace CorpusBlocks
