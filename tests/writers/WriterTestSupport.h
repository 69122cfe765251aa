#pragma once
// What the writer tests share: export options aimed at a folder, reading a binary project file
// back as recorded events, and writing a file's or a tree's stream through the binary writer.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The names in the folder, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder);

}  // namespace WriterTests
