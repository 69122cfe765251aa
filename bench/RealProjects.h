#pragma once
// The projects of real density that the roads benchmarks read and write: the blocks of the
// corpus's binary project (CorpusBlocks.h) repeated to a size, and that project's XML and text
// forms as this library's own writers write them from its loaded tree; beside them, for the road
// to a translation file, the same blocks interleaved with the corpus's App class that has
// constants, its constants made dynamic. Each is made on first use
// into the cache folder and taken from there afterwards (delete the folder after changing what
// makes them: the writers, say). A file appears under its name only once it is complete.
//
// Failures raise std::runtime_error naming the file.

#include <cstdint>
#include <filesystem>
#include <string>

// A project size the roads are measured at, by its label ("10MB").
struct ProjectSize {
    std::string label;
    uint64_t bytes;
};

class RealProjects {
public:
    // The projects in the cache folder that the environment's KELTO_BENCH_CACHE names, else in
    // the build tree's.
    static RealProjects& Instance();

    explicit RealProjects(std::filesystem::path cache);

    // Empty when the corpus project is there; otherwise why no real-density project can be made.
    std::string MissingCorpus() const;

    // The binary project of about size.bytes: the corpus project's file header and its 'Proj'
    // block once, then its other blocks repeated as they are (same IDs and names: the readers
    // and the tree builder neither refuse nor merge repeated blocks), then the end marker.
    std::filesystem::path Binary(const ProjectSize& size);

    // The binary project of about size.bytes whose copies of the corpus project's blocks are each
    // followed by copies of the blocks of CorpusBlocks::ConstantsFile() other than 'Proj' (its App
    // class block), so that there are dynamic constants to collect: those blocks are the tree our
    // XML reader loads from the file, written by our binary writer, with the dynamic bit set in
    // the flags of every constant.
    // That bit is the only change to the real blocks. (The corpus's constants are not dynamic, and
    // the export needs no instance in the destination language: each dynamic constant gives an
    // entry per platform of its default and reference texts.)
    std::filesystem::path WithDynamicConstants(const ProjectSize& size);

    // The binary project of that size written as `format` (KeltoExportOptions::FormatXML or
    // FormatText) by that format's writer from the project's loaded tree.
    std::filesystem::path Form(const ProjectSize& size, int32_t format);
    // Whether Form takes the file from the cache (no load and no write needed).
    bool HasForm(const ProjectSize& size, int32_t format) const;

    // The benchmarks' scratch folder of the name (CorpusBlocks::ScratchFolder), emptied.
    static std::filesystem::path EmptyScratchFolder(const std::string& name);

private:
    // The cache's file of the project of that size and form; `variant` names a project other
    // than the corpus project's blocks alone.
    std::filesystem::path cached(const ProjectSize& size, int32_t format, const std::string& variant = "") const;
    // Writes `file` as the corpus project's file header and 'Proj' block, then copies of its other
    // blocks, each followed by the blocks `afterEachCopy`, as many as bring the file nearest to
    // size.bytes, then the end marker.
    void writeRepeated(const std::filesystem::path& file, const ProjectSize& size,
                       const std::string& afterEachCopy) const;

    std::filesystem::path mCache;
};
