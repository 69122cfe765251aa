#include "PreparedRoads.h"

#include <algorithm>
#include <map>
#include <string>

#include "Floors.h"
#include "ProcessMemory.h"
#include "ProjectRoads.h"
#include "building/KeltoExportOptions.h"
#include "model/KeltoItemsTree.h"

namespace {

constexpr RoadInfo kRoads[] = {
    {RoadKind::LoadBinary, "load/binary", "read"},
    {RoadKind::LoadXML, "load/xml", "read + expat"},
    {RoadKind::LoadText, "load/text", "read"},
    {RoadKind::WriteBinary, "write/binary", "read of output"},
    {RoadKind::WriteXML, "write/xml", "read of output"},
    {RoadKind::WriteText, "write/text", "read of output"},
    {RoadKind::CollectTranslations, "collect+export+rbl", "binary load"},
};

// The project form a road reads or writes.
int32_t formatOf(RoadKind kind) {
    switch (kind) {
        case RoadKind::LoadXML:
        case RoadKind::WriteXML:
            return KeltoExportOptions::FormatXML;
        case RoadKind::LoadText:
        case RoadKind::WriteText:
            return KeltoExportOptions::FormatText;
        default:
            return KeltoExportOptions::FormatBinary;
    }
}

uint64_t fileBytes(const std::filesystem::path& file) { return file.empty() ? 0 : std::filesystem::file_size(file); }

// An empty scratch folder for one road's outputs, named after the road; it goes with the road.
class OutputFolder {
public:
    explicit OutputFolder(RoadKind kind) {
        std::string name = RoadName(kind);
        std::ranges::replace(name, '/', '-');
        mPath = RealProjects::EmptyScratchFolder(name);
    }
    ~OutputFolder() { std::filesystem::remove_all(mPath); }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return mPath; }

private:
    std::filesystem::path mPath;
};

// The items of each project file's tree, counted once per run.
uint64_t itemsOf(const std::filesystem::path& file, const KeltoItemsTree* loaded = nullptr) {
    static std::map<std::filesystem::path, uint64_t> counted;
    if (const auto found = counted.find(file); found != counted.end()) {
        return found->second;
    }
    const uint64_t items = ProjectRoads::CountItems(loaded ? *loaded : *ProjectRoads::Load(file));
    counted.emplace(file, items);
    return items;
}

// The footprint of `work` run under a fresh probe, items not yet known.
template <class Work>
Footprint watched(Work work) {
    const PeakProbe probe;
    work();
    Footprint footprint;
    footprint.allocations = probe.AllocationCalls();
    footprint.peakBytes = probe.PeakBytes();
    footprint.neededBytes = footprint.peakBytes.value_or(0);
    return footprint;
}

// Loading a project file through the library's entry; the tree is freed inside the road.
class LoadRoad : public PreparedRoad {
public:
    LoadRoad(std::filesystem::path file, bool expatFloor) : mFile(std::move(file)), mExpatFloor(expatFloor) {}

    void Road() override { ProjectRoads::Load(mFile); }
    void Floor() override {
        if (mExpatFloor) {
            Floors::ReadFileWithExpat(mFile);
        } else {
            Floors::ReadFile(mFile);
        }
    }
    // The load's peak is reached before the freeing, which the watch leaves out.
    Footprint Measure() override {
        std::shared_ptr<KeltoItemsTree> tree;
        Footprint footprint = watched([&] { tree = ProjectRoads::Load(mFile); });
        footprint.items = itemsOf(mFile, tree.get());
        return footprint;
    }
    uint64_t Bytes() const override { return fileBytes(mFile); }

private:
    std::filesystem::path mFile;
    bool mExpatFloor;
};

// Writing the loaded binary project's tree with one writer; its floor reads the file written.
class WriteRoad : public PreparedRoad {
public:
    WriteRoad(const std::filesystem::path& binary, RoadKind kind) : mFormat(formatOf(kind)), mOutput(kind) {
        const PeakProbe setup;
        mTree = ProjectRoads::Load(binary);
        mSetupPeak = setup.PeakBytes().value_or(0);
        mTreeBytes = setup.GrowthBytes();
        mItems = itemsOf(binary, mTree.get());
    }

    // A later run replaces the file of the run before, as exporting again does.
    void Road() override { mWritten = ProjectRoads::Write(mTree, mFormat, mOutput.Path()); }
    void Floor() override { Floors::ReadFile(mWritten); }
    Footprint Measure() override {
        Footprint footprint = watched([this] { Road(); });
        footprint.items = mItems;
        footprint.neededBytes = std::max(mSetupPeak, mTreeBytes + footprint.neededBytes);
        return footprint;
    }
    uint64_t Bytes() const override { return fileBytes(mWritten); }

private:
    int32_t mFormat;
    OutputFolder mOutput;
    std::shared_ptr<KeltoItemsTree> mTree;
    uint64_t mSetupPeak = 0;
    uint64_t mTreeBytes = 0;
    uint64_t mItems = 0;
    std::filesystem::path mWritten;
};

// The main window's road: load the binary project, collect its constants, export them and save
// the translation file; its floor is the load alone. It reports the dynamic constants collected
// and the entries written.
class TranslationRoad : public PreparedRoad {
public:
    explicit TranslationRoad(std::filesystem::path binary)
        : mBinary(std::move(binary)),
          mOutput(RoadKind::CollectTranslations),
          mTranslationFile(mOutput.Path() / "translations.rbl") {}

    void Road() override { mCounts = ProjectRoads::CollectIntoTranslationFile(mBinary, mTranslationFile); }
    void Floor() override { ProjectRoads::Load(mBinary); }
    int FloorRuns() const override { return 1; }
    Footprint Measure() override {
        const uint64_t items = itemsOf(mBinary);
        Footprint footprint = watched([this] { Road(); });
        footprint.items = items;
        return footprint;
    }
    uint64_t Bytes() const override { return fileBytes(mBinary); }
    std::vector<std::pair<std::string, double>> Counters() const override {
        return {{"constants", static_cast<double>(mCounts.dynamicConstants)},
                {"entries", static_cast<double>(mCounts.entries)}};
    }

private:
    std::filesystem::path mBinary;
    OutputFolder mOutput;
    std::filesystem::path mTranslationFile;
    ProjectRoads::TranslationCounts mCounts;
};

}  // namespace

std::span<const RoadInfo> AllRoads() { return kRoads; }

const char* RoadName(RoadKind kind) { return std::ranges::find(kRoads, kind, &RoadInfo::kind)->name; }

std::optional<RoadKind> InputWriter(RoadKind kind, const RealProjects& projects, const ProjectSize& size) {
    if (kind == RoadKind::LoadXML && !projects.HasForm(size, KeltoExportOptions::FormatXML)) {
        return RoadKind::WriteXML;
    }
    if (kind == RoadKind::LoadText && !projects.HasForm(size, KeltoExportOptions::FormatText)) {
        return RoadKind::WriteText;
    }
    return std::nullopt;
}

std::unique_ptr<PreparedRoad> PrepareRoad(RoadKind kind, RealProjects& projects, const ProjectSize& size) {
    switch (kind) {
        case RoadKind::LoadBinary:
            return std::make_unique<LoadRoad>(projects.Binary(size), false);
        case RoadKind::LoadXML:
            return std::make_unique<LoadRoad>(projects.Form(size, formatOf(kind)), true);
        case RoadKind::LoadText:
            return std::make_unique<LoadRoad>(projects.Form(size, formatOf(kind)), false);
        case RoadKind::WriteBinary:
        case RoadKind::WriteXML:
        case RoadKind::WriteText:
            return std::make_unique<WriteRoad>(projects.Binary(size), kind);
        case RoadKind::CollectTranslations:
            return std::make_unique<TranslationRoad>(projects.WithDynamicConstants(size));
    }
    return nullptr;
}
