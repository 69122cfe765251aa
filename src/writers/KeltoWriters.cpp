/*
 * Fills WriterRegistry with one factory per project file format, so that a writer can be made from
 * a format code and the export options alone.
 */
#include "writers/KeltoWriters.h"

#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoTextFormat.h"
#include "readers/WriterRegistry.h"
#include "writers/KeltoBinaryFileWriter.h"
#include "writers/KeltoTextFileWriter.h"
#include "writers/KeltoXMLFileWriter.h"

namespace KeltoWriters {

namespace {

// Each registered writer class must be constructible from the shared export options.
template <class Writer>
std::shared_ptr<KeltoProcessing> make(const std::shared_ptr<KeltoExportOptions>& options) {
    return std::make_shared<Writer>(options);
}

}  // namespace

void RegisterWriters() {
    WriterRegistry::Register(BinaryProjectFormat::FormatCode, &make<KeltoBinaryFileWriter>);
    WriterRegistry::Register(KeltoTextFormat::FormatCode, &make<KeltoTextFileWriter>);
    WriterRegistry::Register(KeltoXMLFileWriter::FormatCode, &make<KeltoXMLFileWriter>);
}

}  // namespace KeltoWriters
