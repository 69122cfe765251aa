// Loading a project whose external-reference blocks all point at one external item file, through
// the library's entry: 1,000, 4,000 and 16,000 references. The item file is the corpus project's
// largest block; the main project is the corpus's project block and the references. Beside the
// time and the heap that the load leaves in use per reference, the ratio to a load of the same
// project without its externals.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "CorpusBlocks.h"
#include "core/RBTag.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"

namespace fs = std::filesystem;

namespace {

// The main project of `references` references, made once per count; nullptr without corpus.
std::shared_ptr<FolderItem> projectOf(int references) {
    static std::map<int, std::shared_ptr<FolderItem>> made;
    if (const auto known = made.find(references); known != made.end()) return known->second;
    auto blocks = CorpusBlocks::Binary();
    if (blocks.empty()) return made[references] = nullptr;
    const auto largest = std::max_element(blocks.begin() + 1, blocks.end(),
                                          [](const auto& a, const auto& b) { return a.bytes.size() < b.bytes.size(); });

    const fs::path folder = CorpusBlocks::ScratchFolder("references-" + std::to_string(references));
    std::ofstream(folder / "Item.rbo", std::ios::binary) << BinaryProjectWriter().Raw(largest->bytes).Bytes();
    BinaryProjectWriter project;
    project.Raw(blocks.front().bytes);
    for (int i = 0; i < references; ++i) {
        project.ExternalReference("pExt", 1000 + i, "Item" + std::to_string(i), 0,
                                  {{RBTag::Code("ppth"), "Item.rbo"}});
    }
    std::ofstream(folder / "Main.rbp", std::ios::binary) << project.Bytes();
    return made[references] = FolderItem::FromPath(folder / "Main.rbp");
}

using Clock = std::chrono::steady_clock;

// Seconds and heap bytes left in use by one load, the tree kept until both are measured.
std::pair<double, double> load(const std::shared_ptr<FolderItem>& file, bool externals) {
    const size_t heapBefore = mallinfo2().uordblks;
    std::shared_ptr<KeltoItemsTree> tree;
    const auto start = Clock::now();
    const bool loaded = KeltoSupport::LoadPrjItemsTree(file, tree, externals, false, false);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double heap = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore);
    return {loaded ? seconds : -1, heap};
}

void BM_ManyReferences(benchmark::State& state) {
    const int references = static_cast<int>(state.range(0));
    const auto file = projectOf(references);
    if (!file) {
        state.SkipWithError("no corpus project");
        return;
    }
    double floorSeconds = load(file, false).first;
    for (int round = 0; round < 2; ++round) {
        floorSeconds = std::min(floorSeconds, load(file, false).first);
    }
    double loadSeconds = 0;
    double heap = 0;
    for (auto _ : state) {
        const auto [seconds, bytes] = load(file, true);
        if (seconds < 0) {
            state.SkipWithError("the project did not load");
            return;
        }
        loadSeconds += seconds;
        heap = bytes;
        state.SetIterationTime(seconds);
    }
    const double perLoad = loadSeconds / static_cast<double>(state.iterations());
    state.counters["references"] = references;
    state.counters["load/without externals"] = perLoad / floorSeconds;
    state.counters["us per reference"] = perLoad / references * 1e6;
    state.counters["heap KB per reference"] = heap / 1e3 / references;
}
BENCHMARK(BM_ManyReferences)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
