#include "RealProjects.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "ProjectRoads.h"
#include "building/KeltoExportOptions.h"
#include "building/OutputNaming.h"
#include "platform/MemoryBlock.h"
#include "readers/BinaryProjectFormat.h"

namespace Format = BinaryProjectFormat;

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The corpus project cut where the benchmarks repeat it.
struct ProjectParts {
    std::string_view headerAndProject;  // the file header and the 'Proj' block
    std::string_view otherBlocks;       // every block after it, up to the end marker
};

ProjectParts splitProject(std::string_view bytes, const std::filesystem::path& file) {
    const auto word = [&](size_t offset) { return BigEndian::ReadUInt32(bytes, offset); };
    const size_t headerLength = word(Format::HeaderLengthOffset);
    const auto blockLength = [&](size_t block) {
        const size_t length = word(block + Format::BlockLengthOffset);
        if (word(block) != Format::BlockMarker || length < Format::BlockHeaderLength || length > bytes.size() - block) {
            throw std::runtime_error("unexpected block at offset " + std::to_string(block) + " of " + file.string());
        }
        return length;
    };
    if (word(0) != Format::FileMagic || word(headerLength + Format::BlockTagOffset) != Format::ProjectBlockTag) {
        throw std::runtime_error(file.string() + " is no main binary project");
    }
    const size_t firstOther = headerLength + blockLength(headerLength);
    size_t end = firstOther;
    while (word(end) != Format::EndMarker) {
        end += blockLength(end);
    }
    if (end == firstOther) {
        throw std::runtime_error(file.string() + " has no block but its 'Proj' block");
    }
    return {bytes.substr(0, firstOther), bytes.substr(firstOther, end - firstOther)};
}

// Writes `file` through a temporary name beside it, which `write` fills.
template <class Write>
void writeComplete(const std::filesystem::path& file, Write write) {
    const std::filesystem::path partial = file.string() + ".partial-" + std::to_string(::getpid());
    write(partial);
    std::filesystem::rename(partial, file);
}

std::filesystem::path defaultCache() {
    if (const char* configured = std::getenv("KELTO_BENCH_CACHE"); configured && *configured) {
        return configured;
    }
    return KELTO_BENCH_CACHE_DIR;
}

}  // namespace

RealProjects& RealProjects::Instance() {
    static RealProjects projects(KELTO_CORPUS_DIR, defaultCache());
    return projects;
}

RealProjects::RealProjects(std::filesystem::path corpus, std::filesystem::path cache)
    : mCorpus(std::move(corpus)), mCache(std::move(cache)) {}

std::string RealProjects::MissingCorpus() const {
    const auto project = mCorpus / CorpusProject;
    if (std::filesystem::is_regular_file(project)) {
        return "";
    }
    return "no corpus project " + project.string() + ": the real-density roads are made of its blocks";
}

std::filesystem::path RealProjects::cached(const ProjectSize& size, int32_t format) const {
    const std::string stem = std::filesystem::path(CorpusProject).stem().string() + "-" + size.label;
    return mCache / (stem + OutputNaming::Extension(format, Format::ProjectBlockTag));
}

std::filesystem::path RealProjects::Binary(const ProjectSize& size) {
    const auto file = cached(size, KeltoExportOptions::FormatBinary);
    if (std::filesystem::exists(file)) {
        return file;
    }
    if (const std::string missing = MissingCorpus(); !missing.empty()) {
        throw std::runtime_error(missing);
    }
    const auto corpusFile = mCorpus / CorpusProject;
    const std::string corpus = readAll(corpusFile);
    const ProjectParts parts = splitProject(corpus, corpusFile);
    const double fixedBytes = static_cast<double>(parts.headerAndProject.size() + Format::WordLength);
    const auto copies = static_cast<uint64_t>(std::max(
        1.0, std::round((static_cast<double>(size.bytes) - fixedBytes) / static_cast<double>(parts.otherBlocks.size()))));

    std::filesystem::create_directories(mCache);
    writeComplete(file, [&](const std::filesystem::path& partial) {
        std::ofstream out(partial, std::ios::binary);
        out.write(parts.headerAndProject.data(), static_cast<std::streamsize>(parts.headerAndProject.size()));
        for (uint64_t copy = 0; copy < copies; ++copy) {
            out.write(parts.otherBlocks.data(), static_cast<std::streamsize>(parts.otherBlocks.size()));
        }
        std::string end;
        Format::AppendWord(end, Format::EndMarker);
        out << end;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    });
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
    const auto binary = Binary(size);
    const auto scratch = ScratchFolder("form-" + std::to_string(::getpid()));
    // The writer's file is complete once it has its name: moved, it appears whole.
    std::filesystem::rename(ProjectRoads::Write(ProjectRoads::Load(binary), format, scratch), file);
    std::filesystem::remove_all(scratch);
    return file;
}

std::filesystem::path RealProjects::ScratchFolder(const std::string& name) const {
    const auto folder = mCache / "scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
