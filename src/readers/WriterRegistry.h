#pragma once
// The project file writers by format code, for KeltoSupport::NewFileWriter. The writers live in
// a layer above the readers, so they cannot be listed here as the readers are: the writers layer
// fills this table when the program asks it to (KeltoWriters::RegisterWriters, called once at
// start by whoever writes projects). Nothing registers itself from a static initialiser, so the
// table never depends on the order of initialisation or on which objects the linker keeps.
// Until then the table is empty and NewFileWriter answers nullptr for every format.

#include <cstdint>
#include <memory>

class KeltoExportOptions;
class KeltoProcessing;

namespace WriterRegistry {

// Makes a new writer with the given export options (never nullptr; the writer keeps them).
using WriterFactory = std::shared_ptr<KeltoProcessing> (*)(const std::shared_ptr<KeltoExportOptions>& options);

// Installs the factory for the format code, replacing an earlier one; nullptr removes it.
void Register(int32_t format, WriterFactory factory);

// The factory for the format code; nullptr when none is registered.
WriterFactory Find(int32_t format);

}  // namespace WriterRegistry
