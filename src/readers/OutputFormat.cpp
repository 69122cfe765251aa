/*
 * Settles the format an export is written in and hands it to the file naming. OutputFormat weighs
 * a forced format against the input's, probing the file when the input's is not given.
 * OutputFileRef calls it only when its own caller has not chosen a format.
 */
#include "readers/OutputFormat.h"

#include "building/KeltoExportOptions.h"
#include "building/OutputNaming.h"
#include "core/KeltoHelperExceptions.h"
#include "events/KeltoParsing.h"
#include "platform/FolderItem.h"
#include "readers/KeltoSupport.h"

namespace OutputNaming {

int32_t OutputFormat(const KeltoExportOptions& options, const std::shared_ptr<FolderItem>& file, int32_t inputFormat,
                     bool& keepsInput) {
    if (inputFormat == KeltoExportOptions::FormatNone && file && file->Exists()) {
        const auto parser = KeltoSupport::NewFileParser(file);
        inputFormat = parser ? parser->InputFormat() : KeltoExportOptions::FormatNone;
    }
    int32_t format = inputFormat;
    // Compared after the probe: with XML forced and FormatNone passed in for an XML file, the
    // input still counts as kept.
    keepsInput = options.forcedOutputFormat == KeltoExportOptions::FormatNone ||
                 options.forcedOutputFormat == inputFormat;
    if (!keepsInput) {
        const int32_t forced = options.forcedOutputFormat;
        const bool written = forced == KeltoExportOptions::FormatBinary || forced == KeltoExportOptions::FormatXML ||
                             forced == KeltoExportOptions::FormatText;
        format = written ? forced : KeltoExportOptions::FormatNone;
    }
    // Also reached with nothing forced, when the file is missing or not recognised; keepsInput is
    // then True and the message shows FormatNone's number.
    KeltoHelper::Assert(format != KeltoExportOptions::FormatNone,
                        "Invalid output format (" + std::to_string(options.forcedOutputFormat) + ")",
                        "KeltoExportOptions.OutputFormat", file);
    return format;
}

std::shared_ptr<FolderItem> OutputFileRef(const KeltoExportOptions& options, const std::shared_ptr<FolderItem>& file,
                                          int32_t inputFormat, int32_t outputFormat, uint32_t firstBlockTag) {
    KeltoHelper::Assert(file != nullptr, "No output path specified", "KeltoExportOptions.OutputFileRef");
    // Stands only for an output format given by the caller. Otherwise OutputFormat overwrites it
    // before FileRef reads it, since a probed format never reaches this function's inputFormat.
    bool sameFormat = outputFormat == inputFormat;
    const int32_t format = outputFormat != KeltoExportOptions::FormatNone
                               ? outputFormat
                               : OutputFormat(options, file, inputFormat, sameFormat);
    return FileRef(options, file, format, sameFormat, firstBlockTag);
}

}  // namespace OutputNaming
