#pragma once
// The settings of one export: a record of public fields read by the processors that write project
// files or convert values (the writers, the tree builder). One object is shared by reference
// between all processors of an export, so a field set after construction is seen by all of them.
// Fields are read and written directly; nothing validates an assignment.

#include <cstdint>
#include <memory>
#include <string>

class FolderItem;
class TextEncoding;

class KeltoExportOptions {
public:
    // Format codes of project files, shared by readers, writers, trees and output naming.
    static constexpr int32_t FormatNone = 0;  // no format given, or none found
    static constexpr int32_t FormatBinary = 1;
    static constexpr int32_t FormatXML = 2;
    static constexpr int32_t FormatText = 3;
    static constexpr int32_t FormatPerItem = 5;  // one file per project item; output naming only

    // `encoding` may be nullptr. With `externalsMode`, external item files are written back under
    // their own names and only when their tree changed.
    KeltoExportOptions(const TextEncoding* encoding, bool externalsMode);

    std::string addedOutputSuffix;  // inserted before the extension of every output file name
    std::shared_ptr<FolderItem> forcedOutputFolder;  // an existing folder for the output; nullptr: beside the input
    bool suppressGrpIDs = true;        // the text writer writes group IDs only when False
    bool simplifiedTxtOutput = false;  // simplified item lines in the text format
    bool optimizedTxtFormat = false;   // the optimised text format with folded groups
    std::string projectVersion;        // recorded by the XML writer: empty or "5.5.5"
    int32_t forcedOutputFormat = FormatNone;  // FormatNone keeps the input's format
    bool movePreviousFilesToTrash = true;     // how an earlier output file that a new one replaces goes
    const TextEncoding* encoding = nullptr;   // textual values are converted into it; nullptr: none
    // True keeps a saved file reference as the platform made it; False strips its save-info header.
    bool newAliasFormat = true;
    bool updateExternalsOnlyIfDirty = false;  // an external item file whose tree is unchanged stays
    bool keepExternalsFilename = false;       // an external item keeps its input file's name
    bool mayOptimize = true;
};
