#pragma once
// Seed corpora that the fuzz targets write themselves, so that a run starts from well-formed
// inputs of our own making.

#include <string>
#include <vector>

namespace FuzzSeeds {

// When the environment variable KELTO_FUZZ_SEEDS names a folder, writes each seed there as
// "seed-<n>" and ends the process (exit code 0, or 1 when a file cannot be written); otherwise
// returns at once. Called from LLVMFuzzerInitialize.
void WriteIfAsked(const std::vector<std::string>& seeds);

}  // namespace FuzzSeeds
