#pragma once
// The project files that one load has read. However often a project names the same file (the
// external items of many references), its bytes are read from disk once per load; and what the
// load parses in all, the main file and every external item's file counted each time it is
// parsed, is held to one limit (KeltoReadLimits::projectFileBytes), so that a small project cannot
// make a load parse without end.
//
// The library's entry makes one per load and installs it with a Scope for the load's duration;
// the readers reach it through Current() when they load a file (KeltoParsingHelper::
// loadFileData). Outside a load there is none, and files are read as they come. A load runs on
// one thread, and the installed object is that thread's.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class FolderItem;
class MemoryBlock;

class KeltoLoadedFiles {
public:
    explicit KeltoLoadedFiles(uint64_t totalLimit);

    // Installs `files` as the current load's for its lifetime, then restores what was current.
    class [[nodiscard]] Scope {
    public:
        explicit Scope(KeltoLoadedFiles& files);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KeltoLoadedFiles* mPrevious;
    };

    // The files of the load under way on this thread; nullptr outside a load.
    static KeltoLoadedFiles* Current();

    // Counts a parse of `length` bytes more; False (and nothing counted) when the total would pass
    // the limit.
    bool CountParse(uint64_t length);
    uint64_t TotalLimit() const noexcept { return mTotalLimit; }

    // The bytes kept for the file (by its path), or nullptr; and keeping them for later parses.
    std::shared_ptr<MemoryBlock> Find(const FolderItem& file) const;
    void Keep(const FolderItem& file, std::shared_ptr<MemoryBlock> bytes);

private:
    uint64_t mTotalLimit;
    uint64_t mParsed = 0;
    std::unordered_map<std::string, std::shared_ptr<MemoryBlock>> mBytesByPath;
};
