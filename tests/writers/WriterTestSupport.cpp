/*
 * Runs one event stream between a source and a sink: a binary file's reader or a tree's replay
 * drives a KeltoProcessing, which may be a recorder, a tree builder or a writer. The functions
 * that start from a file go through parseFile, and those that need a writer through newWriter, so
 * a file that won't open or a writer of another type ends in an exception. A result is taken from
 * the sink after the parse call has returned. EventsOnly sits between a replay and a writer and
 * passes each call on unchanged, except that it wraps the writer's clones.
 */
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "building/KeltoExportOptions.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoSupport.h"
#include "support/RecordingProcessor.h"
#include "writers/KeltoBinaryFileWriter.h"
#include "writers/KeltoWriters.h"

namespace WriterTests {

namespace {

std::shared_ptr<const KeltoHelper::ParseEnvironment> environment(const TextEncoding* encoding) {
    return std::make_shared<const KeltoHelper::ParseEnvironment>(encoding);
}

// The reader lives for this one call, so the processor has to keep what it needs from the events.
// Externals are not followed, and the parse results object is local to the call, so messages
// gathered there don't reach the caller.
void parseFile(const std::filesystem::path& file, const TextEncoding* encoding,
               const std::shared_ptr<KeltoProcessing>& processor) {
    KeltoBinaryFileReader reader;
    if (!reader.Open(FolderItem::FromPath(file))) {
        // Throwing here keeps an unopened file from looking like a file with no events.
        throw std::runtime_error("not a binary project file: " + file.string());
    }
    reader.Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr,
                 environment(encoding));
}

std::shared_ptr<KeltoBinaryFileWriter> newWriter(const std::shared_ptr<FolderItem>& file, int32_t format,
                                                 const std::shared_ptr<KeltoExportOptions>& options) {
    // Registration comes before the factory call, so a test needs no setup of its own.
    KeltoWriters::RegisterWriters();
    // The cast gives null both when the factory returns nothing and when the chosen format has a
    // writer of another class; either way the caller gets an exception, not a null writer.
    auto writer = std::dynamic_pointer_cast<KeltoBinaryFileWriter>(KeltoSupport::NewFileWriter(file, format, options));
    if (!writer) {
        throw std::runtime_error("no binary writer for " + (file ? file->ShellPath() : std::string("nil")));
    }
    return writer;
}

}  // namespace

std::shared_ptr<KeltoExportOptions> OptionsInto(const std::filesystem::path& output, const TextEncoding* encoding) {
    auto options = std::make_shared<KeltoExportOptions>(encoding, false);
    options->forcedOutputFolder = FolderItem::FromPath(output);
    options->movePreviousFilesToTrash = false;
    return options;
}

std::vector<std::string> ReadEvents(const std::filesystem::path& file, const TextEncoding* encoding, bool headers) {
    RecordingProcessor::Options options;
    options.headers = headers;
    const auto recorder = std::make_shared<RecordingProcessor>(options);
    parseFile(file, encoding, recorder);
    // A non-fatal check: the test is marked as failed, but the lines are still returned for the
    // caller to compare.
    EXPECT_TRUE(recorder->Violations().empty()) << ::testing::PrintToString(recorder->Violations());
    return recorder->Lines();
}

std::shared_ptr<KeltoBinaryFileWriter> WriteFromReader(const std::filesystem::path& file, const TextEncoding* encoding,
                                                       const std::shared_ptr<KeltoExportOptions>& options) {
    // The file serves twice, as the writer's file reference and as the input; the options decide
    // where the output goes.
    auto writer = newWriter(FolderItem::FromPath(file), KeltoExportOptions::FormatBinary, options);
    parseFile(file, encoding, writer);
    return writer;
}

std::shared_ptr<KeltoItemsTree> BuildTree(const std::filesystem::path& file, const TextEncoding* encoding) {
    const auto builder = std::make_shared<KeltoItemsTreeBuilder>(false);
    parseFile(file, encoding, builder);
    return builder->ItemsTree();
}

std::shared_ptr<KeltoBinaryFileWriter> WriteFromTree(const std::shared_ptr<KeltoItemsTree>& tree,
                                                     const std::shared_ptr<KeltoExportOptions>& options) {
    // The format is the tree's own input format, not a fixed binary one as in WriteFromReader.
    auto writer = newWriter(tree->OrigFileRef(), tree->InputFormat(), options);
    tree->Parse(writer, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseStoredExternals, nullptr, nullptr);
    return writer;
}

void EventsOnly::ProcessItem(int32_t type, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) {
    mWriter->ProcessItem(type, tag, data, encoding);
}

bool EventsOnly::BlockEnter(uint32_t tag, int32_t id, const KeltoDataRef* header, const KeltoDataRef* payload,
                            bool& isEncrypted, bool& skipBlock) {
    // Both flags are passed by reference, so what the writer sets in them gets back to the replay
    // along with the return value.
    return mWriter->BlockEnter(tag, id, header, payload, isEncrypted, skipBlock);
}

void EventsOnly::GroupEnter(uint32_t tag, int32_t id) { mWriter->GroupEnter(tag, id); }

void EventsOnly::GroupLeave(uint32_t tag, int32_t id) { mWriter->GroupLeave(tag, id); }

void EventsOnly::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                               const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                               const std::shared_ptr<FolderItem>& file, int32_t format) {
    mWriter->ProcessHeader(header, results, environment, file, format);
}

void EventsOnly::BlockLeave(uint32_t tag, int32_t id, const std::string& name, const std::shared_ptr<FolderItem>& file) {
    mWriter->BlockLeave(tag, id, name, file);
}

void EventsOnly::ProcessFinished() { mWriter->ProcessFinished(); }

std::shared_ptr<KeltoProcessing> EventsOnly::CloneForExternalsProcessing(const std::string& name,
                                                                         const std::shared_ptr<FolderItem>& file,
                                                                         const std::shared_ptr<KeltoItemsTree>& tree) {
    // The clone is wrapped again, since a bare writer would be offered the external's blocks.
    // OffersCounted inherits this, so its clones are plain EventsOnly and blocks inside externals
    // don't enter its count.
    return std::make_shared<EventsOnly>(mWriter->CloneForExternalsProcessing(name, file, tree));
}

void EventsOnly::ExternalsProcessingFinished() { mWriter->ExternalsProcessingFinished(); }

std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so sorting makes the list comparable. The order
    // is by character code: "b.txt", "B.txt" and "a.txt" come out as "B.txt", "a.txt", "b.txt".
    // Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace WriterTests
