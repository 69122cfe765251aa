// Feeds arbitrary bytes to the translation file reader. Besides the sanitizers' checks: a load
// answers False exactly when it leaves a message, and what loaded is written and read back stably.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSeeds.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace {

// Aborts rather than using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// reports the input as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// Starting inputs: a set without entries, one with a single entry, one with the same name under 1
// and 3 where the second translation is empty, and one with an extra raw record.
std::vector<std::string> seeds() {
    WendleTranslationSet none("");
    WendleTranslationSet greeting("de");
    greeting.AddEntry(0, "Window1.kGreeting", "Hello", "Hallo");
    WendleTranslationSet several("ja");
    several.AddEntry(1, "App.kQuit", "Quit", "\xE7\xB5\x82\xE4\xBA\x86");
    several.AddEntry(3, "App.kQuit", "Quit", "");
    auto withBlock = greeting.Export();
    withBlock->RawRecords()->Add(std::make_shared<WendleFileRecord>("blob", MemoryBlock::FromBytes("\x01\x02")));
    return {none.Export()->SaveToBytes(), greeting.Export()->SaveToBytes(), several.Export()->SaveToBytes(),
            withBlock->SaveToBytes()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSeeds::WriteIfAsked(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WendleTranslationGroup group;
    const bool loaded = group.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.rbl");
    // Compares both ways: a refusal without a message aborts, and so does a success that leaves
    // one.
    require(loaded == group.LastErrorMessage().empty());
    if (loaded) {
        const std::string saved = group.SaveToBytes();
        WendleTranslationGroup again;
        // Reads into a fresh group, so nothing kept from the first load can hide a loss in the
        // saved bytes.
        require(again.LoadFromBytes(saved, "again.rbl"));
        require(again.Language() == group.Language());
        // Compares with the first save, not with the input, whose bytes may differ from what
        // saving gives.
        require(again.SaveToBytes() == saved);
    }
    return 0;
}
