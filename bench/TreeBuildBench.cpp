// Building items trees from a large recorded event stream: the cost of the builder alone, with
// the values handed as views into one buffer, as a reader hands views into the file it loaded.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "RecordedStream.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoDataRef.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"

namespace {

constexpr int kBlocks = 1000;
constexpr int kGroupsPerBlock = 16;
constexpr int kTextsPerGroup = 8;
constexpr size_t kTextBytes = 256;  // about 33 MB of text values in all

KeltoDataRef viewOf(const std::shared_ptr<MemoryBlock>& block, size_t offset, size_t length) {
    return KeltoDataRef(block, offset, length);
}

KeltoDataRef textValue(const std::string& text) { return KeltoDataRef(text, nullptr); }

// Modules of nested method and constant groups holding source lines and texts, every text sent
// with `encoding`.
RecordedStream makeLargeProject(const TextEncoding* encoding) {
    // The cast comes first so that the whole product is computed in size_t: 1000 * 16 * 8 gives
    // 128,000 texts, and 256 bytes for each make a buffer of 32,768,000 bytes.
    const size_t textCount = size_t{kBlocks} * kGroupsPerBlock * kTextsPerGroup;
    auto values = std::make_shared<MemoryBlock>(textCount * kTextBytes);
    // The alphabet runs on across text borders. As 256 % 26 is 22, the second text starts with
    // 'w', and the starting letters repeat after 13 texts.
    for (size_t i = 0; i < values->Size(); ++i) {
        values->SetByte(i, static_cast<uint8_t>('a' + i % 26));
    }
    std::string fileHeader = "RbBF";
    // Four characters and four big-endian words make a header of 20 bytes.
    for (const uint32_t word : {1u, 0u, 0u, 20u}) {
        BigEndian::AppendUInt32(fileHeader, word);
    }
    // One slot of 32 bytes per block. Each slot is filled before its view is handed out and is not
    // written again, so the views stay valid side by side.
    auto headers = std::make_shared<MemoryBlock>(size_t{kBlocks} * 32);

    RecordedStream stream;
    // The stream gets the address of `value`, which is often a temporary of the calling
    // expression, so that pointer is good only until ProcessItem returns.
    const auto item = [&stream](int32_t type, uint32_t tag, const KeltoDataRef& value, const TextEncoding* enc) {
        stream.ProcessItem(type, tag, &value, enc);
    };
    const KeltoDataRef header = textValue(fileHeader);
    stream.ProcessHeader(&header, nullptr, nullptr, nullptr, 1);
    size_t nextText = 0;
    // Blocks and groups draw from one counter, so no ID occurs twice. A block uses 17 of them: the
    // first has ID 1 and its groups 2 to 17, the second block has 18.
    int32_t nextID = 1;
    for (int b = 0; b < kBlocks; ++b) {
        const size_t at = size_t{static_cast<unsigned>(b)} * 32;
        headers->SetUInt32Value(at, RBTag::Code("Blok"));
        headers->SetUInt32Value(at + 4, RBTag::Code("pObj"));
        // Written before nextID is incremented below, so the header carries the same ID as the
        // BlockEnter and BlockLeave events.
        headers->SetUInt32Value(at + 8, static_cast<uint32_t>(nextID));
        headers->SetUInt32Value(at + 16, 4096);
        bool encrypted = false;
        bool skip = false;
        const int32_t blockID = nextID++;
        const KeltoDataRef blockHeader = viewOf(headers, at, 32);
        // The answer and both flags are ignored here: the block's items follow in any case.
        stream.BlockEnter(RBTag::Code("pObj"), blockID, &blockHeader, nullptr, encrypted, skip);
        item(KeltoItem::TypeStrn, RBTag::Code("Name"), textValue("Module" + std::to_string(b)), encoding);
        item(KeltoItem::TypeInt, RBTag::Code("Cont"), KeltoDataRef(int32_t{0}), nullptr);
        for (int g = 0; g < kGroupsPerBlock; ++g) {
            const uint32_t groupTag = g % 2 == 0 ? RBTag::Code("Meth") : RBTag::Code("Cnst");
            const int32_t groupID = nextID++;
            stream.GroupEnter(groupTag, groupID);
            item(KeltoItem::TypeStrn, RBTag::Code("name"), textValue("Item" + std::to_string(g)), encoding);
            for (int t = 0; t < kTextsPerGroup; ++t) {
                // nextText is not reset per group or block, so each text views its own piece of
                // the buffer. The last one, number 127,999, ends exactly at the buffer's end.
                item(KeltoItem::TypeStrn, RBTag::Code("srcl"), viewOf(values, nextText++ * kTextBytes, kTextBytes),
                     encoding);
            }
            stream.GroupLeave(groupTag, groupID);
        }
        stream.BlockLeave(RBTag::Code("pObj"), blockID, "", nullptr);
    }
    stream.ProcessFinished();
    return stream;
}

// Made once per encoding, on first use.
const RecordedStream& largeProject(const TextEncoding* encoding) {
    // Keyed by the encoding's address, not its content. Adding an entry to a std::map does not
    // move the others, so references returned earlier stay valid until the process ends.
    static std::map<const TextEncoding*, RecordedStream> streams;
    auto found = streams.find(encoding);
    if (found == streams.end()) {
        found = streams.emplace(encoding, makeLargeProject(encoding)).first;
    }
    return found->second;
}

// Sends the stream in streamEncoding into builders made by makeBuilder; counts the value bytes as
// throughput.
template <class MakeBuilder>
void buildTrees(benchmark::State& state, const TextEncoding* streamEncoding, MakeBuilder makeBuilder) {
    // Fetched before the loop, so that recording the stream on first use stays out of the measured
    // time.
    const RecordedStream& stream = largeProject(streamEncoding);
    const auto environment = std::make_shared<KeltoHelper::ParseEnvironment>(streamEncoding);
    for (auto _ : state) {
        // Each iteration needs a fresh builder and fresh parse results to start from nothing; the
        // stream and the environment are shared by all iterations.
        auto builder = makeBuilder();
        stream.SendTo(*builder, std::make_shared<KeltoParseResults>(), environment);
        auto tree = builder->ItemsTree();
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();  // freeing the tree is not building it
        // Both references must go during the pause. One left over would be released at the end of
        // the loop body, after timing has resumed.
        builder.reset();
        tree.reset();
        state.ResumeTiming();
    }
    const auto megabytes = static_cast<double>(stream.ValueBytes()) / 1e6;
    state.counters["MB"] = megabytes;
    state.counters["events"] = static_cast<double>(stream.EventCount());
    // The library multiplies this counter by the iterations and divides it by the time: 30 MB, 10
    // iterations and 2 seconds show as 150. The two counters above are reported as they are.
    state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BuildTree(benchmark::State& state) {
    buildTrees(state, TextEncoding::UTF8(), [] { return std::make_shared<KeltoItemsTreeBuilder>(false); });
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

// The copying builder converting every textual value from Mac Roman into UTF-8.
void BM_BuildTreeConverting(benchmark::State& state) {
    // The texts are plain ASCII letters, which have the same bytes in Mac Roman and UTF-8, so the
    // conversion does not change their length.
    buildTrees(state, TextEncoding::MacRoman(),
               [] { return std::make_shared<KeltoItemsTreeBuilder>(TextEncoding::UTF8(), false, 0); });
}
BENCHMARK(BM_BuildTreeConverting)->Unit(benchmark::kMillisecond);

// A processor that does nothing: what is left is the cost of the replay.
class NullProcessor : public KeltoProcessing {
public:
    void ProcessItem(int32_t, uint32_t, const KeltoDataRef*, const TextEncoding*) override {}
    bool BlockEnter(uint32_t, int32_t, const KeltoDataRef*, const KeltoDataRef*, bool&, bool&) override { return true; }
    void GroupEnter(uint32_t, int32_t) override {}
    void GroupLeave(uint32_t, int32_t) override {}
    void ProcessHeader(const KeltoDataRef*, const std::shared_ptr<KeltoParseResults>&,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>&, const std::shared_ptr<FolderItem>&,
                       int32_t) override {}
    void BlockLeave(uint32_t, int32_t, const std::string&, const std::shared_ptr<FolderItem>&) override {}
    void ProcessFinished() override {}
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string&, const std::shared_ptr<FolderItem>&,
                                                                 const std::shared_ptr<KeltoItemsTree>&) override {
        return std::make_shared<NullProcessor>();
    }
    void ExternalsProcessingFinished() override {}
};

// Replaying the large tree into a null processor, with default options. "build/replay" is the
// fastest of three builds of the same tree divided by the mean replay time.
void BM_ReplayTree(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto secondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const RecordedStream& stream = largeProject(TextEncoding::UTF8());
    const auto environment = std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::UTF8());
    std::shared_ptr<KeltoItemsTree> tree;
    double buildSeconds = std::numeric_limits<double>::max();
    for (int build = 0; build < 3; ++build) {
        // Frees the previous round's tree before the clock starts, and keeps two large trees from
        // existing at once.
        tree.reset();
        auto builder = std::make_shared<KeltoItemsTreeBuilder>(false);
        // Starts after the builder is made, so only sending the stream counts. The maximum set
        // above lets the first round win the comparison, and the tree of the last round is the one
        // replayed.
        const auto start = Clock::now();
        stream.SendTo(*builder, std::make_shared<KeltoParseResults>(), environment);
        buildSeconds = std::min(buildSeconds, secondsSince(start));
        tree = builder->ItemsTree();
    }
    // One processor serves all iterations, as it has no state that could carry over.
    const auto processor = std::make_shared<NullProcessor>();
    double replaySeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        tree->Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr,
                    environment);
        const double seconds = secondsSince(start);
        // The time goes to the library for its own report, and is also summed here because the
        // ratio below needs the mean.
        state.SetIterationTime(seconds);
        replaySeconds += seconds;
    }
    const auto megabytes = static_cast<double>(stream.ValueBytes()) / 1e6;
    state.counters["MB"] = megabytes;
    state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
    // With a fastest build of 0.5 s and 10 replays taking 1 s together, the mean replay is 0.1 s
    // and the ratio 5.
    state.counters["build/replay"] = buildSeconds / (replaySeconds / static_cast<double>(state.iterations()));
}
// UseManualTime makes the library work with the times given to SetIterationTime, also for MB/s.
BENCHMARK(BM_ReplayTree)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
