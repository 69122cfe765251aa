/*
 * Makes failed checks and failed assertions end the process, and keeps the scratch files of a run
 * in one folder. Start comes first, since the aborting prompt is in place only after it; the
 * folder is made on the first call of ScratchFolder or Fresh.
 */
#include "FuzzChecks.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSeeds.h"
#include "foundation/AssertionPrompt.h"
#include "foundation/Exceptions.h"

namespace {

class AbortingPrompt : public AssertionPrompt {
public:
    PromptAnswer Ask(const PromptRequest& request) override {
        std::fprintf(stderr, "%s\n%s\n", request.message.c_str(), request.explanation.c_str());
        std::abort();
    }
};

}  // namespace

void FuzzChecks::Require(bool condition) {
    if (!condition) std::abort();
}

void FuzzChecks::Start(const std::vector<std::string>& seeds) {
    FuzzSeeds::WriteIfAsked(seeds);
    Exceptions::SetPrompt(std::make_shared<AbortingPrompt>());
}

const std::filesystem::path& FuzzChecks::ScratchFolder() {
    // Removed with everything in it when the process ends normally.
    struct Folder {
        Folder() {
            // mkdtemp replaces the six X in place, so it needs a writable string, and `path` is
            // taken only afterwards.
            std::string made = (std::filesystem::temp_directory_path() / "kelto-fuzz.XXXXXX").string();
            Require(mkdtemp(made.data()) != nullptr);
            path = made;
        }
        ~Folder() {
            std::error_code error;
            // The overload with an error code reports failure without throwing out of the
            // destructor.
            std::filesystem::remove_all(path, error);
        }
        std::filesystem::path path;
    };
    static const Folder folder;
    return folder.path;
}

std::filesystem::path FuzzChecks::Fresh(const std::filesystem::path& relative) {
    // `relative` must not be absolute: operator/ would then drop the scratch folder, and the
    // removal below would hit that other path.
    const std::filesystem::path folder = ScratchFolder() / relative;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
