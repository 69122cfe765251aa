/*
 * Cuts a project file into its blocks in two ways. The binary road walks the file's bytes from
 * block to block by the length each one states; the text road first has the library convert the
 * same project to text in a scratch folder, then splits the written lines at their start and end
 * marks. A missing project gives an empty result, whereas a conversion that cannot start raises an
 * exception. The scratch folders share one root per process, which is deleted at normal program
 * exit.
 */
#include "CorpusBlocks.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "building/KeltoExportOptions.h"
#include "building/KeltoProcessingExportHelper.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoSupport.h"
#include "writers/KeltoWriters.h"

namespace fs = std::filesystem;
namespace Format = BinaryProjectFormat;

namespace CorpusBlocks {

namespace {

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits at line feeds and drops one trailing carriage return, so both line-ending styles give
// equal lines. A line feed at the very end adds no empty last line.
std::vector<std::string> fileLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

fs::path ProjectFile() { return fs::path(KELTO_CORPUS_DIR) / "chat-server.rb"; }

fs::path ConstantsFile() { return fs::path(KELTO_CORPUS_DIR) / "app-with-constants.xml"; }

// The header states its own length, so that word is read first and decides how much of the file is
// returned.
std::string BinaryHeader() {
    if (!fs::exists(ProjectFile())) return {};
    const std::string bytes = fileBytes(ProjectFile());
    return bytes.substr(0, BigEndian::ReadUInt32(bytes, Format::HeaderLengthOffset));
}

std::vector<BinaryBlock> Binary() { return BinaryBlocksOf(ProjectFile()); }

std::vector<BinaryBlock> BinaryBlocksOf(const fs::path& file) {
    if (!fs::exists(file)) return {};
    const std::string bytes = fileBytes(file);
    std::vector<BinaryBlock> blocks;
    // The first block starts right behind the file header, whose stated length is therefore its
    // position.
    size_t position = BigEndian::ReadUInt32(bytes, Format::HeaderLengthOffset);
    // The walk stops where too few bytes remain for a block header or where another marker stands.
    // The size test comes first, so the marker is read only inside the file.
    while (position + Format::BlockHeaderLength <= bytes.size() &&
           BigEndian::ReadUInt32(bytes, position) == Format::BlockMarker) {
        // The stated length includes the block's header: a block at 64 with length 200 is bytes 64
        // to 263, and the next starts at 264.
        const size_t length = BigEndian::ReadUInt32(bytes, position + Format::BlockLengthOffset);
        blocks.push_back({BigEndian::ReadUInt32(bytes, position + Format::BlockTagOffset), bytes.substr(position, length)});
        position += length;
    }
    return blocks;
}

std::vector<TextBlock> Text(const fs::path& scratch) {
    if (!fs::exists(ProjectFile())) return {};
    KeltoWriters::RegisterWriters();
    auto options = std::make_shared<KeltoExportOptions>(TextEncoding::UTF8(), false);
    // These settings steer the output into the caller's folder as text, although the writer below
    // is requested for the binary format.
    options->forcedOutputFolder = FolderItem::FromPath(scratch);
    options->forcedOutputFormat = KeltoExportOptions::FormatText;
    options->movePreviousFilesToTrash = false;
    const auto input = FolderItem::FromPath(ProjectFile());
    auto writer = KeltoSupport::NewFileWriter(input, KeltoExportOptions::FormatBinary, options);
    KeltoBinaryFileReader reader;
    // Raises instead of returning nothing, because an empty result already means that the corpus
    // is absent.
    if (!writer || !reader.Open(input)) throw std::runtime_error("cannot write the corpus project as text");
    reader.Parse(writer, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
    const auto written = std::dynamic_pointer_cast<KeltoProcessingExportHelper>(writer)->LastOutputFile();

    // A block runs from "tag/B: header" to "tag/b: ".
    std::vector<TextBlock> blocks;
    bool inBlock = false;
    for (const std::string& line : fileLines(written->NativePath())) {
        // The first four characters are the tag and the next three the kind: "abcd/B: x" gives
        // "/B:". Shorter lines get an empty kind and can neither open nor close a block.
        const std::string_view kind = line.size() > 6 ? std::string_view(line).substr(4, 3) : std::string_view();
        if (!inBlock && kind == "/B:") {
            blocks.push_back({RBTag::ToUInt32(line.substr(0, 4)), {}});
            inBlock = true;
        }
        if (inBlock) {
            blocks.back().lines.push_back(line);
            // Tested after the line is stored, so the end line still belongs to its block. A start
            // mark inside an open block is kept as an ordinary line.
            inBlock = kind != "/b:";
        }
    }
    return blocks;
}

fs::path ScratchFolder(const std::string& name) {
    struct Folder {
        Folder() : path(fs::temp_directory_path() / ("kelto-bench-" + std::to_string(::getpid()))) {}
        ~Folder() { fs::remove_all(path); }
        fs::path path;
    };
    // Made on the first call and destroyed at normal exit, taking every named folder along. Asking
    // for a name again returns the same folder with its contents.
    static const Folder root;
    const fs::path folder = root.path / name;
    fs::create_directories(folder);
    return folder;
}

uint64_t ReadAllFiles(const fs::path& folder) {
    uint64_t total = 0;
    std::vector<char> buffer(size_t{1} << 16);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // A short last read sets the stream's fail state yet delivers bytes, hence the gcount
        // test: 70,000 bytes arrive as 65,536 and then 4,464, and the next attempt yields 0 and
        // ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            total += static_cast<uint64_t>(in.gcount());
        }
    }
    return total;
}

}  // namespace CorpusBlocks
