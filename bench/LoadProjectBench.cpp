// Loading a generated binary project of about 33 MB into an items tree through the library's
// entry, beside a plain read of the same file's bytes: MB/s of both, the ratio load/read, and
// the memory the tree holds per megabyte of input (heap in use after the load, less before).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/RBTag.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"

namespace Format = BinaryProjectFormat;

namespace {

constexpr int kBlocks = 1000;
constexpr int kGroupsPerBlock = 16;
constexpr int kTextsPerGroup = 8;
constexpr size_t kTextBytes = 256;

// A project block, then modules of method and constant groups holding source lines.
std::string largeProjectBytes() {
    std::string out = Format::SimulatedFileHeader();
    const auto block = [&](uint32_t tag, int32_t id, auto&& contents) {
        const size_t start = out.size();
        Format::AppendBlockHeader(out, tag, id, 0, false);
        contents();
        Format::SetWord(out, start + Format::BlockLengthOffset, static_cast<uint32_t>(out.size() - start));
    };
    block(RBTag::Code("Proj"), 1, [&] { Format::AppendStrnItem(out, RBTag::Code("Name"), "Large"); });
    const std::string line(kTextBytes, 'x');
    int32_t nextID = 2;
    for (int b = 0; b < kBlocks; ++b) {
        block(RBTag::Code("pObj"), nextID++, [&] {
            Format::AppendStrnItem(out, RBTag::Code("Name"), "Module" + std::to_string(b));
            Format::AppendIntItem(out, RBTag::Code("Cont"), 0);
            for (int g = 0; g < kGroupsPerBlock; ++g) {
                const size_t group = Format::BeginGroup(out, g % 2 == 0 ? RBTag::Code("Meth") : RBTag::Code("Cnst"), nextID++);
                Format::AppendStrnItem(out, RBTag::Code("name"), "Item" + std::to_string(g));
                for (int t = 0; t < kTextsPerGroup; ++t) {
                    Format::AppendStrnItem(out, RBTag::Code("srcl"), line);
                }
                Format::EndGroup(out, group);
            }
        });
    }
    Format::AppendWord(out, Format::EndMarker);
    return out;
}

// Written once per run into the temporary folder, removed at exit.
const std::filesystem::path& largeProjectFile() {
    struct File {
        File() : path(std::filesystem::temp_directory_path() / ("kelto-load-bench-" + std::to_string(::getpid()) + ".rbp")) {
            std::ofstream(path, std::ios::binary) << largeProjectBytes();
        }
        ~File() { std::filesystem::remove(path); }
        std::filesystem::path path;
    };
    static const File file;
    return file.path;
}

double megabytes() { return static_cast<double>(std::filesystem::file_size(largeProjectFile())) / 1e6; }

using Clock = std::chrono::steady_clock;

double readOnce() {
    const auto start = Clock::now();
    std::ifstream in(largeProjectFile(), std::ios::binary);
    std::vector<char> bytes(std::filesystem::file_size(largeProjectFile()));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PlainRead(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(readOnce());
    }
    state.counters["MB"] = megabytes();
    state.counters["MB/s"] = benchmark::Counter(megabytes(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainRead)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
    const auto file = FolderItem::FromPath(largeProjectFile());
    // The fastest of a few plain reads, so that the ratio does not flatter the load.
    double readSeconds = readOnce();
    for (int round = 0; round < 4; ++round) {
        readSeconds = std::min(readSeconds, readOnce());
    }
    double loadSeconds = 0;
    double treeBytes = 0;
    for (auto _ : state) {
        const size_t heapBefore = mallinfo2().uordblks;
        std::shared_ptr<KeltoItemsTree> tree;
        const auto start = Clock::now();
        const bool loaded = KeltoSupport::LoadPrjItemsTree(file, tree, true, false, false);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!loaded) {
            state.SkipWithError("the project did not load");
            return;
        }
        loadSeconds += seconds;
        treeBytes = static_cast<double>(mallinfo2().uordblks - heapBefore);
        state.SetIterationTime(seconds);
        state.PauseTiming();  // freeing the tree is not loading it
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = megabytes();
    state.counters["MB/s"] = benchmark::Counter(megabytes(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["load/read"] = loadSeconds / static_cast<double>(state.iterations()) / readSeconds;
    state.counters["tree MB per MB"] = treeBytes / 1e6 / megabytes();
}
BENCHMARK(BM_LoadProject)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
