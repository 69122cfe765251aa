#pragma once
// Makes the project file writers known to the library's entry, so that KeltoSupport::NewFileWriter
// (and through it every export's writers for external items) finds them by format code.

namespace KeltoWriters {

// Registers the writer of each format that this layer serves with WriterRegistry (binary 1,
// XML 2, text 3). Call it once at start, before the first export; calling it again changes
// nothing.
void RegisterWriters();

}  // namespace KeltoWriters
