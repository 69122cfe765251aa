#pragma once
// The output format of an export, and its output file when the format is still to be chosen.
// They probe the input file with the readers (KeltoSupport::NewFileParser), which is why they
// live here and not beside the naming rules in building/OutputNaming.h.

#include <cstdint>
#include <memory>

class FolderItem;
class KeltoExportOptions;

namespace OutputNaming {

// The output format code for the file. An input format of 0 is first found by probing the file
// (it stays 0 for a missing or unrecognised file). A forced output format that differs from the
// input's gives keepsInput False and the forced format when it is 1, 2 or 3; otherwise keepsInput
// is True and the input's format comes back. A result of 0 raises KeltoException "Invalid output
// format (<forced format>)" (class "KeltoExportOptions.OutputFormat", the file), keepsInput
// already set. The options are not changed.
int32_t OutputFormat(const KeltoExportOptions& options, const std::shared_ptr<FolderItem>& file, int32_t inputFormat,
                     bool& keepsInput);

// OutputNaming::FileRef for the output format, or for the one OutputFormat chooses when it is 0.
// Its exceptions, and OutputFormat's, pass.
std::shared_ptr<FolderItem> OutputFileRef(const KeltoExportOptions& options, const std::shared_ptr<FolderItem>& file,
                                          int32_t inputFormat, int32_t outputFormat, uint32_t firstBlockTag);

}  // namespace OutputNaming
