/*
 * Writes each seed to a numbered file and then ends the process, so no fuzzing follows a run that
 * was asked for seeds.
 */
#include "FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

void FuzzSeeds::WriteIfAsked(const std::vector<std::string>& seeds) {
    const char* folder = std::getenv("KELTO_FUZZ_SEEDS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const auto path = std::filesystem::path(folder) / ("seed-" + std::to_string(i));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        // Flushing makes a late write error show here; a failed open or write also leaves the
        // stream failed.
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
            std::exit(1);
        }
    }
    std::exit(0);
}
