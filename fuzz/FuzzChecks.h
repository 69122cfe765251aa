#pragma once
// What the fuzz targets of the whole road share: a failed check is a crash that the fuzzer keeps,
// a failed assertion of the library (Exceptions::Assert) too, instead of being answered "Fail"
// and becoming an exception that a target might take for a refusal; and a scratch folder of the
// process's own for the files a target makes from its input.

#include <filesystem>
#include <string>
#include <vector>

namespace FuzzChecks {

// Aborts when the condition does not hold.
void Require(bool condition);

// What LLVMFuzzerInitialize does for these targets: writes the seeds when asked
// (FuzzSeeds::WriteIfAsked), then installs an assertion prompt that aborts, so that no broken
// invariant hides.
void Start(const std::vector<std::string>& seeds);

// A folder in the temporary folder made once per process; `Fresh` empties it first.
const std::filesystem::path& ScratchFolder();
std::filesystem::path Fresh(const std::filesystem::path& relative);

}  // namespace FuzzChecks
