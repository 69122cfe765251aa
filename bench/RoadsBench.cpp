// The roads of a project through the library at real density, each timed beside its floor in the
// same run: loading each form into a tree (the freeing of the tree included) against a plain read
// of the file, or against expat over the same bytes with empty handlers; each writer against
// reading what it wrote; collecting, exporting and saving a translation file against the load.
// The inputs are the corpus's binary project grown by repeating its blocks, and its XML and text
// forms as our own writers write them; the translation road's project interleaves those blocks with
// the corpus's App class, its constants made dynamic (RealProjects.h).
//
// Per road and size it reports: the time against the floor (vs_floor, the ratio of the sums over
// the iterations; the floor's fastest of a few runs per iteration), MB/s, the peak memory of the
// road over the file's size (peak/size), the calls of operator new per item of the tree (new/item)
// and the file's bytes per item (the translation road also the dynamic constants collected and the
// entries written); then a summary of medians in Markdown. Road and floor each start
// with the heap's free memory returned to the system, so both pay for fresh pages as a new
// process would.
//
// The sizes are KELTO_BENCH_SIZES (default "10MB,100MB"). The 1 GB size is opt-in
// ("10MB,100MB,1GB"): a road runs at a size only when what it needed per byte at a smaller size
// in this run fits into the memory available now, with room left for the machine's other work;
// otherwise it is reported as not run, with the estimate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PreparedRoads.h"
#include "ProcessMemory.h"
#include "ProjectRoads.h"
#include "RealProjects.h"
#include "RoadsSummary.h"

namespace {

constexpr double kMegabyte = 1e6;
constexpr double kGigabyte = 1e9;
// A run must leave this much of the available memory to the machine's other work, beyond its
// estimate grown by kEstimateMargin.
constexpr uint64_t kLeftForOthers = uint64_t{2} << 30;
constexpr double kEstimateMargin = 1.1;

std::vector<ProjectSize> gSizes;

// What each road needed per byte of project, from the largest size it ran at in this process.
class MemoryBudget {
public:
    void Learn(RoadKind road, const ProjectSize& size, uint64_t neededBytes) {
        auto& learned = mLearned[road];
        if (size.bytes >= learned.projectBytes) {
            learned = {size.bytes, neededBytes, size.label};
        }
    }
    bool Knows(RoadKind road) const { return mLearned.contains(road); }

    // Empty when the road fits at the size (or nothing is known of it); else why it does not.
    std::string Refusal(RoadKind road, const ProjectSize& size) const {
        const auto found = mLearned.find(road);
        if (found == mLearned.end() || found->second.projectBytes == 0) {
            return "";
        }
        const Learned& learned = found->second;
        const double perByte = static_cast<double>(learned.neededBytes) / static_cast<double>(learned.projectBytes);
        const double estimate = perByte * static_cast<double>(size.bytes);
        const uint64_t available = ProcessMemory::AvailableBytes();
        if (estimate * kEstimateMargin + static_cast<double>(kLeftForOthers) <= static_cast<double>(available)) {
            return "";
        }
        char text[160];
        std::snprintf(text, sizeof text, "needs about %.1f GB (%.1fx the project, as at %s), %.1f GB available",
                      estimate / kGigabyte, perByte, learned.label.c_str(), static_cast<double>(available) / kGigabyte);
        return text;
    }

private:
    struct Learned {
        uint64_t projectBytes = 0;
        uint64_t neededBytes = 0;
        std::string label;
    };
    std::map<RoadKind, Learned> mLearned;
};

MemoryBudget gBudget;
// The first watched run of each road at each size, measured once per process.
std::map<std::pair<RoadKind, std::string>, Footprint> gFootprints;

const Footprint& footprintOf(RoadKind kind, const ProjectSize& size, PreparedRoad& road) {
    const auto key = std::make_pair(kind, size.label);
    if (const auto found = gFootprints.find(key); found != gFootprints.end()) {
        return found->second;
    }
    const Footprint footprint = road.Measure();
    gBudget.Learn(kind, size, footprint.neededBytes);
    return gFootprints.emplace(key, footprint).first->second;
}

// Raises when the road would not fit at the size. What a road needs is learned at the smallest
// size first when this process has not run it yet; the writer that makes a missing input must
// fit too.
void requireMemory(RoadKind kind, const ProjectSize& size) {
    if (const auto writer = InputWriter(kind, RealProjects::Instance(), size)) {
        try {
            requireMemory(*writer, size);
        } catch (const std::runtime_error& refusal) {
            throw std::runtime_error(std::string("its input cannot be written: ") + RoadName(*writer) + " " +
                                     refusal.what());
        }
    }
    const ProjectSize& smallest = gSizes.front();
    if (!gBudget.Knows(kind) && size.bytes > smallest.bytes) {
        requireMemory(kind, smallest);
        footprintOf(kind, smallest, *PrepareRoad(kind, RealProjects::Instance(), smallest));
    }
    if (const std::string refusal = gBudget.Refusal(kind, size); !refusal.empty()) {
        throw std::runtime_error(refusal);
    }
}

// The road being benchmarked, kept across the calls and repetitions of its benchmark and freed
// before the next road is prepared.
struct CurrentRoad {
    RoadKind kind{};
    std::string size;
    std::unique_ptr<PreparedRoad> road;
};
CurrentRoad gCurrent;

PreparedRoad& preparedRoad(RoadKind kind, const ProjectSize& size) {
    if (gCurrent.road && gCurrent.kind == kind && gCurrent.size == size.label) {
        return *gCurrent.road;
    }
    gCurrent.road.reset();
    requireMemory(kind, size);
    gCurrent = {kind, size.label, PrepareRoad(kind, RealProjects::Instance(), size)};
    return *gCurrent.road;
}

template <class Work>
double secondsOf(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runRoad(benchmark::State& state, const RoadInfo& info, const ProjectSize& size) {
    state.SetLabel(info.floor);
    try {
        if (const std::string missing = RealProjects::Instance().MissingCorpus(); !missing.empty()) {
            throw std::runtime_error(missing);
        }
        PreparedRoad& road = preparedRoad(info.kind, size);
        const Footprint& footprint = footprintOf(info.kind, size, road);
        double roadSeconds = 0;
        double floorSeconds = 0;
        for (auto _ : state) {
            // Road and floor alike start without pages left over from earlier work (see Floors.h).
            ProcessMemory::ReleaseFreeMemory();
            const double roadTime = secondsOf([&] { road.Road(); });
            double floorTime = std::numeric_limits<double>::max();
            for (int run = 0; run < road.FloorRuns(); ++run) {
                ProcessMemory::ReleaseFreeMemory();
                floorTime = std::min(floorTime, secondsOf([&] { road.Floor(); }));
            }
            state.SetIterationTime(roadTime);
            roadSeconds += roadTime;
            floorSeconds += floorTime;
        }
        const auto iterations = static_cast<double>(state.iterations());
        const auto bytes = static_cast<double>(road.Bytes());
        const auto items = static_cast<double>(footprint.items);
        state.counters["vs_floor"] = roadSeconds / floorSeconds;
        state.counters["floor_ms"] = floorSeconds / iterations * 1e3;
        state.counters["MB/s"] = bytes / kMegabyte / (roadSeconds / iterations);
        state.counters["file_MB"] = bytes / kMegabyte;
        if (footprint.peakBytes) {
            state.counters["peak/size"] = static_cast<double>(*footprint.peakBytes) / bytes;
        }
        state.counters["new/item"] = static_cast<double>(footprint.allocations) / items;
        state.counters["B/item"] = bytes / items;
        state.counters["items"] = items;
        for (const auto& [name, value] : road.Counters()) {
            state.counters[name] = value;
        }
    } catch (const std::exception& error) {
        gCurrent.road.reset();
        state.SkipWithError(error.what());
    }
}

// "10MB,100MB,1GB" into sizes, smallest first; empty for a text that is no such list.
std::vector<ProjectSize> sizesFrom(const std::string& text) {
    static const std::regex size("\\s*([0-9]+)\\s*(MB|GB)\\s*");
    std::vector<ProjectSize> sizes;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        std::smatch match;
        const std::string part = text.substr(start, end - start);
        if (!std::regex_match(part, match, size)) {
            return {};
        }
        const double unit = match[2] == "GB" ? kGigabyte : kMegabyte;
        sizes.push_back({match[1].str() + match[2].str(), static_cast<uint64_t>(std::stod(match[1]) * unit)});
        start = end + 1;
    }
    std::ranges::sort(sizes, {}, &ProjectSize::bytes);
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    const char* configured = std::getenv("KELTO_BENCH_SIZES");
    gSizes = sizesFrom(configured && *configured ? configured : "10MB,100MB");
    if (gSizes.empty()) {
        std::cerr << "KELTO_BENCH_SIZES must be a list such as 10MB,100MB,1GB\n";
        return 2;
    }
    ProjectRoads::Install();
    for (const RoadInfo& info : AllRoads()) {
        for (const ProjectSize& size : gSizes) {
            auto* benchmark = benchmark::RegisterBenchmark(
                (std::string(info.name) + "/" + size.label).c_str(),
                [&info, &size](benchmark::State& state) { runRoad(state, info, size); });
            benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
            if (static_cast<double>(size.bytes) >= kGigabyte) {
                benchmark->Iterations(1);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RoadsSummary summary({{"vs_floor", "time / floor"},
                          {"MB/s", "MB/s"},
                          {"peak/size", "peak / size"},
                          {"new/item", "new / item"},
                          {"B/item", "bytes / item"},
                          {"file_MB", "file MB"},
                          {"constants", "dynamic constants"},
                          {"entries", ".rbl entries"}});
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    gCurrent.road.reset();
    return 0;
}
