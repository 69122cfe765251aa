// Loading vault folders of 1,000, 10,000 and 100,000 item files through the library's entry,
// beside a plain read of the same files: the ratio load/read stays flat when the load grows
// linearly with the number of items. The item files repeat the corpus project's blocks, as the
// text writer writes them; they lie in subfolders, and the contents file lists them in the
// reverse of the order in which the folder tree holds them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CorpusBlocks.h"
#include "core/RBTag.h"
#include "files/KeltoHelperVault.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/KeltoSupport.h"
#include "support/TextProjectLines.h"

namespace fs = std::filesystem;
namespace T = TextProjectLines;

namespace {

constexpr int kSubfolders = 50;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string hex8(int32_t id) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<uint32_t>(id));
    return digits;
}

// The vault folder of `items` items, made once per size; nullptr without corpus.
std::shared_ptr<FolderItem> vaultOf(int items) {
    static std::map<int, std::shared_ptr<FolderItem>> made;
    if (const auto known = made.find(items); known != made.end()) return known->second;
    const fs::path scratch = CorpusBlocks::ScratchFolder("vault-" + std::to_string(items));
    const auto blocks = CorpusBlocks::Text(scratch);
    if (blocks.empty()) return made[items] = nullptr;

    // Item 0 is the project block; the others repeat the remaining blocks in turn.
    struct Item {
        std::string name;
        uint32_t tag;
        int32_t id;
        fs::path file;  // inside the vault
    };
    const fs::path vault = scratch / "Bench.rbvault";
    std::vector<Item> listed;
    for (int i = 0; i < items; ++i) {
        const auto& block = i == 0 ? blocks.front() : blocks[1 + static_cast<size_t>(i - 1) % (blocks.size() - 1)];
        Item item{"Item" + std::to_string(i), block.tag, i + 1, {}};
        item.file = fs::path("Folder" + std::to_string(i % kSubfolders)) /
                    KeltoHelper::MakeVaultFileName(item.name, item.tag, item.id, false, nullptr);
        writeFile(vault / item.file,
                  T::File(T::VaultItemIdentifier(), {"##OrigFileName:" + item.name + ".rbo"}, block.lines));
        listed.push_back(item);
    }
    // The folder tree holds the files by folder, then by name; the contents list the reverse.
    std::sort(listed.begin(), listed.end(), [](const Item& a, const Item& b) { return a.file > b.file; });
    std::vector<std::string> contents{"##OrigFileName:Bench.rbp", "##OrigFormat:1", "##Project Items:"};
    for (const auto& item : listed) {
        contents.push_back("#" + item.name + "\t" + RBTag::ToStr(item.tag) + "\t" + hex8(item.id));
    }
    contents.emplace_back("##VaultHdrEnd#");
    writeFile(vault / "Contents.rbvx", T::Joined({T::FirstLine(T::VaultItemIdentifier())}) + T::Joined(contents));
    return made[items] = FolderItem::FromPath(vault);
}

using Clock = std::chrono::steady_clock;

double secondsOf(auto&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_VaultLoad(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const auto vault = vaultOf(items);
    if (!vault) {
        state.SkipWithError("no corpus project");
        return;
    }
    uint64_t bytes = 0;
    double readSeconds = secondsOf([&] { bytes = CorpusBlocks::ReadAllFiles(vault->NativePath()); });
    for (int round = 0; round < 2; ++round) {
        readSeconds = std::min(readSeconds, secondsOf([&] { CorpusBlocks::ReadAllFiles(vault->NativePath()); }));
    }
    double loadSeconds = 0;
    for (auto _ : state) {
        std::shared_ptr<KeltoItemsTree> tree;
        bool loaded = false;
        const double seconds = secondsOf([&] { loaded = KeltoSupport::LoadPrjItemsTree(vault, tree, true, false, false); });
        if (!loaded) {
            state.SkipWithError("the vault did not load");
            return;
        }
        loadSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["items"] = items;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["load/read"] = loadSeconds / static_cast<double>(state.iterations()) / readSeconds;
    state.counters["us per item"] = loadSeconds / static_cast<double>(state.iterations()) / items * 1e6;
}
BENCHMARK(BM_VaultLoad)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
