/*
 * Makes large project files by repeating the blocks of a small corpus project, and keeps them in a
 * cache folder. Each request works out the cached file's name and returns that file if it exists.
 * On a miss, binary projects are put together from raw blocks, while other forms come from loading
 * the binary file and writing its tree again. New files are built elsewhere or under another name
 * and then renamed, so finding the name is enough to know the file is whole.
 */
#include "RealProjects.h"

#include <unistd.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "CorpusBlocks.h"
#include "ProjectRoads.h"
#include "building/KeltoExportOptions.h"
#include "building/OutputNaming.h"
#include "core/KeltoDataRef.h"
#include "core/RBTag.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "readers/BinaryProjectFormat.h"
#include "translation/RBConstant.h"

namespace Format = BinaryProjectFormat;

namespace {

constexpr uint32_t kConstantTag = RBTag::Code("Cnst");
constexpr uint32_t kFlagsTag = RBTag::Code("flag");

std::filesystem::path defaultCache() {
    // An empty value counts as unset, since an empty path would put the files in the working
    // folder.
    if (const char* configured = std::getenv("KELTO_BENCH_CACHE"); configured && *configured) {
        return configured;
    }
    return KELTO_BENCH_CACHE_DIR;
}

// The blocks of the corpus's XML project with constants as our binary writer writes the tree
// that our XML reader loads from it, with the dynamic bit set in every constant's flags (and
// nothing else changed); its 'Proj' block left out.
std::vector<CorpusBlocks::BinaryBlock> dynamicConstantBlocks() {
    const auto source = CorpusBlocks::ConstantsFile();
    if (!std::filesystem::is_regular_file(source)) {
        throw std::runtime_error("no corpus project " + source.string() + ": its constants are the ones collected");
    }
    const auto tree = ProjectRoads::Load(source);
    uint64_t constants = 0;
    tree->VisitItems(
        [&constants](const std::shared_ptr<KeltoItem>& item, const std::any&) {
            if (item->Tag() != kConstantTag) {
                return true;
            }
            // A constant without a flags child is left as it is and not counted. The OR keeps the
            // other bits, and a constant that was dynamic already still counts.
            if (const auto flags = item->ChildByTag(kFlagsTag, false)) {
                flags->SetData(std::make_shared<KeltoDataRef>(flags->IntValue() | RBConstant::DynamicFlag));
                ++constants;
            }
            return false;
        },
        std::any());
    if (constants == 0) {
        throw std::runtime_error(source.string() + " holds no constant with flags");
    }
    const auto written = ProjectRoads::Write(tree, KeltoExportOptions::FormatBinary,
                                             RealProjects::EmptyScratchFolder("constants"));
    auto blocks = CorpusBlocks::BinaryBlocksOf(written);
    // writeRepeated puts the project block in once, at the front. The blocks returned here follow
    // every copy, so a project block among them would be repeated too.
    std::erase_if(blocks, [](const CorpusBlocks::BinaryBlock& block) { return block.tag == Format::ProjectBlockTag; });
    if (blocks.empty()) {
        throw std::runtime_error("the binary writer wrote no block of " + source.string());
    }
    return blocks;
}

}  // namespace

RealProjects& RealProjects::Instance() {
    static RealProjects projects(defaultCache());
    return projects;
}

RealProjects::RealProjects(std::filesystem::path cache) : mCache(std::move(cache)) {}

std::string RealProjects::MissingCorpus() const {
    if (std::filesystem::is_regular_file(CorpusBlocks::ProjectFile())) {
        return "";
    }
    return "no corpus project " + CorpusBlocks::ProjectFile().string() +
           ": the real-density roads are made of its blocks";
}

std::filesystem::path RealProjects::cached(const ProjectSize& size, int32_t format, const std::string& variant) const {
    // With the corpus stem a, the variant -with-dynamic-constants and the label 10MB, the name
    // begins a-with-dynamic-constants-10MB. The label, not the byte count, tells sizes apart, so
    // two sizes must not share one.
    const std::string stem = CorpusBlocks::ProjectFile().stem().string() + variant + "-" + size.label;
    return mCache / (stem + OutputNaming::Extension(format, Format::ProjectBlockTag));
}

void RealProjects::writeRepeated(const std::filesystem::path& file, const ProjectSize& size,
                                 const std::string& afterEachCopy) const {
    if (const std::string missing = MissingCorpus(); !missing.empty()) {
        throw std::runtime_error(missing);
    }
    const std::string header = CorpusBlocks::BinaryHeader();
    const auto blocks = CorpusBlocks::Binary();
    // The front block is written once and the loop below starts at the second, so the project
    // block must come first and another must follow; otherwise there would be nothing to repeat.
    if (blocks.size() < 2 || blocks.front().tag != Format::ProjectBlockTag) {
        throw std::runtime_error(CorpusBlocks::ProjectFile().string() +
                                 " is no main project with blocks beside 'Proj'");
    }
    std::string repeated;
    for (auto block = blocks.begin() + 1; block != blocks.end(); ++block) {
        repeated += block->bytes;
    }
    repeated += afterEachCopy;
    const double fixedBytes = static_cast<double>(header.size() + blocks.front().bytes.size() + Format::WordLength);
    const double copiesToSize = (static_cast<double>(size.bytes) - fixedBytes) / static_cast<double>(repeated.size());
    // With 10,000,000 bytes wanted, 1,000 fixed and 3,000,000 per copy, the quotient is 3.333 and
    // 3 copies are written, 9,001,000 bytes in all. A size below the fixed part gives a negative
    // quotient, which the lower bound turns into one copy.
    const auto copies = static_cast<uint64_t>(std::max(1.0, std::round(copiesToSize)));

    // Written under a name of this process and renamed when complete.
    std::filesystem::create_directories(mCache);
    const std::filesystem::path partial = file.string() + ".partial-" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary);
        out << header << blocks.front().bytes;
        for (uint64_t copy = 0; copy < copies; ++copy) {
            out << repeated;
        }
        std::string end;
        Format::AppendWord(end, Format::EndMarker);
        // A stream that failed once stays failed, so this one test covers the writes above, and
        // the flush brings out errors of bytes still buffered. The scope then closes the file
        // before the rename.
        if (!(out << end).flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, file);
}

std::filesystem::path RealProjects::Binary(const ProjectSize& size) {
    const auto file = cached(size, KeltoExportOptions::FormatBinary);
    if (!std::filesystem::exists(file)) {
        writeRepeated(file, size, "");
    }
    return file;
}

std::filesystem::path RealProjects::WithDynamicConstants(const ProjectSize& size) {
    const auto file = cached(size, KeltoExportOptions::FormatBinary, "-with-dynamic-constants");
    if (!std::filesystem::exists(file)) {
        std::string constants;
        for (const auto& block : dynamicConstantBlocks()) {
            constants += block.bytes;
        }
        writeRepeated(file, size, constants);
    }
    return file;
}

bool RealProjects::HasForm(const ProjectSize& size, int32_t format) const {
    return std::filesystem::exists(cached(size, format));
}

std::filesystem::path RealProjects::Form(const ProjectSize& size, int32_t format) {
    const auto file = cached(size, format);
    if (std::filesystem::exists(file)) {
        return file;
    }
    // This also ensures that the cache folder exists for the rename below: the binary file is
    // either found there or written after the folder is created.
    const auto binary = Binary(size);
    // The writer's file is complete once it has its name: moved, it appears whole.
    std::filesystem::rename(ProjectRoads::Write(ProjectRoads::Load(binary), format, EmptyScratchFolder("form")), file);
    return file;
}

std::filesystem::path RealProjects::EmptyScratchFolder(const std::string& name) {
    const auto folder = CorpusBlocks::ScratchFolder(name);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Whole subfolders go too, but the folder itself stays. ProjectRoads::Write depends on
        // this, as it accepts exactly one entry afterwards.
        std::filesystem::remove_all(entry.path());
    }
    return folder;
}
