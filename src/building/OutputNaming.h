#pragma once
// The names of an export's output files: the temporary file written while a stream runs (first
// block tag 0) and the final file named once the first block's tag is known. The format-probing
// half, for callers that do not know the output format yet (OutputFormat, OutputFileRef), lives
// in readers/OutputFormat.h, since probing a file needs the readers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class FolderItem;
class KeltoExportOptions;

namespace OutputNaming {

// The extension for a format code and a first block tag: binary ".rbp", ".rbo", ".rbm", ".rbw",
// ".rbd" for 'Proj', 'pObj', 'pMnu', 'pVew', 'pDBs'; one file per item ".rbvcp", ".rbbas",
// ".rbmnu", ".rbfrm", ".rbdbc"; XML ".xml" and text ".rbvx" for every tag. ".rbtemp" for tag 0,
// for a tag outside the table and for any other format.
std::string Extension(int32_t format, uint32_t firstBlockTag);

// The output file's name for an input file's name: the suffix goes before the name's extension;
// then, unless the format stays the same, the first block is known and the name's extension is
// one of the format's (binary: also no project-file extension at all), a project-file extension
// ending the name (case ignored) is cut off and Extension(format, firstBlockTag) appended. So a
// text project read from "Foo.rbp" is written back as "Foo.rbvx".
// App.rbp with "-de" for a binary temporary file gives App-de.rbtemp; notes.txt gives
// notes.txt.rbtemp.
std::string FileName(std::string_view inputName, int32_t format, bool sameFormat, uint32_t firstBlockTag,
                     std::string_view suffix);

// The output file for `file` in a known format (not 0): FileName in the options' forced output
// folder, else beside the input file; it need not exist. A temporary file never is the input
// file itself: when the name would give the input, the first free name "<stem>-1.rbtemp",
// "<stem>-2.rbtemp", ... is taken. Raises KeltoException (class "KeltoExportOptions.OutputFileRef")
// "No output path specified" for a nullptr file or a name that cannot be a file's,
// "forcedOutputFolder does not exist" for a forced folder that is missing or no folder, and
// "Invalid output format (0)" for format 0.
std::shared_ptr<FolderItem> FileRef(const KeltoExportOptions& options, const std::shared_ptr<FolderItem>& file,
                                    int32_t format, bool sameFormat, uint32_t firstBlockTag);

}  // namespace OutputNaming
