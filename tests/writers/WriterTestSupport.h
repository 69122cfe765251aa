#pragma once
// What the writer tests share: export options aimed at a folder, reading a binary project file
// back as recorded events, writing a file's or a tree's stream through the binary writer, and a
// tree's replay as events alone.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "events/KeltoProcessing.h"

class FolderItem;
class KeltoBinaryFileWriter;
class KeltoExportOptions;
class KeltoItemsTree;
class TextEncoding;

namespace WriterTests {

// Options that write in `encoding` into the existing folder `output`; files replaced for good.
std::shared_ptr<KeltoExportOptions> OptionsInto(const std::filesystem::path& output, const TextEncoding* encoding);

// The recorded events (RecordingProcessor, with encodings, and with header bytes unless told
// otherwise) of reading the binary file with its texts in `encoding`; a broken order rule fails
// the test.
std::vector<std::string> ReadEvents(const std::filesystem::path& file, const TextEncoding* encoding,
                                    bool headers = true);

// The binary reader's stream of the file, read in `encoding`, sent straight into a new writer
// from KeltoSupport::NewFileWriter; the writer, its stream complete.
std::shared_ptr<KeltoBinaryFileWriter> WriteFromReader(const std::filesystem::path& file, const TextEncoding* encoding,
                                                       const std::shared_ptr<KeltoExportOptions>& options);

// The tree built from the binary file read in `encoding` (no externals).
std::shared_ptr<KeltoItemsTree> BuildTree(const std::filesystem::path& file, const TextEncoding* encoding);

// The tree's replay, its stored externals first, into a new writer for its file.
std::shared_ptr<KeltoBinaryFileWriter> WriteFromTree(const std::shared_ptr<KeltoItemsTree>& tree,
                                                     const std::shared_ptr<KeltoExportOptions>& options);

// Hands every event on to the writer, but no tree: a writer to which a tree's replay would offer
// its blocks (ProcessBlockItems) takes their members from the events.
class EventsOnly : public KeltoProcessing {
public:
    explicit EventsOnly(std::shared_ptr<KeltoProcessing> writer) : mWriter(std::move(writer)) {}
    void ProcessItem(int32_t type, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    bool BlockEnter(uint32_t tag, int32_t id, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t id) override;
    void GroupLeave(uint32_t tag, int32_t id) override;
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    void BlockLeave(uint32_t tag, int32_t id, const std::string& name, const std::shared_ptr<FolderItem>& file) override;
    void ProcessFinished() override;
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    void ExternalsProcessingFinished() override;

protected:
    std::shared_ptr<KeltoProcessing> mWriter;
};

// Hands every event on to the writer, and the blocks a tree's replay offers too: it counts those
// the writer took from the tree.
class OffersCounted : public EventsOnly {
public:
    using EventsOnly::EventsOnly;
    bool ProcessBlockItems(const KeltoItem& block, const TextEncoding* encoding) override {
        const bool taken = mWriter->ProcessBlockItems(block, encoding);
        blocksTaken += taken ? 1 : 0;
        return taken;
    }
    int blocksTaken = 0;
};

// The names in the folder, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder);

}  // namespace WriterTests
