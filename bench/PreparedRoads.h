#pragma once
// The roads that the roads benchmarks time, each with its floor: the least work the road's kind
// of reading or writing must do. A prepared road has its inputs made (and, for a writer, the tree
// it writes loaded), so that what is timed is the road alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "RealProjects.h"

enum class RoadKind { LoadBinary, LoadXML, LoadText, WriteBinary, WriteXML, WriteText, CollectTranslations };

struct RoadInfo {
    RoadKind kind;
    const char* name;   // the benchmark's name before the size
    const char* floor;  // what the road is compared to
};

// Every road, in the order they are run: loads, writers, then the whole road to a translation file.
std::span<const RoadInfo> AllRoads();
// The road's name ("load/xml").
const char* RoadName(RoadKind kind);

// What the first, watched run of a prepared road showed.
struct Footprint {
    std::optional<uint64_t> peakBytes;  // the road's own peak above what was resident before it
    uint64_t neededBytes = 0;           // the whole peak of preparing and running it
    uint64_t allocations = 0;           // calls of operator new made by the road
    uint64_t items = 0;                 // items of the tree the road loads or writes
};

class PreparedRoad {
public:
    virtual ~PreparedRoad() = default;

    // The work that is timed (freeing what it made included), and its floor.
    virtual void Road() = 0;
    virtual void Floor() = 0;
    // How often the floor runs per run of the road; its fastest run counts.
    virtual int FloorRuns() const { return 3; }
    // Runs the road once, watched.
    virtual Footprint Measure() = 0;
    // What else the road reports, by counter name, as its last run showed it.
    virtual std::vector<std::pair<std::string, double>> Counters() const { return {}; }
    // The file that throughput and peak memory are reckoned in: the one loaded, the one written,
    // the project whose constants are collected. Known once the road ran.
    virtual uint64_t Bytes() const = 0;
};

// The road of `kind` at the size, its inputs made (RealProjects' exceptions pass).
std::unique_ptr<PreparedRoad> PrepareRoad(RoadKind kind, RealProjects& projects, const ProjectSize& size);

// Whether preparing the road makes an input by writing it (an XML or text form not yet cached), and
// which writer's road that is.
std::optional<RoadKind> InputWriter(RoadKind kind, const RealProjects& projects, const ProjectSize& size);
